// The command-line reading both tools share: each case a command line, what
// it fills and the first fault it stops at.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "tools/args/args.h"

namespace merivo::args {
namespace {

struct Line {
    bool force = false;
    std::string output, operand;
    std::optional<std::string> report;
    std::vector<std::string> sets;
};

Result Read(const std::vector<std::string>& words, Line& l) {
    Parser p;
    p.Help({"-h", "--help"});
    p.Flag({"-f", "--force"}, l.force);
    p.Value({"-o", "--output"}, l.output, "a file name");
    p.Value({"--report"}, l.report);
    p.List({"--set"}, l.sets);
    p.Operand(l.operand);
    std::vector<std::string> argv0 = {"tool"};
    argv0.insert(argv0.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : argv0) argv.push_back(w.data());
    return p.Parse(static_cast<int>(argv.size()), argv.data());
}

TEST(ToolArgs, ReadsOptionsAndOneOperandAndStopsAtTheFirstFault) {
    struct Case {
        std::vector<std::string> words;
        Fault fault;
        std::string arg, what;
    } const cases[] = {
        {{}, Fault::None, "", ""},
        {{"-f", "-o", "out.db", "in.txt"}, Fault::None, "", ""},
        {{"--output", "-x"}, Fault::None, "", ""},  // a value may look like an option
        {{"-", "--set", "a=1", "--set", "b=2"}, Fault::None, "", ""},  // a lone "-" is an operand
        {{"-o"}, Fault::NeedsValue, "-o", "a file name"},
        {{"in.txt", "--report"}, Fault::NeedsValue, "--report", ""},
        {{"--frobnicate", "-o"}, Fault::Unknown, "--frobnicate", ""},
        {{"a", "b", "--frobnicate"}, Fault::ExtraOperand, "b", ""},
        {{"--frobnicate", "--help"}, Fault::Unknown, "--frobnicate", ""},
        {{"--help", "--frobnicate"}, Fault::Help, "--help", ""},  // nothing after help is read
        {{"", "b"}, Fault::None, "", ""},  // an empty operand is no operand
        {{"--output=out.db", "--set=a=1", "in.txt"}, Fault::None, "", ""},
        {{"--output="}, Fault::None, "", ""},  // an empty value, as "--output ''"
        {{"--force=yes", "in.txt"}, Fault::TakesNoValue, "--force", ""},
        {{"--help=1"}, Fault::TakesNoValue, "--help", ""},
        {{"--frobnicate=PWD=x"}, Fault::Unknown, "--frobnicate", ""},  // the value is not repeated
        {{"--", "-x.PIM"}, Fault::None, "", ""},
        {{"--", "--help", "--frobnicate"}, Fault::ExtraOperand, "--frobnicate", ""},  // operands, both
        {{"a", "--", "b"}, Fault::ExtraOperand, "b", ""},
        {{"-o", "--", "in.txt"}, Fault::None, "", ""},  // a value "--" ends nothing
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& w : c.words) line += "'" + w + "' ";
        SCOPED_TRACE(line);
        Line l;
        const Result r = Read(c.words, l);
        EXPECT_EQ(r.fault, c.fault);
        EXPECT_EQ(r.arg, c.arg);
        EXPECT_EQ(r.what, c.what);
    }
}

TEST(ToolArgs, FillsWhatEachOptionHolds) {
    Line l;
    ASSERT_EQ(Read({"--set", "a=1", "in.txt", "--report", "", "-o", "x", "--set", "b=2", "-o", "y"}, l).fault,
              Fault::None);
    EXPECT_FALSE(l.force);
    EXPECT_EQ(l.output, "y");  // the last one given
    EXPECT_EQ(l.operand, "in.txt");
    EXPECT_EQ(l.report, std::string());  // given empty, not absent
    EXPECT_EQ(l.sets, (std::vector<std::string>{"a=1", "b=2"}));
    Line none;
    ASSERT_EQ(Read({"--force"}, none).fault, Fault::None);
    EXPECT_TRUE(none.force);
    EXPECT_EQ(none.report, std::nullopt);
}

TEST(ToolArgs, TakesValuesAfterAnEqualsSignAndOperandsAfterTwoDashes) {
    struct Case {
        std::vector<std::string> words;
        std::string output, operand;
        std::optional<std::string> report;
        std::vector<std::string> sets;
    } const cases[] = {
        {{"--output=o.db", "--set=a=1", "--set", "b=2", "in.txt"}, "o.db", "in.txt", std::nullopt, {"a=1", "b=2"}},
        {{"--report=", "--output==x"}, "=x", "", std::string(), {}},  // only the first "=" splits
        {{"--", "-x.PIM"}, "", "-x.PIM", std::nullopt, {}},
        {{"-o", "out", "--", "--"}, "out", "--", std::nullopt, {}},  // a second "--" is an operand
        {{"-o", "--", "--set=a"}, "--", "", std::nullopt, {"a"}},  // a value "--" ends no option
        {{"--", "-"}, "", "-", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& w : c.words) line += "'" + w + "' ";
        SCOPED_TRACE(line);
        Line l;
        ASSERT_EQ(Read(c.words, l).fault, Fault::None);
        EXPECT_FALSE(l.force);
        EXPECT_EQ(l.output, c.output);
        EXPECT_EQ(l.operand, c.operand);
        EXPECT_EQ(l.report, c.report);
        EXPECT_EQ(l.sets, c.sets);
    }
}

// What other users see of the command line: each value of the option, in
// either form, wiped up to its end; the other arguments as they were.
TEST(ToolArgs, WipesTheValuesOfAnOptionInTheCommandLine) {
    struct Case {
        std::vector<std::string> words, left;
    } const cases[] = {
        {{"--odbc", "PWD=a", "x.PIM"}, {"--odbc", "", "x.PIM"}},
        {{"--odbc=PWD=b", "--odbc", "c"}, {"--odbc=", "--odbc", ""}},
        {{"--odbcx=d", "--odbc"}, {"--odbcx=d", "--odbc"}},  // another option; a last name without value
        {{"--", "--odbc", "e"}, {"--", "--odbc", "e"}},  // operands
        {{"--odbc", "--", "--odbc=f"}, {"--odbc", "", "--odbc="}},  // "--" was the value
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv0 = {"tool"};
        argv0.insert(argv0.end(), c.words.begin(), c.words.end());
        std::vector<char*> argv;
        for (std::string& w : argv0) argv.push_back(w.data());
        WipeValues(static_cast<int>(argv.size()), argv.data(), "--odbc");
        std::vector<std::string> left;
        for (size_t i = 1; i < argv0.size(); ++i) {
            // Wiped in place to the value's end: nothing but zeros after the first.
            const std::string& a = argv0[i];
            EXPECT_EQ(a.find_first_not_of('\0', std::strlen(a.c_str())), std::string::npos) << i;
            left.push_back(a.c_str());
        }
        EXPECT_EQ(left, c.left);
    }
}

// A tool's standard error and exit status; its standard output is dropped.
test::CommandRun Tool(const std::string& tool, const std::string& args) {
    return test::RunCommand(std::string(MERIVO_BIN_DIR) + "/" + tool + " " + args + " 2>&1 >/dev/null");
}

// Each tool words the parser's faults in its own way; the wording is what
// scripts and users read, so it is pinned here.
TEST(ToolArgs, EachToolWordsItsUsageFaults) {
    const struct {
        const char* tool;
        const char* args;
        const char* why;
    } cases[] = {
        {"merivo-import", "-o", "option -o needs a file name."},
        {"merivo-import", "a --list", "option --list needs a database."},
        {"merivo-import", "-x", "unknown option -x."},
        {"merivo-import", "a b", "more than one manifest given (a, b)."},
        {"merivo-import", "--list a b", "--list takes only the database."},
        {"merivo-import", "", "no manifest given."},
        {"merivo-import", "a", "no output database given (-o FILE)."},
        {"merivo-solve", "--db", "--db needs a value"},
        {"merivo-solve", "--set", "--set needs a value"},
        {"merivo-solve", "-x", "unknown option -x"},
        {"merivo-solve", "a b", "more than one document: b"},
        {"merivo-solve", "", "give a document or --new"},
        {"merivo-solve", "--new a", "--new takes no document"},
        {"merivo-solve", "--report '' a", "--report needs a file name"},
        {"merivo-solve", "--bound 1:0:1 a", "--manager, --funds, --bound and --restriction go with --new"},
        {"merivo-solve", "--query-timeout 0 a", "--query-timeout takes a whole number of seconds from 1, not '0'"},
        {"merivo-import", "--force=1 a", "option --force takes no value."},
        {"merivo-import", "--list=", "no manifest given."},  // given empty, as "--list ''"
        {"merivo-import", "--output=o.db -- a b", "more than one manifest given (a, b)."},
        {"merivo-import", "--frobnicate=1", "unknown option --frobnicate."},
        {"merivo-import", "-- -x", "no output database given (-o FILE)."},
        {"merivo-solve", "--json=yes a", "--json takes no value"},
        {"merivo-solve", "--help=1", "--help takes no value"},
        {"merivo-solve", "--frobnicate=PWD=x", "unknown option --frobnicate"},
        {"merivo-solve", "--report= a", "--report needs a file name"},
        {"merivo-solve", "--query-timeout=0 a", "--query-timeout takes a whole number of seconds from 1, not '0'"},
        {"merivo-solve", "--new -- -x.PIM", "--new takes no document"},
        {"merivo-solve", "-- a b", "more than one document: b"},
    };
    for (const auto& c : cases) {
        const test::CommandRun r = Tool(c.tool, c.args);
        EXPECT_EQ(r.code, 2) << c.tool << " " << c.args;
        EXPECT_EQ(r.out, std::string(c.tool) + ": " + c.why + "\nTry '" + c.tool + " --help'.\n") << c.args;
    }
    for (const char* tool : {"merivo-import", "merivo-solve"}) {
        const test::CommandRun help = Tool(tool, "--frobnicate --help");
        EXPECT_EQ(help.code, 2) << tool;  // the unknown option comes first
        const test::CommandRun h = Tool(tool, "-h --frobnicate");
        EXPECT_EQ(h.code, 0) << tool;
        EXPECT_EQ(h.out, "") << tool;
    }
}

}  // namespace
}  // namespace merivo::args
