/*
 * Reads a command line against a table of options and reports the first fault as data, leaving the
 * wording to the caller. Options are registered first, each with a small function that stores its
 * value straight into a variable of the caller; Parse then walks the arguments and calls these
 * functions as it goes. Variables set before a fault therefore keep their new values. The rest
 * wipes option values in argv and prints the usage and help texts with their exit statuses.
 */
#include "tools/args/args.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/secrets.h"

namespace merivo::args {

void Parser::Add(Names names, Kind kind, std::function<void(const std::string&)> take, std::string what) {
    options_.push_back({std::vector<std::string>(names.begin(), names.end()), kind, std::move(take), std::move(what)});
}

void Parser::Help(Names names) { Add(names, Kind::Help, nullptr, ""); }

void Parser::Flag(Names names, bool& into) {
    // The function keeps a reference, so the caller's variable must live until Parse has run. The
    // same holds for values, lists and the operand.
    Add(
        names, Kind::Flag, [&into](const std::string&) { into = true; }, "");
}

void Parser::Value(Names names, std::string& into, std::string what) {
    Add(
        names, Kind::Value, [&into](const std::string& v) { into = v; }, std::move(what));
}

void Parser::Value(Names names, std::optional<std::string>& into, std::string what) {
    // An optional tells an option left out from one given with an empty value, which a plain
    // string cannot.
    Add(
        names, Kind::Value, [&into](const std::string& v) { into = v; }, std::move(what));
}

void Parser::List(Names names, std::vector<std::string>& into, std::string what) {
    Add(
        names, Kind::Value, [&into](const std::string& v) { into.push_back(v); }, std::move(what));
}

void Parser::Operand(std::string& into) { operand_ = &into; }

Result Parser::Parse(int argc, char** argv) const {
    std::vector<std::string> args(argv + 1, argv + argc);
    // A value may be a password (a connection text): no copy outlives the reading.
    struct Wipe {
        std::vector<std::string>& args;
        ~Wipe() {
            for (std::string& a : args) WipeSecret(a);
        }
    } wipe{args};
    // wipe is declared after args and so destroyed before it: the strings still exist when they
    // are wiped, on every return.
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--" && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is an operand (a file named so).
        if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            // Only a "--" option is split, at its first "=": "--db=a=b" gives the name "--db" and
            // the value "a=b". "-o=x" is looked up whole.
            const size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
            const std::string name = a.substr(0, eq);
            const Option* option = nullptr;
            for (const Option& o : options_)
                for (const std::string& n : o.names)
                    if (name == n) option = &o;
            // Named without its value: the value may be a password.
            if (!option) return {Fault::Unknown, name, ""};
            // Tested before the help kind, so "--help=x" is a fault and not a request for help.
            if (eq != std::string::npos && option->kind != Kind::Value) return {Fault::TakesNoValue, name, ""};
            if (option->kind == Kind::Help) return {Fault::Help, a, ""};
            if (option->kind == Kind::Flag) {
                option->take(a);
            } else if (eq != std::string::npos) {
                std::string value = a.substr(eq + 1);
                option->take(value);
                // This copy is not in args, so wipe does not reach it.
                WipeSecret(value);
            } else {
                if (i + 1 >= args.size()) return {Fault::NeedsValue, a, option->what};
                // The next argument is taken whatever it looks like: in "-o -x" the value is "-x".
                // The step of i keeps it from being read again as an option.
                option->take(args[++i]);
            }
            continue;
        }
        if (!operand_ || !operand_->empty()) return {Fault::ExtraOperand, a, ""};
        *operand_ = a;
    }
    return {};
}

// Parse reads the values from this same argv, so it must run before this.
void WipeValues(int argc, char** argv, const std::string& name) {
    const std::string withValue = name + "=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") return;
        if (a == name && i + 1 < argc) {
            // Steps over the value, so that a value equal to name is not taken for the option
            // itself.
            ++i;
            WipeSecret(argv[i], std::strlen(argv[i]));
        } else if (a.rfind(withValue, 0) == 0) {
            WipeSecret(argv[i] + withValue.size(), a.size() - withValue.size());
        }
    }
}

int Usage(const char* tool, const std::string& why) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", tool, why.c_str(), tool);
    return 2;
}

int PrintHelp(const char* text) {
    std::fputs(text, stdout);
    return 0;
}

}  // namespace merivo::args
