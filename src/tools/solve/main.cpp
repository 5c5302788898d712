// merivo-solve: opens or builds a problem definition, runs the same solve as
// the desktop's "Executar" and prints the result.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/statistics.h"
#include "core/appdir.h"
#include "core/files.h"
#include "core/secrets.h"
#include "core/strings.h"
#include "core/runerror.h"
#include "db/odbc_sources.h"
#include "model/definition.h"
#include "model/error_text.h"
#include "model/parameter_checks.h"
#include "model/pim_file.h"
#include "optimiser/problem_types.h"
#include "reporting/report.h"
#include "reporting/rtf_reader.h"
#include "reporting/tables.h"
#include "tools/args/args.h"
#include "tools/solve/console_host.h"
#include "tools/solve/json.h"
#include "tools/solve/out_buffer.h"

using namespace merivo;

namespace {

// Reads the command line into Options, fills a Definition from a document or from scratch, solves
// it through Analysis::GlobalSolver and prints what came out. Run holds the order: options are
// checked first, then the host is registered, the database chosen and bound, the --set values
// applied, the problem solved, and last the files and the output written. WriteJson and its
// helpers share one json::Writer and one open JSON object, so each helper has to leave that object
// open and balanced for the next. A refusal on the way ends Run with the usage status, and main
// gives an exception the same status.
constexpr int kExitSolved = 0, kExitNotSolved = 1, kExitUsage = 2;

// This text is kept by hand beside the option list in Run and the estimator table that
// SetEstimatorArg reads. An option or estimator added there does not appear here by itself.
const char* kHelp = R"(Usage:
  merivo-solve [--db FILE | --odbc TEXT] [--set MEMBER=VALUE]... [--json]
               [--table NAME]... [--report FILE.rtf] [--save FILE.PIM] DOCUMENT.PIM
  merivo-solve --new [--db FILE | --odbc TEXT] [--manager NAME-or-id]
               [--funds id,id,...] [--bound id:min:max]...
               [--restriction NAME:min:max:id=coef,id=coef,...]...
               [--set MEMBER=VALUE]... [--json] [--table NAME]...
               [--report FILE.rtf] [--save FILE.PIM]
  (either form also takes --path)

Opens a PIM document (checksum, database check and binding, as the desktop's
File > Open does) or, with --new, starts a new definition on the default
database (the bundled localmaster.db) as File > New does; then runs the solve
of the desktop's "Executar" and prints the result.

