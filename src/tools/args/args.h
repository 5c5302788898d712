#pragma once
// The command line of merivo-import and merivo-solve, read against a table of
// options: a flag, a value or a list (each use adds its value), and at most one
// operand. A value is the next argument, or for a long option what follows
// "=" in the same one ("--db=FILE"); "--" ends the options, so every argument
// after it is an operand. Each tool words its own faults.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace merivo::args {

enum class Fault {
    None,
    Help,  // a help option: nothing after it is read
    Unknown,  // arg: an option of no entry (without what follows its "=")
    NeedsValue,  // arg: the option given last, without its value; what: its value's name
    ExtraOperand,  // arg: the second operand
    TakesNoValue,  // arg: a flag or help option given with "=VALUE" (the option alone)
};

struct Result {
    Fault fault = Fault::None;
    std::string arg;
    std::string what;
};

class Parser {
public:
    using Names = std::initializer_list<const char*>;
    void Help(Names names);
    void Flag(Names names, bool& into);
    // what names the value for the fault's message ("a file name").
    void Value(Names names, std::string& into, std::string what = "");
    void Value(Names names, std::optional<std::string>& into, std::string what = "");
    void List(Names names, std::vector<std::string>& into, std::string what = "");
    void Operand(std::string& into);

    // Reads argv[1 ...] and stops at the first fault.
    Result Parse(int argc, char** argv) const;

private:
    enum class Kind { Help, Flag, Value };
    struct Option {
        std::vector<std::string> names;
        Kind kind;
        std::function<void(const std::string&)> take;
        std::string what;
    };
    void Add(Names names, Kind kind, std::function<void(const std::string&)> take, std::string what);
    std::vector<Option> options_;
    std::string* operand_ = nullptr;
};

// Wipes, in argv itself, each value given to the option name (in either
// form), so a password is not shown to other users as the command line.
void WipeValues(int argc, char** argv, const std::string& name);

// "TOOL: WHY" and the pointer to --help on standard error; answers the usage
// exit status, 2.
int Usage(const char* tool, const std::string& why);
// The help text on standard output; answers 0.
int PrintHelp(const char* text);

}  // namespace merivo::args