  --db FILE         bind to this database file (SQLite or Jet/ACE) instead of
                    the one the document names, keeping its selection
  --odbc TEXT       bind to this ODBC connect string instead
  --new             start from a new definition
  --manager M       the manager, by name or key (default: the first by name)
  --funds LIST      the fund keys to analyse (default: all the manager's funds)
  --bound ID:MIN:MAX
                    weight bounds of a fund, as fractions (0.3 = 30 %)
  --restriction NAME:MIN:MAX:ID=COEF,...
                    a collective restriction; limits as fractions, funds not
                    named get coefficient 0
  --set MEMBER=VALUE
                    a parameter: tproblem (0 fixed risk, 1 fixed return,
                    2 maximum return, 3 minimum risk, 4 efficient frontier,
                    5 optimal point), ldata (YYYY-MM-DD), nreturns, lag, lambda,
                    rvalue, npunts, tint, suavitzat (0 exponential, 1 linear),
                    estimator (sample, lw-identity, lw-constant-correlation,
                    oas: the covariance's estimator, shrinkage ones weighted
                    by the smoothing); checked as the parameter page checks them
  --json            print one JSON object: status, solved, info, errors,
                    messages, tproblem, gestora, funds, rend, risc, factor,
                    covariance (unscaled, per period), estimator, shrinkage
                    (its intensity), condition (the covariance's condition
                    number), warnings (what makes the risks shown doubtful),
                    holdings (risk_shares per fund, effective_holdings,
                    diversification_ratio, excess_return_per_risk where the
                    problem has a rate; null without a solution),
                    frontier, and for
                    problem types 0, 1, 4 and 5 path (the exact efficient
                    path: declined, the reason when it was not traced, and
                    turns, each with target, rend, risc, events, pessos) and
                    for type 5 tangency (rend, risc, ratio, pessos: the best
                    ratio over the whole path)
  --path            print the exact efficient path as a table: one line per
                    turning point with its return and risk (annual %) and
                    what changes there ("BAC enters", "Financeres binds")
  --table NAME      print a result table as tab-separated text, every row:
                    frontier, weights, returns, covcorr, logreturns, prices,
                    solution, interpolations
  --report FILE     write the report (RTF) to FILE once the problem is solved
                    (nothing is written when it is not)
  --save FILE       write the built or changed document as a PIM file
  --query-timeout SECONDS
                    the time one database query may take before it is
                    stopped (default 300)
  --help            this text

An option's value is the next argument, or follows "=" in the same one
(--db=FILE, --set=lag=5); "--" ends the options, so that a document whose
name starts with "-" can be given (merivo-solve -- -x.PIM).

Output: without --json or --table, the report as plain text when the solve
logged no error, else the error list, one line each. Message boxes go to
standard error with their caption and are answered OK (No to questions); the
status line is printed there once at the end.

Exit status: 0 solved ("Solved!"), 1 the solve ran but did not solve,
2 a usage error or a document or database that could not be opened.
)";

// report and save are optional so that an option given with an empty value can be told from one
// not given: Run refuses the first and ignores the second. For the plain strings, empty simply
// counts as not given.
struct Options {
    bool isNew = false, json = false, path = false;
    std::string db, odbc, manager, funds, document, queryTimeout;
    std::optional<std::string> report, save;
    std::vector<std::string> bounds, restrictions, sets, tables;
};

int Usage(const std::string& msg) { return args::Usage("merivo-solve", msg); }

// Returns an error text, or empty when the definition was filled.
std::string FillNew(Definition& d, const Options& o) {
    // The manager is chosen before the funds, since --funds picks among that manager's funds, and
    // bounds and restrictions in turn name funds. The first error ends the filling and leaves d
    // partly filled, so the caller has to give d up.
    if (!o.manager.empty()) {
        long id = 0;
        // A number is tried as a key, yet the name is still compared, so a manager whose name is a
        // number can be found too. The loop does not stop at a match, so the last one counts: with
        // "7" as the key of manager 2 and the name of manager 5, manager 5 is selected. Managers
        // count from 1, which leaves 0 to mean that none was found.
        bool byId = ReadArgInteger(o.manager, id);
        int found = 0;
        for (int i = 1; i <= d.manager_count(); ++i)
            if ((byId && d.manager(i).id == id) || d.manager(i).name == o.manager) found = i;
        if (!found) return "no manager '" + o.manager + "' in the database";
        d.select_manager(found);
    }
    if (!o.funds.empty())
        if (auto err = SelectFundsArg(d, o.funds)) return *err;
    for (const std::string& b : o.bounds)
        if (auto err = SetBoundArg(d, b)) return *err;
    bool first = true;
    for (const std::string& r : o.restrictions) {
        // The fresh definition holds one empty restriction: the first one given replaces it.
        if (auto err = PutRestrictionArg(d, static_cast<int>(first ? 1 : d.restriction_count() + 1), r)) return *err;
        first = false;
    }
    return {};
}

// Binary mode keeps the bytes as stored, with no translation of line ends, for ReadPIMText. ok
// tells whether the file could be opened. An empty file gives an empty string with ok true:
// inserting nothing sets the fail bit of s only, and that is not looked at.
std::string ReadFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The annual figure, or NaN (written null) where the lag admits none.
double AnnualOrNull(const Analysis& s, double r) {
    // Called while WriteJson is in the middle of its object. A RunError let through here would cut
    // the output off there, so it costs one figure instead of the whole result. Other exceptions
    // still go up to main.
    try {
        return s.problem.AnnualReturn(r);
    } catch (const RunError&) {
        return std::nan("");
    }
}

// An unknown problem type has no row and counts as tracing no path. Both the printed path and the
// "path" key of the JSON depend on this answer.
bool TracesPath(int32_t problem_type) {
    const ProblemTypeRow* type = FindProblemType(problem_type);
    return type && type->traces_path;
}

// Two events become one field, as in "BAC enters; Financeres binds"; a turn without events gives
// an empty string. The text is not escaped here: PrintPath does that for the terminal.
std::string Events(const PathTurn& t) {
    std::string out;
    for (const std::string& e : t.events) out += (out.empty() ? "" : "; ") + e;
    return out;
}

// A result table as tab-separated text, as the desktop copies it (headings,
// then every row, CRLF), no tab or line break inside a field.
void WriteTabSeparated(OutBuffer& out, const ResultTable& t) {
    // Tabs and line breaks lie below 0x20, so they take the escaped way and cannot split a field.
    // Bytes of 0x80 and above take it as well, whether char is signed (negative, so below 0x20) or
    // unsigned (above 0x7E).
    auto field = [&](const std::string& s) {
        // Printable ASCII is its own escaped form.
        for (const char c : s)
            if (c < 0x20 || c > 0x7E) {
                out.Append(EscapeControls(s));
                return;
            }
        out.Append(s);
    };
    // nc counts the label column too, so a table with nc = 3 has three headings but two cells in
    // each row. A missing heading still gets its separator: with only "A" and "B" given, the line
    // is "A", tab, "B", tab, CRLF.
    for (int c = 1; c <= t.nc; ++c) {
        if (c <= static_cast<int>(t.headings.size())) field(t.headings[static_cast<size_t>(c - 1)]);
        out.Append(c < t.nc ? "\t" : "\r\n");
    }
    for (const TableRow& row : t.rows) {
        field(row.label);
        // The tab is written before the cell is looked for, so a short row keeps its width. With
        // nc = 3 and one cell the line is label, tab, cell, tab, CRLF.
        for (int c = 1; c <= t.nc - 1; ++c) {
            out.Append('\t');
            if (c <= static_cast<int>(row.cells.size())) field(row.cells[static_cast<size_t>(c - 1)]);
        }
        out.Append("\r\n");
    }
}

void PrintPath(const Analysis& s) {
    if (!TracesPath(s.problem.parameters.problem_type)) {
        std::cout << "no path: the problem type traces none\n";
        return;
    }
    // A path that is not ok and gives no reason is taken to mean an unsolved problem; WritePath
    // writes null for the same state. Otherwise declined holds the reason, which is escaped before
    // it goes to the terminal.
    if (!s.problem.solution.path.ok()) {
        std::cout << "no path: "
                  << (s.problem.solution.path.declined.empty() ? "the problem was not solved"
                                                               : EscapeControls(s.problem.solution.path.declined))
                  << "\n";
        return;
    }
    std::cout << "rend\trisc\tevents\n";
    char line[64];
    for (const PathTurn& t : s.problem.solution.path.turns) {
        // snprintf cuts a line that would not fit rather than write past the buffer. Ordinary
        // figures stay far below 64 characters: 12.345678 and 9.876543 with their two tabs take
        // 19.
        std::snprintf(line, sizeof line, "%.6f\t%.6f\t", t.annual_return, t.annual_risk);
        std::cout << line << EscapeControls(Events(t)) << "\n";
    }
    if (!s.problem.solution.path.complete) std::cout << "(walked down to the fixed risk only)\n";
    // The tangency follows the turns as an extra row with the same first two columns. Its ratio
    // goes through json::Number, which gives the shortest exact text, so 0.5 prints as "0.5" and
    // not "0.500000".
    if (s.problem.solution.path.has_tangency) {
        std::snprintf(line, sizeof line, "%.6f\t%.6f\t", s.problem.solution.path.tangency.annual_return,
                      s.problem.solution.path.tangency.annual_risk);
        std::cout << line << "tangency, ratio " << json::Number(s.problem.solution.path.tangency_ratio) << "\n";
    }
}

// Adds "path", and for some problem types "tangency", to the object WriteJson has open. "path" has
// three states: null when there is neither a path nor a reason, an object whose "declined" holds
// the reason, and an object whose "declined" is null when the path was traced.
void WritePath(json::Writer& w, const Analysis& s) {
    w.Key("path");
    if (!s.problem.solution.path.ok() && s.problem.solution.path.declined.empty()) {
        w.Null();
    } else {
        w.BeginObject();
        w.Key("declined");
        if (s.problem.solution.path.ok())
            w.Null();
        else
            w.Str(s.problem.solution.path.declined);
        // false: the walk stopped below the fixed risk's segment, so the first
        // turn is not the minimum variance.
        w.Key("complete").Bool(s.problem.solution.path.complete);
        w.Key("turns").BeginArray();
        for (const PathTurn& t : s.problem.solution.path.turns) {
            // Key returns the writer, so keys and values can be chained. Each key must be followed
            // by exactly one value, array or object, because Key suppresses the comma before
            // whatever is written next.
            w.BeginObject().Key("target").Num(t.target).Key("rend").Num(t.annual_return).Key("risc").Num(t.annual_risk);
            w.Key("events").BeginArray();
            for (const std::string& e : t.events) w.Str(e);
            w.EndArray().Key("pessos").NumArray(t.weights).EndObject();
        }
        w.EndArray().EndObject();
    }
    // "tangency" stands beside "path" and not inside it. The key is left out for a type without a
    // best ratio, while null says that the type has one but none was found. The early returns are
    // fine because WriteJson closes the outer object.
    const ProblemTypeRow* type = FindProblemType(s.problem.parameters.problem_type);
    if (!type || !type->best_ratio) return;
    w.Key("tangency");
    if (!s.problem.solution.path.has_tangency) {
        w.Null();
        return;
    }
    const Portfolio& c = s.problem.solution.path.tangency;
    w.BeginObject()
        .Key("rend")
        .Num(c.annual_return)
        .Key("risc")
        .Num(c.annual_risk)
        .Key("ratio")
        .Num(s.problem.solution.path.tangency_ratio);
    w.Key("pessos").NumArray(c.weights).EndObject();
}

// The solution's statistics: each fund's share of the risk, the effective
// number of holdings, the diversification ratio and, where the problem has a
// rate, the excess return over it per unit of risk. null without a solution
// of some risk.
void WriteHoldings(json::Writer& w, const Analysis& s) {
    // The count is raised to 0 before the cast, since a negative int turned into size_t would
    // become a huge number of funds.
    const size_t n = static_cast<size_t>(std::max<int>(0, s.problem.fund_count));
    std::vector<double> weights;
    for (size_t i = 0; i < n; ++i) weights.push_back(s.problem.get_weight(i));
    // The variance is the sum of w[i] * C[i][j] * w[j] over a matrix stored row by row. Weights
    // 0.5 and 0.5 with the matrix 4, 1, 1, 2 give 0.25 * 8 = 2. The size is compared with n * n
    // first, so no index runs past the end; on a mismatch the variance stays 0 and "holdings"
    // becomes null.
    double variance = 0;
    if (n > 0 && s.problem.statistics.covariance.size() == n * n)
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                variance += weights[i] * s.problem.statistics.covariance[i * n + j] * weights[j];
    w.Key("holdings");
    // Written as !(variance > 0) so that a NaN is caught too; variance <= 0 would be false for it
    // and let it through to the statistics.
    if (s.problem.solution.error_count != 0 || !(variance > 0)) {
        w.Null();
        return;
    }
    const HoldingStatistics h = PortfolioHoldingStatistics(weights, s.problem.statistics.covariance);
    w.BeginObject();
    w.Key("risk_shares").NumArray(h.riskShares);
    w.Key("effective_holdings").Num(h.effectiveHoldings);
    w.Key("diversification_ratio").Num(h.diversificationRatio);
    const ProblemTypeRow* type = FindProblemType(s.problem.parameters.problem_type);
    // The key is already written when the case is chosen, so both branches have to write a value.
    // A return of 12 with a rate of 4 and a risk of 16 gives 0.5, which needs the rate in the same
    // annual unit as the return. The test on the risk keeps the division from a zero.
    w.Key("excess_return_per_risk");
    if (type && type->best_ratio && s.problem.solution.annual_risk > 0)
        w.Num((s.problem.solution.annual_return - s.problem.parameters.rate) / s.problem.solution.annual_risk);
    else
        w.Null();
    w.EndObject();
}

// The estimate's own fields: which estimator, its intensity, the
// covariance's condition number and what the result warns.
void WriteEstimate(json::Writer& w, const Analysis& s) {
    // These keys go straight into the caller's open object, not into one of their own, so their
    // names must not clash with those WriteJson writes.
    w.Key("estimator").Str(s.problem.parameters.estimator);
    w.Key("shrinkage").Num(s.problem.statistics.shrinkage);
    w.Key("condition").Num(s.problem.statistics.condition);
    w.Key("warnings").BeginArray();
    for (const std::string& text : s.problem.solution.warnings) w.Str(text);
    w.EndArray();
    WriteHoldings(w, s);
}

// --set estimator=ID: one of the table's ids.
std::optional<std::string> SetEstimatorArg(AnalysisParameters& d, const std::string& id) {
    // An empty optional means the value was accepted; otherwise it holds the message and the
    // parameters are left as they were. The ids in the message come from the table, so they follow
    // it when an estimator is added.
    if (FindCovarianceEstimator(id)) {
        d.estimator = id;
        return std::nullopt;
    }
    std::string ids;
    for (const auto& row : CovarianceEstimators()) ids += (ids.empty() ? "" : "|") + std::string(row.id);
    return "estimator must be one of " + ids + ", not '" + id + "'";
}

void WriteJson(const Options&, const Analysis& s, bool solved, const ConsoleHost& host) {
    OutBuffer out(stdout);
    json::Writer w(out);
    w.BeginObject();
    // The last text the engine gave to ConsoleHost::SetStatus, which is why the solve must be over
    // by now. "solved" is what GlobalSolver returned, whereas Run takes the exit status from the
    // status text.
    w.Key("status").Str(host.Status());
    w.Key("solved").Bool(solved);
    w.Key("info").Str(s.problem.solution.info);
    w.Key("errors").BeginArray();
    for (size_t i = 0; i < ErrorLines(s.problem); ++i) w.Str(s.problem.get_error(i));
    w.EndArray();
    w.Key("messages").BeginArray();
    // The host keeps captions and texts as they came and escapes only its echo, so they are quoted
    // here for the first time and not escaped twice.
    for (const auto& m : host.Messages())
        w.BeginObject().Key("caption").Str(m.caption).Key("text").Str(m.text).EndObject();
    w.EndArray();
    w.Key("tproblem").Int(s.problem.parameters.problem_type);
    w.Key("gestora").Str(s.manager);
    w.Key("funds").BeginArray();
    const size_t funds = static_cast<size_t>(std::max<int>(0, s.problem.fund_count));
    // Both limits are needed, as a solve that failed early can leave fewer series than funds: with
    // 5 funds and 3 series, 3 objects are written.
    for (size_t i = 0; i < funds && i < s.series.size(); ++i) {
        const PriceSeries& S = s.series[i];
        w.BeginObject();
        w.Key("id").Int(S.id);
        w.Key("nom").Str(S.name);
        // "rendesp" is the expected return as the problem holds it, and "rend" below is the same
        // figure put through AnnualReturn, or null where that fails.
        w.Key("rendesp").Num(s.problem.get_expected_return(i));
        w.Key("rend").Num(AnnualOrNull(s, s.problem.get_expected_return(i)));
        w.Key("pmin").Num(s.problem.get_min_weight(i));
        w.Key("pmax").Num(s.problem.get_max_weight(i));
        w.Key("pes").Num(s.problem.get_weight(i));
        w.EndObject();
    }
    w.EndArray();
    w.Key("rend").Num(s.problem.solution.annual_return);
    w.Key("risc").Num(s.problem.solution.annual_risk);
    w.Key("factor").Num(s.problem.statistics.factor);
    // The full square matrix is written, both halves included, so 250 funds give 62,500 numbers.
    // Collecting one row at a time keeps just that row in memory besides the output buffer.
    w.Key("covariance").BeginArray();
    for (size_t i = 0; i < funds; ++i) {
        std::vector<double> row;
        for (size_t j = 0; j < funds; ++j) row.push_back(s.problem.get_covariance(i, j));
        w.NumArray(row);
    }
    w.EndArray();
    WriteEstimate(w, s);
    // The key is present for every problem type, with an empty array when there are no points,
    // unlike "path", which is left out for types that trace none.
    w.Key("frontier").BeginArray();
    for (const Portfolio& p : s.problem.solution.frontier_points)
        w.BeginObject()
            .Key("rend")
            .Num(p.annual_return)
            .Key("risc")
            .Num(p.annual_risk)
            .Key("pessos")
            .NumArray(p.weights)
            .EndObject();
    w.EndArray();
    if (TracesPath(s.problem.parameters.problem_type)) WritePath(w, s);
    w.EndObject();
    out.Append('\n');
}

int Run(int argc, char** argv) {
    Options o;
    // Each call ties an option to the field of o that Parse fills, so the fields hold their
    // defaults until then. o is declared before p and so outlives it.
    args::Parser p;
    p.Help({"--help", "-h"});
    p.Flag({"--new"}, o.isNew);
    p.Flag({"--json"}, o.json);
    p.Flag({"--path"}, o.path);
    p.Value({"--db"}, o.db);
    p.Value({"--odbc"}, o.odbc);
    p.Value({"--manager"}, o.manager);
    p.Value({"--funds"}, o.funds);
    p.Value({"--report"}, o.report);
    p.Value({"--save"}, o.save);
    p.Value({"--query-timeout"}, o.queryTimeout);
    p.List({"--bound"}, o.bounds);
    p.List({"--restriction"}, o.restrictions);
    p.List({"--set"}, o.sets);
    p.List({"--table"}, o.tables);
    p.Operand(o.document);
    const args::Result parsed = p.Parse(argc, argv);
    switch (parsed.fault) {
        case args::Fault::None: break;
        case args::Fault::Help: return args::PrintHelp(kHelp);
        case args::Fault::Unknown: return Usage("unknown option " + parsed.arg);
        case args::Fault::NeedsValue: return Usage(parsed.arg + " needs a value");
        case args::Fault::ExtraOperand: return Usage("more than one document: " + parsed.arg);
        case args::Fault::TakesNoValue: return Usage(parsed.arg + " takes no value");
    }
    if (!o.odbc.empty()) {
        // Kept sealed from here on; the clear copies, ours and the command
        // line's (which other users see), are wiped.
        std::string clear = std::move(o.odbc);
        // The sealing has to come before the wipe, which clears the last readable copy in this
        // function. Later steps, from the checks below to the binding, see only the sealed text.
        // It stands ahead of the usage checks so that their early returns come after the wiping
        // too.
        o.odbc = db::SealConnectText(clear);
        WipeSecret(clear);
        args::WipeValues(argc, argv, "--odbc");
    }
    // Equal truth values are the two wrong cases: --new with a document (true == true) and neither
    // of them (false == false).
    if (o.isNew == !o.document.empty()) return Usage(o.isNew ? "--new takes no document" : "give a document or --new");
    if (!o.db.empty() && !o.odbc.empty()) return Usage("--db and --odbc exclude each other");
    if (o.report && o.report->empty()) return Usage("--report needs a file name");
    if (o.save && o.save->empty()) return Usage("--save needs a file name");
    if (!o.isNew && (!o.manager.empty() || !o.funds.empty() || !o.bounds.empty() || !o.restrictions.empty()))
        return Usage("--manager, --funds, --bound and --restriction go with --new");
    // Checked before the database is touched, so a misspelt name does not cost a whole solve. The
    // output step relies on this when it dereferences TableCodeByName without a test.
    for (const std::string& t : o.tables)
        if (!TableCodeByName(t)) return Usage("no table named '" + t + "'");
    // Set before a database is opened, so that the limit is in place for loading as well as
    // solving. 0 and negative numbers are refused.
    if (!o.queryTimeout.empty()) {
        long seconds = 0;
        if (!ReadArgInteger(o.queryTimeout, seconds) || seconds < 1)
            return Usage("--query-timeout takes a whole number of seconds from 1, not '" + o.queryTimeout + "'");
        db::SetQueryTimeout(std::chrono::seconds(seconds));
    }

    // The host must be registered before a definition is opened, since the engine reports through
    // it. SetHost gets a pointer to a local, so console has to live as long as the engine is in
    // use here; d and s are declared later and therefore destroyed first.
    ConsoleHost console;
    SetHost(&console);

    // With neither option the type is Default, which means two things below: the bundled database
    // for --new, and the database named in the document otherwise.
    SourceType type = !o.db.empty() ? SourceType::File : !o.odbc.empty() ? SourceType::Odbc : SourceType::Default;
    std::string connection = !o.db.empty() ? o.db : o.odbc;
    if (type == SourceType::File) {
        // Named from the folder this runs in; a saved document must find it
        // from any other (a relative path is looked for beside the document).
        std::error_code ec;
        // Run from /data, "../x/a.db" becomes "/x/a.db". lexically_normal works on the text alone
        // and follows no symbolic links. If the current folder cannot be determined, the path
        // stays as given and the database check deals with it.
        const std::filesystem::path full = std::filesystem::absolute(connection, ec);
        if (!ec) connection = full.lexically_normal().string();
    }

    Definition d{Definition::NoBind{}};
    if (o.isNew) {
        OpenSource checked;
        // A named source is checked first, and what the check fills in is passed on to
        // BindDatabase. With the default database checked is passed as constructed.
        if (type != SourceType::Default && CheckDatabase(type, connection, &checked) != Answer::Yes) return kExitUsage;
        d.BindDatabase(type, connection, &checked);
        // BindDatabase is judged by the state it leaves: a source type of None means no database
        // was bound. FillNew comes after this because it looks managers and funds up in the bound
        // definition.
        if (d.source_type == SourceType::None) return kExitUsage;
        d.document_name = "Document1";
        std::string err = FillNew(d, o);
        if (!err.empty()) return Usage(err);
    } else if (type == SourceType::Default) {
        if (d.LoadFile(o.document) != Answer::Yes) return kExitUsage;
    } else {
        // The document names one database and the command line another, so LoadFile is not used
        // and its steps are taken one by one. The text is read first, because LoadDatabase then
        // binds the new source to the selection the document put into d.
        bool readOk = false;
        std::string bytes = ReadFile(o.document, readOk);
        if (!readOk) {
            std::fprintf(stderr, "merivo-solve: cannot read %s\n", o.document.c_str());
            return kExitUsage;
        }
        d.document_name = o.document;
        if (ReadPIMText(d, bytes) != Answer::Yes) return kExitUsage;
        OpenSource checked;
        if (CheckDatabase(type, connection, &checked) != Answer::Yes) return kExitUsage;
        d.LoadDatabase(type, connection, &checked);
        if (d.source_type == SourceType::None) return kExitUsage;
        // Set once more, so that the name from the command line stands whatever the calls in
        // between did to it.
        d.document_name = o.document;
    }
    // Applied after the document is loaded, so these values override the document's, and in the
    // order given.
    for (const std::string& s : o.sets) {
        // The cut is at the first "=", so a value may contain another one. "tproblem=3" gives
        // "tproblem" and "3", while "lag=" passes an empty value on to the parameter check.
        auto eq = s.find('=');
        if (eq == std::string::npos) return Usage("--set takes MEMBER=VALUE, not '" + s + "'");
        const std::string member = s.substr(0, eq), value = s.substr(eq + 1);
        if (auto msg = member == "estimator" ? SetEstimatorArg(d.parameters, value)
                                             : SetParameterArg(d.parameters, member, value)) {
            console.Message(*msg, kAppTitle, Icon::None, Buttons::OK);
            return kExitUsage;
        }
    }

    // A solve that fails does not end the run: d can still be saved, and the JSON, the tables or
    // the error list are still printed.
    Analysis s;
    bool solved = s.GlobalSolver(d);

    // Saves the definition whether or not it was solved. A failed save ends the run before any
    // result is printed.
    if (o.save) {
        if (d.SaveFile(*o.save) != Answer::Yes) return kExitUsage;
    }
    if (o.report && !solved) {
        // A report presents a solution; there is none.
        std::fprintf(stderr, "merivo-solve: no report written to %s: the problem was not solved\n", o.report->c_str());
    } else if (o.report) {
        // When r.rtf is false, r.text is a message and not a report, so it must not reach the
        // file.
        ReportOutput r = ShowReport(s);
        if (!r.rtf) {
            std::fprintf(stderr, "merivo-solve: %s\n", r.text.c_str());
            return kExitUsage;
        }
        if (int e = ReplaceFile(*o.report, r.text)) {
            std::fprintf(stderr, "merivo-solve: cannot write %s: %s\n", o.report->c_str(), SystemErrorText(e).c_str());
            return kExitUsage;
        }
    }

    // --json takes precedence: with it, --table and --path print nothing of their own.
    if (o.json) {
        WriteJson(o, s, solved, console);
    } else if (!o.tables.empty() || o.path) {
        {
            // Tables go to stdout through OutBuffer and the path goes there through std::cout.
            // Flushing first and closing the inner scope before PrintPath keeps the two in order.
            std::cout.flush();
            OutBuffer out(stdout);
            for (const std::string& t : o.tables) WriteTabSeparated(out, ShowTable(s, *TableCodeByName(t)));
        }
        if (o.path) PrintPath(s);
    } else if (s.problem.solution.error_count > 0) {
        for (size_t i = 0; i < ErrorLines(s.problem); ++i) std::cout << EscapeControls(s.problem.get_error(i)) << "\n";
    } else {
        // The escaping function is handed to ShowReport instead of being applied to the finished
        // text, where it would spell out the report's own line breaks as well.
        ReportOutput r = ShowReport(s, "", EscapeControls);
        std::cout << (r.rtf ? rtf::ToPlainText(r.text) : r.text + "\n");
    }
    // The result is flushed before the status goes to standard error, so that the status comes
    // last when both streams share a terminal.
    std::cout.flush();
    std::fprintf(stderr, "%s\n", console.Status().c_str());
    // "Solved!" may go on with what the result warns.
    return console.Status().starts_with("Solved!") ? kExitSolved : kExitNotSolved;
}
}  // namespace

int main(int argc, char** argv) {
    MakeNonDumpable();
    // Whatever the engine lets through ends here with a message, not an abort.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "merivo-solve: %s\n", ErrorDescription(e).c_str());
    } catch (...) {
        std::fprintf(stderr, "merivo-solve: %s\n", ErrorText(kErrInternal));
    }
    // Reached only from the two handlers. An exception, even one from the middle of the solve or
    // the output, therefore ends in 2 and never in 1, which stands for a solve that ran to its end
    // without a solution.
    return kExitUsage;
}
