// merivo-solve end to end on the bundled sample database: every problem type,
// checked for the shape and the consistency of its JSON, and the exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/cp1252.h"
#include "core/host.h"
#include "core/strings.h"
#include "model/definition.h"
#include "model/pim_file.h"
#include "support/answer_print.h"
#include "support/funddb_fixture.h"
#include "support/json_lite.h"
#include "db/engine.h"
#include "db/odbc_sources.h"
#include "support/odbc_env.h"
#include "support/pg_server.h"
#include "support/run_command.h"

using merivo::test::Json;
namespace fs = std::filesystem;

namespace {

// Runs merivo-solve as a user would, through a shell or by fork and exec, and judges its exit
// code, its text or JSON output and the files it writes. Most tests build a command line with
// OnSample, run it with Solve and parse the output as JSON. The expected figures are rarely fixed
// numbers: Annual and ExpectFeasible recompute them from the weights, covariance and bounds in the
// same answer, or two runs are compared. Other tests build their own database, ODBC source or
// PostgreSQL server to provoke timeouts, odd names and warnings.
const std::string kBin = MERIVO_BIN_DIR;
const std::string kSolve = kBin + "/merivo-solve";
const std::string kDb = kBin + "/localmaster.db";
const std::string kDoc = std::string(MERIVO_SOURCE_DIR) + "/data/exemple.PIM";

using SolveRun = merivo::test::CommandRun;

// Standard error is dropped so that the messages cannot mix with the JSON or the tables. Tests
// that look at messages build their own command instead.
SolveRun Solve(const std::string& args) { return merivo::test::RunCommand(kSolve + " " + args + " 2>/dev/null"); }

// The document comes last and the lag is fixed at 5, the value the tests then pass to Annual.
std::string OnSample(const std::string& extra) { return "--db " + kDb + " --set lag=5 " + extra + " " + kDoc; }

double Sum(const Json& a) {
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i) s += a[i].num();
    return s;
}

// Annual return and risk in percent of weights w, with 260 days a year.
void Annual(const Json& j, const Json& w, double lag, double& annual_return, double& annual_risk) {
    // The return is the sum of weight times expected return, the variance the double sum over the
    // covariance matrix, both for one period of lag days. With lag 5 there are 260 / 5 = 52
    // periods a year: a period return of 0.002 becomes 10.4 %, and a variance of 0.0004, a risk of
    // 0.02, becomes 0.02 x sqrt(52) x 100, about 14.4 %.
    const Json& f = j["funds"];
    const Json& cov = j["covariance"];
    double r = 0, v = 0;
    for (size_t a = 0; a < f.size(); ++a) {
        r += f[a]["rendesp"].num() * w[a].num();
        for (size_t b = 0; b < f.size(); ++b) v += w[a].num() * cov[a][b].num() * w[b].num();
    }
    annual_return = 260 / lag * r * 100;
    annual_risk = std::sqrt(v) * std::sqrt(260 / lag) * 100;
}

// Gathers the funds' weights into a JSON array, the same shape as the "pessos" of a frontier or
// path point, so that the checks below take either.
Json Weights(const Json& j) {
    Json::Array a;
    for (size_t i = 0; i < j["funds"].size(); ++i) a.push_back(j["funds"][i]["pes"]);
    Json w;
    w.v = std::make_shared<Json::Array>(a);
    return w;
}

void ExpectFeasible(const Json& j, const Json& w) {
    // The 1e-9 allows for rounding in the solver and in the printed numbers, here and at the
    // bounds.
    EXPECT_NEAR(Sum(w), 1.0, 1e-9);
    for (size_t i = 0; i < w.size(); ++i) {
        EXPECT_GE(w[i].num(), j["funds"][i]["pmin"].num() - 1e-9) << i;
        EXPECT_LE(w[i].num(), j["funds"][i]["pmax"].num() + 1e-9) << i;
    }
}

}  // namespace

TEST(BatchSolver, EveryProblemTypeGivesConsistentJson) {
    struct Case {
        int problem_type;
        const char* extra;
    };
    // The order matters: types 2 and 3 run before type 4, which compares the ends of its frontier
    // with the highest return and the lowest risk they found.
    const Case cases[] = {{0, "--set rvalue=11"},
                          {1, "--set rvalue=12"},
                          {2, ""},
                          {3, ""},
                          {4, "--set npunts=20"},
                          {5, "--set npunts=20 --set tint=3"}};
    double minRisk = 0, maxRend = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem_type);
        SolveRun r = Solve(OnSample("--json --set tproblem=" + std::to_string(c.problem_type) + " " + c.extra));
        ASSERT_EQ(r.code, 0) << r.out;
        Json j = Json::Parse(r.out);
        EXPECT_EQ(j["status"].str(), "Solved!");
        EXPECT_TRUE(j["solved"].boolean());
        EXPECT_EQ(j["errors"].size(), 0u);
        EXPECT_EQ(j["tproblem"].num(), c.problem_type);
        EXPECT_EQ(j["gestora"].str(), "Valors Americans");
        ASSERT_EQ(j["funds"].size(), 8u);
        ASSERT_EQ(j["covariance"].size(), 8u);
        for (size_t a = 0; a < 8; ++a)
            for (size_t b = 0; b < 8; ++b) EXPECT_EQ(j["covariance"][a][b].num(), j["covariance"][b][a].num());

        if (c.problem_type == 4) {
            const Json& fr = j["frontier"];
            // npunts counts the steps, so 20 of them give 21 points, both ends included.
            ASSERT_EQ(fr.size(), 21u);
            for (size_t i = 0; i < fr.size(); ++i) {
                ExpectFeasible(j, fr[i]["pessos"]);
                double annual_return, annual_risk;
                Annual(j, fr[i]["pessos"], 5, annual_return, annual_risk);
                // A relative tolerance with a floor: for returns below 1 % it stays at 1e-9, so a
                // return near zero does not demand an impossible match.
                EXPECT_NEAR(fr[i]["rend"].num(), annual_return, 1e-9 * std::max(1.0, std::fabs(annual_return)));
                EXPECT_NEAR(fr[i]["risc"].num(), annual_risk, 1e-7 * annual_risk);
                if (i > 0) {
                    // Along the frontier the return must rise strictly, while the risk may stay
                    // level within rounding.
                    EXPECT_GT(fr[i]["rend"].num(), fr[i - 1]["rend"].num());
                    EXPECT_GE(fr[i]["risc"].num(), fr[i - 1]["risc"].num() - 1e-9);
                }
            }
            EXPECT_NEAR(fr[0]["risc"].num(), minRisk, 1e-6);
            EXPECT_NEAR(fr[20]["rend"].num(), maxRend, 1e-6);
            // The checks below are for a problem with a single answer, held in the funds' own
            // weights; here each point has been checked with its own.
            continue;
        }
        Json w = Weights(j);
        ExpectFeasible(j, w);
        double annual_return, annual_risk;
        Annual(j, w, 5, annual_return, annual_risk);
        EXPECT_NEAR(j["rend"].num(), annual_return, 1e-9 * std::max(1.0, std::fabs(annual_return)));
        EXPECT_NEAR(j["risc"].num(), annual_risk, 1e-7 * annual_risk);
        if (c.problem_type == 0) {
            // Type 0 fixes the risk, at the 11 given as rvalue. Type 1, below, fixes the return at
            // 12 in the same way.
            EXPECT_NEAR(j["risc"].num(), 11, 1e-4);
        }
        if (c.problem_type == 1) {
            EXPECT_NEAR(j["rend"].num(), 12, 1e-9);
        }
        if (c.problem_type == 2) maxRend = j["rend"].num();
        if (c.problem_type == 3) minRisk = j["risc"].num();
        if (c.problem_type == 5) {
            EXPECT_EQ(j["frontier"].size(), 0u);
        }
    }
}

TEST(BatchSolver, NewDefinitionTablesReportAndSave) {
    // The process number in the name keeps test programs running at the same time out of each
    // other's folder.
    fs::path dir = fs::temp_directory_path() / ("merivo-solve-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string saved = (dir / "nou.PIM").string(), rtf = (dir / "informe.rtf").string();
    // Three funds are chosen by number. Fund 2 is held between 0.1 and 0.5, and the restriction
    // "Xips" limits fund 7, with coefficient 1, to between 0 and 0.3. Both limits are looked for
    // again after the document has been saved and reloaded.
    SolveRun r = Solve("--new --db " + kDb +
                       " --manager 'Gestió Tecnològica' --funds 2,7,15 --bound 2:0.1:0.5"
                       " --restriction Xips:0:0.3:7=1 --set tproblem=3 --set ldata=2017-12-29 --set nreturns=250"
                       " --set lag=1 --table solution --report " +
                       rtf + " --save " + saved);
    ASSERT_EQ(r.code, 0) << r.out;
    // The table's lines end in CR LF, so the heading is cut at that pair.
    EXPECT_EQ(r.out.substr(0, r.out.find("\r\n")), "fons\tpes (%)");
    EXPECT_NE(r.out.find("AAPL\t"), std::string::npos);
    EXPECT_NE(r.out.find("MA\t"), std::string::npos);
    // One heading and three funds. The report and the saved document go to their files and add
    // nothing to this output.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4);

    std::ifstream report(rtf);
    std::string head(5, '\0');
    report.read(head.data(), 5);
    EXPECT_EQ(head, "{\\rtf");

    // The saved document loads again (bound to the database it names) and gives the same answer.
    SolveRun again = Solve("--json --table solution " + saved);
    ASSERT_EQ(again.code, 0);
    SolveRun json = Solve("--json " + saved);
    Json j = Json::Parse(json.out);
    ASSERT_EQ(j["funds"].size(), 3u);
    // The funds keep the order 2, 7, 15, so index 0 is the one bounded below by 0.1.
    EXPECT_GE(j["funds"][0]["pes"].num(), 0.1 - 1e-9);
    EXPECT_LE(j["funds"][1]["pes"].num(), 0.3 + 1e-9);  // AMD, the only fund of "Xips"
    fs::remove_all(dir);
}

TEST(BatchSolver, ReportAndSaveFiles) {
    fs::path dir = fs::temp_directory_path() / ("merivo-files-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string rtf = (dir / "informe.rtf").string(), victim = (dir / "victim").string();
    // For a file that is absent or too short the buffer keeps its NUL bytes, and the answer is
    // false.
    auto isRtf = [](const std::string& path) {
        std::ifstream in(path);
        std::string head(5, '\0');
        in.read(head.data(), 5);
        return head == "{\\rtf";
    };
    struct Case {
        const char* name;
        // Runs after the folder has been emptied and before the program starts, so a case can
        // plant files there; check then looks at what the run left.
        std::function<void()> before;
        std::string args;
        int code;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"an empty report name", [] {}, OnSample("--report ''"), 2, [] {}},
        {"an empty save name", [] {}, OnSample("--save ''"), 2, [] {}},
        {"no report of a solve that did not solve", [] {}, OnSample("--set nreturns=5000 --report " + rtf), 1,
         [&] { EXPECT_FALSE(fs::exists(rtf)); }},
        {"a link planted at the old temporary name is not followed",
         [&] {
             // The temporary stream closes at the end of the statement, so "keep" is in the file
             // before the link to it is made.
             std::ofstream(victim) << "keep";
             fs::create_symlink(victim, rtf + ".tmp");
         },
         OnSample("--report " + rtf), 0,
         [&] {
             EXPECT_TRUE(isRtf(rtf));
             std::ifstream in(victim);
             std::string kept;
             in >> kept;
             EXPECT_EQ(kept, "keep");
         }},
        {"a device is written into, never replaced", [&] { fs::create_symlink("/dev/full", rtf); },
         OnSample("--report " + rtf), 2,
         [&] {
             EXPECT_TRUE(fs::is_symlink(rtf));
             EXPECT_TRUE(fs::is_character_file("/dev/full"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so a report left by the one before cannot satisfy
        // or spoil its check.
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.before();
        EXPECT_EQ(Solve(c.args).code, c.code);
        c.check();
        // Holds after failures as well as successes: no temporary file stays behind.
        for (auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".merivo-tmp"), std::string::npos);
    }
    fs::remove_all(dir);
}

TEST(BatchSolver, ExitCodes) {
    fs::path bad = fs::temp_directory_path() / ("merivo-bad-" + std::to_string(getpid()) + ".PIM");
    std::ofstream(bad) << "not a document\r\n";
    // Code 2 stands for a command line, document or database that cannot be used, 1 for a solve
    // that ran without a solution, 0 for success. The time limit takes whole seconds from 1 up, as
    // 0 and 1.5 are refused.
    const std::pair<std::string, int> cases[] = {
        {"--no-such-option " + kDoc, 2},
        {"", 2},
        {"--new " + kDoc, 2},
        {"--table nothing " + kDoc, 2},
        {"--db " + kDb + " " + bad.string(), 2},
        {"--db /nonexistent/db.sqlite " + kDoc, 2},
        {OnSample("--set nreturns=abc"), 2},
        {OnSample("--set nreturns=5000"), 1},  // refused by the input checks: ran, not solved
        {OnSample("--query-timeout 0"), 2},
        {OnSample("--query-timeout 1.5"), 2},
        {OnSample("--query-timeout 600"), 0},
    };
    for (const auto& [args, code] : cases) EXPECT_EQ(Solve(args).code, code) << args;
    // Solve drops standard error, so what is found here was printed on standard output.
    SolveRun notSolved = Solve(OnSample("--set nreturns=5000"));
    EXPECT_FALSE(notSolved.out.empty());  // the error list
    fs::remove(bad);
}

// A connection text on the command line: bound through the driver, and saved
// with its password sealed as the desktop seals it.
TEST(BatchSolver, AnOdbcTextWithAPasswordBindsAndIsSavedSealed) {
    merivo::test::OdbcEnv& env = merivo::test::OdbcEnv::Shared();
    // Points an ODBC data source at the SQLite sample, so the whole path through the driver is
    // tested without a server.
    env.AddUserDataSource("MerivoMostra", merivo::test::OdbcEnv::kSqliteDriver, {{"Database", kDb}});
    merivo::test::TempDir dir;
    const std::string saved = dir.File("odbc.PIM");
    // XDG_CONFIG_HOME is moved into the temporary folder so that the run neither reads nor changes
    // the user's own settings.
    SolveRun r = merivo::test::RunCommand("XDG_CONFIG_HOME=" + dir.File("cfg") + " " + kSolve +
                                          " --new --odbc 'ODBC;DSN=MerivoMostra;UID=u;PWD=Zq7odbcline;'"
                                          " --manager 'Gestió Tecnològica' --set tproblem=3 --set ldata=2017-12-29"
                                          " --set nreturns=250 --set lag=1 --table solution --save " +
                                          saved + " 2>&1");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("AAPL\t"), std::string::npos) << r.out;
    const std::string bytes = merivo::test::ReadFileBytes(saved);
    // The password is a word that would not occur otherwise, so its absence from the raw bytes
    // means it was not written in plain form. The source's name, checked next, must stay readable.
    EXPECT_EQ(bytes.find("Zq7odbcline"), std::string::npos);
    EXPECT_NE(bytes.find("DSN=MerivoMostra;"), std::string::npos);
    EXPECT_NE(bytes.find("PWD=$mv1$"), std::string::npos) << bytes.substr(0, 200);
}

TEST(BatchSolver, AQueryThatNeverEndsStopsAtTheQueryTimeout) {
    merivo::test::TempFundDb fdb(merivo::test::SmallFundData());
    // Replaces the manager table by a view whose recursion has no end condition: each row yields
    // the next number for ever. A query that reads it through can end only by being stopped.
    merivo::test::ExecSql(fdb.path(),
                          "DROP TABLE gestora; CREATE VIEW gestora AS WITH RECURSIVE r(idgestora, nom) AS"
                          " (SELECT 1, 'x' UNION ALL SELECT idgestora + 1, nom FROM r) SELECT idgestora, nom FROM r");
    std::string out;
    FILE* p = popen((kSolve + " --query-timeout 1 --new --db " + fdb.path() + " 2>&1").c_str(), "r");
    ASSERT_TRUE(p);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int st = pclose(p);
    // The database could not be opened for use, so this counts as code 2 and not as a solve
    // without a solution.
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 2) << out;
    // The check's probe only compiles its query; the manager list is what runs it.
    EXPECT_NE(out.find("error al obrir la DB -> The database did not answer within 1 "
                       "seconds, the time a query may take: the query was stopped."),
              std::string::npos)
        << out;
}

// A PostgreSQL source of three funds (Lents) and of twenty (Molts, enough to
// be read ahead on connections of their own) whose price table is a view that takes
// two seconds to answer each query that reads it, counting them in the
// sequence vistes (a sequence keeps its count when the query is cancelled).
class SlowSource : public ::testing::Test {
protected:
    static constexpr const char* kDatabase = "fons_lents";
    void SetUp() override {
        try {
            merivo::test::OdbcEnv::Shared();
            merivo::test::PgServer& pg = merivo::test::PgServer::Shared();
            // Static, because the fixture is built anew for each test while the server and its
            // data are shared. It becomes true only after both loading steps, so a failed load is
            // tried again by the next test.
            static bool loaded = false;
            if (!loaded) {
                pg.LoadFundData(merivo::test::RandomWalkFundData(
                                    {{"Lents", {"A", "B", "C"}}, {"Molts", merivo::test::NumberedNames("M", 20)}},
                                    merivo::Date::FromYmd(2024, 1, 1), 30),
                                kDatabase);
                // lent() is called for the rows read, but sleeps and counts just once per
                // transaction: it marks the transaction with set_config, whose last argument true
                // makes the setting end with it. Two seconds is twice the limit the test sets, so
                // a first read always runs into it.
                pg.Psql(kDatabase,
                        "ALTER TABLE historic_fons RENAME TO historic_fons_t; CREATE SEQUENCE vistes;"
                        // Once a query: each runs in a transaction of its own.
                        " CREATE FUNCTION lent() RETURNS boolean LANGUAGE plpgsql VOLATILE AS $$ BEGIN"
                        " IF current_setting('merivo.vista', true) IS DISTINCT FROM 'llegida' THEN"
                        " PERFORM set_config('merivo.vista', 'llegida', true);"
                        " PERFORM nextval('vistes'); PERFORM pg_sleep(2); END IF; RETURN true; END $$;"
                        " CREATE VIEW historic_fons AS SELECT fons, data, valor FROM historic_fons_t WHERE lent();"
                        " GRANT SELECT ON ALL TABLES IN SCHEMA public TO " +
                            std::string(merivo::test::PgServer::kUser) +
                            "; GRANT USAGE, SELECT ON SEQUENCE vistes TO " + merivo::test::PgServer::kUser + ";");
                loaded = true;
            }
            text_ = "ODBC;Driver=" + std::string(merivo::test::OdbcEnv::kPgDriver) +
                    ";Server=127.0.0.1;Port=" + std::to_string(pg.port()) + ";Database=" + kDatabase +
                    ";UID=" + merivo::test::PgServer::kUser +
                    ";PWD=" + merivo::db::QuoteConnectValue(merivo::test::PgServer::kPassword) + ";";
        } catch (const std::exception& e) {
            // An exception is turned into a failure with its text. FAIL also returns, and a fatal
            // failure in SetUp keeps the test body from running.
            FAIL() << e.what();
        }
    }
    // How many queries have read the price table so far.
    int64_t PriceQueries() const {
        // A fresh sequence already shows last_value 1, so is_called tells "never" from "once". The
        // query reads the sequence and not the price view, so it is neither slow nor counted.
        auto d = merivo::db::OpenOdbc(text_);
        return merivo::db::AsInt(
            d->OpenRecordset("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM vistes")->Rows()[0][0]);
    }
    std::string text_;
};

// A source that does not answer in time stops the solve at its first stopped
// query, with the deadline's own message once, whether the price table is
// slow (the server's statement timeout and the cancel both say 57014) or
// locked by another session (psqlODBC waits on the lock in the prepare).
TEST_F(SlowSource, TheFirstQueryPastTheDeadlineStopsTheSolveWithOneMessage) {
    const std::string said =
        "The database did not answer within 1 seconds, the time a query may take: the query was stopped.";
    struct Case {
        const char* name;
        const char* manager;
        bool locked;
        int code;
        // The number of price queries allowed, as a difference between two readings of the
        // counter. For the twenty funds of Molts, 19 as the upper limit means that not all of them
        // were asked for.
        int64_t minPriceQueries, maxPriceQueries;
    } cases[] = {
        {"slow", "Lents", false, 1, 1, 1},
        // The readers ahead have a few more funds asked for when the first
        // one stops, and stop with it.
        {"slow, read ahead", "Molts", false, 1, 1, 19},
        // The database check's probe of the price table is the first to wait.
        {"locked", "Lents", true, 2, 0, 0},
    };
    // In the locked case the query never reaches lent(), so the count stays at 0, and the run ends
    // with code 2 because the check of the database fails before any solve.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds the lock for as long as the object lives. It is released right after the run,
        // before the counter is read and the next case begins.
        std::unique_ptr<merivo::test::PgServer::TableLock> lock;
        if (c.locked) {
            ASSERT_NO_THROW(lock = merivo::test::PgServer::Shared().LockTable(kDatabase, "historic_fons"));
        }
        const int64_t before = PriceQueries();
        SolveRun r =
            merivo::test::RunCommand(kSolve + " --query-timeout 1 --new --odbc '" + text_ + "' --manager " + c.manager +
                                     " --set tproblem=3 --set ldata=2024-02-09"
                                     " --set nreturns=10 --set lag=1 2>&1");
        lock.reset();
        EXPECT_EQ(r.code, c.code) << r.out;
        // Counts how often a text occurs in the merged output. "Once" is what is being tested, so
        // finding it is not enough.
        const auto count = [&r](const std::string& text) {
            size_t n = 0;
            for (size_t at = r.out.find(text); at != std::string::npos; at = r.out.find(text, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count(said), 1u) << "once, not once per fund:\n" << r.out;
        EXPECT_EQ(count("SQLSTATE"), 0u) << r.out;
        EXPECT_EQ(count("no existeix"), 0u) << "the table is there:\n" << r.out;
        // "No Solved!" contains "Solved!", so equal counts mean that no line reports success: one
        // failure gives 1 and 1, one success would give 1 and 0.
        EXPECT_EQ(count("Solved!"), count("No Solved!")) << r.out;
        const int64_t asked = PriceQueries() - before;
        EXPECT_GE(asked, c.minPriceQueries);
        EXPECT_LE(asked, c.maxPriceQueries);
    }
}

TEST(BatchSolver, ALagOfZeroIsAnErrorNotASolution) {
    // A document whose lag is 0 (the parameter page refuses it; a file need not).
    std::ifstream in(kDoc, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Loaded without binding to a database, as the document is only changed and written out again;
    // the program binds it later through --db.
    merivo::Definition d{merivo::Definition::NoBind{}};
    ASSERT_EQ(merivo::ReadPIMText(d, bytes), merivo::Answer::Yes);
    d.parameters.lag = 0;
    d.parameters.problem_type = merivo::kProblemMinRisk;
    fs::path doc = fs::temp_directory_path() / ("merivo-lag0-" + std::to_string(getpid()) + ".PIM");
    std::ofstream(doc, std::ios::binary) << merivo::FormatPIM(d);

    SolveRun json = Solve("--json --db " + kDb + " " + doc.string());
    // The division by zero must come out as a solve that failed, with the error in the JSON, and
    // not as a crash or a solution of nonsense numbers.
    EXPECT_EQ(json.code, 1);
    Json j = Json::Parse(json.out);
    EXPECT_FALSE(j["solved"].boolean());
    EXPECT_EQ(j["status"].str(), "No Solved!");
    EXPECT_EQ(j["info"].str(), "");
    ASSERT_EQ(j["errors"].size(), 1u);
    EXPECT_EQ(j["errors"][0].str(), "Error greu en Solver - Descripció: Division by zero - NumErr: 11");
    ASSERT_EQ(j["messages"].size(), 1u);
    EXPECT_EQ(j["messages"][0]["caption"].str(), "Error greu en Solver");

    SolveRun text = Solve("--db " + kDb + " " + doc.string());
    EXPECT_EQ(text.code, 1);
    EXPECT_EQ(text.out.find("trobada"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Division by zero"), std::string::npos) << text.out;
    fs::remove(doc);
}

// A database named relative to the folder merivo-solve runs in (the README's
// "--db build/bin/localmaster.db") is saved so that the document still finds
// it from any other folder, as one chosen in the desktop's file dialog is.
TEST(BatchSolver, ARelativeDatabaseIsSavedAsAPathThatStillFindsIt) {
    fs::path dir = fs::temp_directory_path() / ("merivo-rel-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "dades");
    fs::create_directories(dir / "documents");
    fs::copy_file(kDb, dir / "dades" / "fons.db");
    // Runs the program from a given folder, which is what decides where a relative path leads.
    // Standard error is merged in to explain a failure.
    auto solveIn = [](const fs::path& folder, const std::string& args) {
        std::string cmd = "cd '" + folder.string() + "' && " + kSolve + " " + args + " 2>&1";
        SolveRun r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        char buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
        const int st = pclose(p);
        r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
    };
    const std::string params = " --set tproblem=3 --set ldata=2017-12-29 --set nreturns=250 --set lag=1";
    const struct {
        const char* name;
        std::string args;
    } cases[] = {
        {"a new definition", "--new --db dades/fons.db --manager 2" + params},
        {"a document bound anew", "--db dades/fons.db" + params + " " + kDoc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path saved = dir / "documents" / "desat.PIM";
        // Removes the document saved by the case before, so the second run cannot succeed on an
        // old file.
        fs::remove(saved);
        SolveRun first = solveIn(dir, c.args + " --save " + saved.string());
        ASSERT_EQ(first.code, 0) << first.out;
        // Started from the root folder, where dades/fons.db does not lead to the copy. Success
        // shows that the document does not depend on the folder it was saved from.
        SolveRun again = solveIn("/", saved.string());
        EXPECT_EQ(again.code, 0) << again.out;
    }
    fs::remove_all(dir);
}

// The exact path in the JSON of the types that trace it, and as --path's table:
// the frontier's points lie on it, the tangency is at least the walk's answer.
TEST(BatchSolver, ThePathInJsonAndAsATable) {
    SolveRun r = Solve(OnSample("--json --set tproblem=4 --set npunts=20"));
    ASSERT_EQ(r.code, 0) << r.out;
    Json j = Json::Parse(r.out);
    const Json& path = j["path"];
    EXPECT_TRUE(path["declined"].isNull());
    const Json& turns = path["turns"];
    ASSERT_GE(turns.size(), 2u);
    // path, turns and fr are references into j and must not be used once j is assigned again. This
    // copy of the count stays valid for the table check near the end.
    const size_t nturns = turns.size();  // j is parsed again below
    const Json& fr = j["frontier"];
    // The path runs from the lowest risk to the highest return, so its ends must meet the
    // frontier's first and last points.
    EXPECT_NEAR(turns[0]["risc"].num(), fr[0]["risc"].num(), 1e-9);
    EXPECT_NEAR(turns[turns.size() - 1]["rend"].num(), fr[20]["rend"].num(), 1e-9);
    size_t named = 0;
    for (size_t k = 0; k < turns.size(); ++k) {
        ExpectFeasible(j, turns[k]["pessos"]);
        if (k > 0) {
            EXPECT_GT(turns[k]["rend"].num(), turns[k - 1]["rend"].num());
        }
        // Sums the events over the turning points; at least one must be named, or the field would
        // be empty throughout.
        named += turns[k]["events"].size();
    }
    EXPECT_GT(named, 0u);
    // Each frontier point between two turning points is their blend at its return.
    for (size_t i = 0; i < fr.size(); ++i) {
        const double R = fr[i]["rend"].num();
        // Finds the first turning point whose return is not below R. Starting at 1 and stopping at
        // the last index keeps both k - 1 and k valid, even at the ends.
        size_t k = 1;
        while (k + 1 < turns.size() && turns[k]["rend"].num() < R) ++k;
        const Json &a = turns[k - 1], &b = turns[k];
        // The share of the way from a to b. With returns 8 and 12 and R = 9 it is 0.25, so each
        // weight must be three quarters of a's and one quarter of b's.
        const double s = (R - a["rend"].num()) / (b["rend"].num() - a["rend"].num());
        for (size_t f = 0; f < 8; ++f) {
            const double w = a["pessos"][f].num() + s * (b["pessos"][f].num() - a["pessos"][f].num());
            EXPECT_NEAR(fr[i]["pessos"][f].num(), w, 1e-9) << i << " " << f;
        }
    }

    EXPECT_TRUE(path["complete"].boolean());

    // The fixed risk walks down only to its own segment: the top part of the
    // frontier's path, turn for turn, and the answer on it.
    const std::string fixedRisk = " --set tproblem=0 --set rvalue=" +
                                  std::to_string((turns[1]["risc"].num() + turns[nturns - 1]["risc"].num()) / 2);
    r = Solve(OnSample("--path" + fixedRisk));
    EXPECT_NE(r.out.find("\n(walked down to the fixed risk only)\n"), std::string::npos) << r.out;
    r = Solve(OnSample("--json" + fixedRisk));
    ASSERT_EQ(r.code, 0) << r.out;
    Json fixed = Json::Parse(r.out);
    const Json& part = fixed["path"]["turns"];
    EXPECT_FALSE(fixed["path"]["complete"].boolean());
    ASSERT_GE(part.size(), 2u);
    ASSERT_LT(part.size(), nturns);
    // Compares the two paths from the top downwards: the short one lacks the low end, so counting
    // from the front would pair different points.
    for (size_t k = 1; k <= part.size(); ++k)
        EXPECT_NEAR(part[part.size() - k]["rend"].num(), turns[nturns - k]["rend"].num(), 1e-9) << k;
    // The path stops once the fixed risk is enclosed, so the answer's return lies between the ends
    // of what was walked.
    EXPECT_LE(part[0]["rend"].num(), fixed["rend"].num());
    EXPECT_GE(part[part.size() - 1]["rend"].num(), fixed["rend"].num());

    r = Solve(OnSample("--json --set tproblem=5 --set npunts=20 --set tint=3"));
    ASSERT_EQ(r.code, 0) << r.out;
    j = Json::Parse(r.out);
    const Json& t = j["tangency"];
    ExpectFeasible(j, t["pessos"]);
    // The tangency has the highest excess return per unit of risk over the rate of 3. The frontier
    // walk tries a limited number of points and can at best equal it, but for rounding.
    EXPECT_GE(t["ratio"].num(), (j["rend"].num() - 3) / j["risc"].num() - 1e-12);
    EXPECT_NEAR(t["ratio"].num(), (t["rend"].num() - 3) / t["risc"].num(), 1e-12);

    r = Solve(OnSample("--path --set tproblem=1 --set rvalue=12"));
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "rend\trisc\tevents");
    // One line for the heading and one for each turning point. The count equals that of the type 4
    // path, so the fixed return walks the whole path.
    EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), nturns + 1);
    r = Solve(OnSample("--path --set tproblem=3"));
    EXPECT_EQ(r.out, "no path: the problem type traces none\n");
    // Types without a path have no path member.
    r = Solve(OnSample("--json --set tproblem=2"));
    EXPECT_FALSE(Json::Parse(r.out).has("path"));
}

namespace {

// Where the text holds a control character raw ("" when nowhere), but for
// those allowed, which lay it out: C0, DEL, C1, the bidi controls, the line
// and paragraph separators, or a byte that is not UTF-8.
std::string RawControl(const std::string& text, const std::string& allowed) {
    for (size_t pos = 0; pos < text.size();) {
        const size_t at = pos;
        const char32_t c = merivo::NextCodePoint(text, pos);
        // A byte of 0x80 or above that was consumed alone is not part of a valid UTF-8 character,
        // since those take at least two bytes.
        const bool stray = pos == at + 1 && static_cast<unsigned char>(text[at]) >= 0x80;
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
                             (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
        // The allowed list can excuse C0 characters only, such as tab and newline. DEL, C1 and the
        // bidi controls count wherever they stand.
        if (stray || (control && !(c < 0x20 && allowed.find(static_cast<char>(c)) != std::string::npos)))
            return "U+" + std::to_string(static_cast<unsigned>(c)) + " at " + std::to_string(at) + ": " +
                   text.substr(at > 40 ? at - 40 : 0, 80);
    }
    return "";
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
    std::vector<std::string> out;
    // Text after the last line end is kept as a line, but a closing line end adds no empty one:
    // "a\nb\n" gives two lines.
    for (size_t p = 0, e; p < text.size(); p = e + end.size()) {
        e = text.find(end, p);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(p, e - p));
    }
    return out;
}

size_t Tabs(const std::string& line) { return static_cast<size_t>(std::count(line.begin(), line.end(), '\t')); }

}  // namespace

// Fund and manager names from a real fund database that hold control
// characters: the plain report, the tab-separated tables, the path and the
// messages spell them out and keep their columns and lines; the JSON escapes
// them and gives every name back as it is.
TEST(BatchSolver, NamesWithControlCharactersNeitherReachTheTerminalNorBreakColumns) {
    // Each name holds a different kind of control: a tab, a newline, an escape sequence, a C1
    // control and a bidi override. The last one is plain and must come through unchanged.
    const struct {
        std::string name, shown;
    } funds[] = {
        {"A tab\there", "A tab\\there"},
        {"B line\nbreak", "B line\\nbreak"},
        {"C esc\x1B[31mred", "C esc\\x1b[31mred"},
        {"D csi\xC2\x9B"
         "2J",
         "D csi\\u009b2J"},
        {"E rlo\xE2\x80\xAE"
         "tfel",
         "E rlo\\u202etfel"},
        {"F plain", "F plain"},
    };
    const std::string manager = "Gest\tora\x1B]0;t\x07";
    std::vector<std::string> names;
    for (const auto& f : funds) names.push_back(f.name);
    merivo::db::FundData data =
        merivo::test::RandomWalkFundData({{manager, names}}, merivo::Date::FromYmd(2020, 1, 1), 300);
    // A jump of half its price: the daily variation message lists the fund.
    for (size_t i = 200; i < data.funds[2].prices.size(); ++i) data.funds[2].prices[i].value *= 1.5;
    merivo::test::TempFundDb fdb(data);
    const std::string base = "--new --db " + fdb.path() + " --set tproblem=3 --set nreturns=250 --set lag=1" +
                             " --set ldata=" + data.funds[0].prices.back().date.Iso();

    SolveRun report = Solve(base);
    ASSERT_EQ(report.code, 0) << report.out;
    EXPECT_EQ(RawControl(report.out, "\t\n"), "");
    EXPECT_NE(report.out.find("\nGestora: Gest\\tora\\x1b]0;t\\x07\n"), std::string::npos) << report.out;
    // The weights grid: each fund on one line of four cells, as its heading.
    const std::vector<std::string> lines = Lines(report.out, "\n");
    // Finds the weights grid by its heading, which begins with two known cells and has a further
    // weight column after them.
    const auto heading = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Fons\tPes m", 0) == 0 && l.find("\tPes", 6) != std::string::npos;
    });
    ASSERT_NE(heading, lines.end()) << report.out;
    EXPECT_EQ(Tabs(*heading), 3u);
    // Makes sure there are enough lines below the heading before the loop indexes past it.
    ASSERT_GT(static_cast<size_t>(lines.end() - heading), std::size(funds));
    for (size_t i = 0; i < std::size(funds); ++i) {
        SCOPED_TRACE(funds[i].shown);
        const std::string& row = heading[static_cast<std::ptrdiff_t>(i + 1)];
        EXPECT_EQ(row.substr(0, row.find('\t')), funds[i].shown);
        EXPECT_EQ(Tabs(row), 3u);
    }

    SolveRun tables = Solve(base + " --table solution --table prices");
    ASSERT_EQ(tables.code, 0);
    EXPECT_EQ(RawControl(tables.out, "\t\r\n"), "");
    const std::vector<std::string> rows = Lines(tables.out, "\r\n");
    ASSERT_EQ(rows.front(), "fons\tpes (%)");
    for (size_t i = 0; i < std::size(funds); ++i) {
        const std::string& row = rows[i + 1];
        EXPECT_EQ(row.substr(0, row.find('\t')), funds[i].shown);
        EXPECT_EQ(Tabs(row), 1u) << row;
    }
    // The prices: a column per fund, headed by its name, on every line.
    const size_t prices = std::size(funds) + 1;
    ASSERT_GT(rows.size(), prices);
    for (size_t i = 0; i < std::size(funds); ++i)
        EXPECT_NE(rows[prices].find("\t" + funds[i].shown), std::string::npos) << rows[prices];
    // A raw tab in a fund's name would give the heading more tabs than the lines of numbers below
    // it.
    for (size_t r = prices; r < rows.size(); ++r) EXPECT_EQ(Tabs(rows[r]), Tabs(rows[prices])) << rows[r];

    SolveRun path = Solve(base + " --set tproblem=4 --set npunts=5 --path");
    ASSERT_EQ(path.code, 0);
    EXPECT_EQ(RawControl(path.out, "\t\n"), "");
    for (const std::string& l : Lines(path.out, "\n")) EXPECT_EQ(Tabs(l), 2u) << l;

    // The messages on standard error: laid out by their own tabs and line breaks.
    SolveRun messages = merivo::test::RunCommand(kSolve + " " + base + " --table solution 2>&1 >/dev/null");
    EXPECT_EQ(RawControl(messages.out, "\t\n"), "");
    EXPECT_NE(messages.out.find(" - C esc\\x1b[31mred\n"), std::string::npos) << messages.out;

    SolveRun json = Solve(base + " --json");
    ASSERT_EQ(json.code, 0);
    EXPECT_EQ(RawControl(json.out, "\n"), "");
    const Json j = Json::Parse(json.out);
    // The JSON carries no raw control character, yet the parsed names equal the originals byte for
    // byte: escaping, unlike spelling out, can be undone.
    EXPECT_EQ(j["gestora"].str(), manager);
    ASSERT_EQ(j["funds"].size(), std::size(funds));
    for (size_t i = 0; i < std::size(funds); ++i) EXPECT_EQ(j["funds"][i]["nom"].str(), funds[i].name);

    // The error list, one line each, names the fund of a negative price.
    merivo::test::ExecSql(fdb.path(), "UPDATE historic_fons SET valor = -1 WHERE fons = 3 AND data = '" +
                                          data.funds[2].prices[250].date.Iso() + "'");
    SolveRun errors = Solve(base);
    EXPECT_EQ(errors.code, 1);
    EXPECT_EQ(RawControl(errors.out, "\n"), "");
    EXPECT_NE(errors.out.find("C esc\\x1b[31mred conté un preu negatiu"), std::string::npos) << errors.out;
}

// Values after "=" and a document named like an option after "--" give the
// very answer of the usual command line.
TEST(BatchSolver, TakesValuesAfterAnEqualsSignAndADocumentAfterTwoDashes) {
    merivo::test::TempDir dir;
    fs::copy_file(kDoc, dir.File("-x.PIM"));
    const SolveRun usual = Solve(OnSample("--json --set tproblem=3"));
    ASSERT_EQ(usual.code, 0) << usual.out;
    // Changes into the folder so that the document can be given as the bare name -x.PIM. In
    // "--set=lag=5" only the first equals sign separates the option from its value.
    const SolveRun r = merivo::test::RunCommand("cd " + dir.path() + " && " + kSolve + " --db=" + kDb +
                                                " --set=lag=5 --json --set=tproblem=3 -- -x.PIM 2>/dev/null");
    EXPECT_EQ(r.code, 0);
    // Compares the complete output, so both forms of the command line must lead to the same
    // parameters, database and document.
    EXPECT_EQ(r.out, usual.out);
}

// What other users see of a running merivo-solve (its /proc command line):
// the connection text's password wiped, in either form of the option.
TEST(BatchSolver, TheCommandLineShowsNoPasswordInEitherForm) {
    merivo::test::OdbcEnv& env = merivo::test::OdbcEnv::Shared();
    env.AddUserDataSource("MerivoMostra", merivo::test::OdbcEnv::kSqliteDriver, {{"Database", kDb}});
    merivo::test::TempDir dir;
    const std::string text = "ODBC;DSN=MerivoMostra;UID=u;PWD=Zq7procline;";
    const std::vector<std::vector<std::string>> forms = {{"--odbc", text}, {"--odbc=" + text}};
    for (const std::vector<std::string>& form : forms) {
        // Cut to 7 characters because the second form carries the whole connection text, and a
        // failure's trace should not print it.
        SCOPED_TRACE(form[0].substr(0, 7));
        // Its standard output a full pipe: it waits, alive, at its first write.
        int out[2];
        // Non-blocking, so that filling the pipe ends with a failed write once it is full, and not
        // with the test itself waiting for ever. The child makes its end blocking again before it
        // starts the program.
        ASSERT_EQ(::pipe2(out, O_NONBLOCK), 0);
        ::fcntl(out[1], F_SETPIPE_SZ, 4096);
        const std::string fill(4096, 'x');
        while (::write(out[1], fill.data(), fill.size()) > 0) {}
        std::vector<std::string> argv = {kSolve, "--new"};
        argv.insert(argv.end(), form.begin(), form.end());
        for (const char* a : {"--manager", "2", "--set", "tproblem=3", "--table", "solution"}) argv.push_back(a);
        std::vector<char*> args;
        // These pointers refer to the strings in argv, which must neither change nor go away until
        // the program has been started.
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::string config = "XDG_CONFIG_HOME=" + dir.File("cfg");
        // Placed ahead of the inherited variables, so a lookup that takes the first match finds
        // this folder even if the variable is already set.
        std::vector<char*> envp = {config.data()};
        for (char** e = environ; *e; ++e) envp.push_back(*e);
        envp.push_back(nullptr);
        // The argument and environment arrays are built before the fork, so the child has nothing
        // to allocate and makes only a few system calls before it turns into the program.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::fcntl(out[1], F_SETFL, 0);
            ::dup2(out[1], 1);
            ::dup2(::open("/dev/null", O_WRONLY), 2);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // Read until the password is gone; a deadline only bounds a failure.
        const std::string proc = "/proc/" + std::to_string(pid) + "/cmdline";
        std::string seen;
        bool ended = false, wiped = false;
        // At 10 ms a try this waits about a minute at most. It also stops as soon as the child has
        // ended.
        for (int tries = 0; tries < 6000 && !wiped && !ended; ++tries) {
            int status = 0;
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            seen = merivo::test::ReadFileBytes(proc);
            // The password's absence alone proves nothing: before the exec the file shows the test
            // program's command line, and for an ended process it is empty. The word "solution",
            // the last argument, shows that the program's own arguments are being read.
            wiped =
                !ended && seen.find("solution") != std::string::npos && seen.find("Zq7procline") == std::string::npos;
            if (!wiped && !ended) ::usleep(10'000);
        }
        EXPECT_FALSE(ended) << "it ended before it was read";
        EXPECT_TRUE(wiped) << seen;
        // A child that has ended was already collected by waitpid above, and its number may since
        // belong to another process, so it is not signalled.
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(out[0]);
    }
}

// Five funds by random walks, the fourth a copy of the third within a part in
// a billion: with few returns the covariance is all but singular.
merivo::db::FundData NearDuplicateFunds() {
    merivo::db::FundData data = merivo::test::RandomWalkFundData({{"Gestora", merivo::test::NumberedNames("Fons ", 5)}},
                                                                 merivo::Date::FromYmd(2021, 1, 1), 300, 11);
    auto& copy = data.funds[3].prices;
    copy = data.funds[2].prices;
    // The factor runs from 1 to 1 + 6e-9 and changes from day to day, so the two funds' returns
    // differ by a trace and the matrix is not exactly singular.
    for (size_t i = 0; i < copy.size(); ++i) copy[i].value *= 1 + 1e-9 * static_cast<double>(i % 7);
    return data;
}

TEST(BatchSolver, TooFewReturnsOrANearlySingularCovarianceAreSaidWithTheResult) {
    const merivo::db::FundData data = NearDuplicateFunds();
    merivo::test::TempFundDb fdb(data);
    const std::string base = "--new --db " + fdb.path() +
                             " --set tproblem=3 --set lag=1 --set ldata=" + data.funds[0].prices.back().date.Iso();
    const std::string fewReturns = merivo::LoadResString(merivo::sid::kWarnFewReturns);
    const std::string illConditioned = merivo::LoadResString(merivo::sid::kWarnIllConditioned);
    const struct Case {
        const char* name;
        std::string args;
        // Compared as a beginning of the warning. For the ill-conditioned case the text is cut
        // before its %1, as the number put there is not known in advance.
        std::string warning;  // "" for none
    } cases[] = {
        {"fewer returns than funds", "--set nreturns=3", merivo::FillIn(fewReturns, {"3", "5"})},
        {"as many returns as funds", "--set nreturns=5", merivo::FillIn(fewReturns, {"5", "5"})},
        {"one more, a fund nearly twice", "--set nreturns=6", illConditioned.substr(0, illConditioned.find("%1"))},
        {"well conditioned", "--set nreturns=250 --funds 1,2,3,5", ""},
        {"a shrinkage estimator is not singular", "--set nreturns=3 --set estimator=oas", ""},
    };
    // With 5 funds, 3 or 5 returns are too few and the warning names both counts. With 6 the count
    // is enough, but the twin funds still spoil the matrix. The fourth case leaves out fund 4, the
    // near copy, and the last shows that shrinkage removes the need for a warning even with 3
    // returns.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The solve runs all the same, and says so.
        SolveRun r = Solve(base + " --json " + c.args);
        ASSERT_EQ(r.code, 0) << r.out;
        Json j = Json::Parse(r.out);
        const Json& w = j["warnings"];
        if (c.warning.empty()) {
            EXPECT_EQ(j["status"].str(), "Solved!");
            EXPECT_EQ(w.size(), 0u) << r.out;
            // A limit on the other side of the warning: where none is given, the condition number
            // must be moderate too.
            EXPECT_LT(j["condition"].num(), 1e10);
            continue;
        }
        ASSERT_EQ(w.size(), 1u) << r.out;
        EXPECT_EQ(w[0].str().substr(0, c.warning.size()), c.warning);
        // The status line says it after "Solved!".
        EXPECT_EQ(j["status"].str(), "Solved! " + w[0].str());
        // The text output carries the same line.
        SolveRun text = Solve(base + " " + c.args);
        ASSERT_EQ(text.code, 0) << text.out;
        EXPECT_NE(text.out.find(w[0].str() + "\n"), std::string::npos) << text.out;
    }
}

TEST(BatchSolver, AnEstimatorIsChosenAndItsIntensityShown) {
    struct Case {
        const char* estimator;
        bool shrinks;
    };
    for (const Case c :
         {Case{"sample", false}, Case{"lw-identity", true}, Case{"lw-constant-correlation", true}, Case{"oas", true}}) {
        SCOPED_TRACE(c.estimator);
        SolveRun r = Solve(OnSample(std::string("--json --set tproblem=3 --set estimator=") + c.estimator));
        ASSERT_EQ(r.code, 0) << r.out;
        Json j = Json::Parse(r.out);
        EXPECT_EQ(j["estimator"].str(), c.estimator);
        if (c.shrinks) {
            // The intensity is a share, above 0 when the estimator shrinks at all and 1 when the
            // sample matrix is replaced altogether.
            EXPECT_GT(j["shrinkage"].num(), 0);
            EXPECT_LE(j["shrinkage"].num(), 1);
        } else {
            EXPECT_EQ(j["shrinkage"].num(), 0);
        }
        // The report names the estimator and its intensity, the sample's as before.
        SolveRun text = Solve(OnSample(std::string("--set tproblem=3 --set estimator=") + c.estimator));
        ASSERT_EQ(text.code, 0);
        // The line on the estimator must be there exactly when it shrinks; for the plain sample
        // covariance the report does not mention it.
        EXPECT_EQ(text.out.find("Estimador de la covari") != std::string::npos, c.shrinks) << text.out;
    }
    SolveRun bad = Solve(OnSample("--json --set estimator=ledoit"));
    EXPECT_NE(bad.code, 0);
    // An unknown estimator is refused before a solve, so no JSON answer is printed, not even one
    // saying that it failed.
    EXPECT_EQ(bad.out.find("\"solved\""), std::string::npos);
}

TEST(BatchSolver, TheSolutionsRiskSharesAndHoldingStatistics) {
    for (const char* extra : {"--set tproblem=3", "--set tproblem=5 --set npunts=20 --set tint=3"}) {
        SCOPED_TRACE(extra);
        SolveRun r = Solve(OnSample(std::string("--json ") + extra));
        ASSERT_EQ(r.code, 0) << r.out;
        Json j = Json::Parse(r.out);
        const Json& h = j["holdings"];
        ASSERT_EQ(h["risk_shares"].size(), 8u);
        // The shares are parts of the total risk, so they add up to 1 whatever the weights.
        EXPECT_NEAR(Sum(h["risk_shares"]), 1, 1e-12);
        double squares = 0;
        for (size_t i = 0; i < 8; ++i) {
            const double w = j["funds"][i]["pes"].num();
            squares += w * w;
            // No weight, no share of the risk.
            if (w == 0) {
                EXPECT_EQ(h["risk_shares"][i].num(), 0);
            }
        }
        // The inverse of the sum of squared weights: two funds at 0.5 each give 1 / 0.5 = 2, and a
        // single fund at 1 gives 1.
        EXPECT_NEAR(h["effective_holdings"].num(), 1 / squares, 1e-12);
        EXPECT_GE(h["diversification_ratio"].num(), 1);
        // The excess over a rate has a meaning only where a rate is given, here the 3 of type 5.
        // For type 3 the field must be null and not a number worked out with some default rate.
        if (j["tproblem"].num() == 5) {
            EXPECT_NEAR(h["excess_return_per_risk"].num(), (j["rend"].num() - 3) / j["risc"].num(), 1e-12);
        } else {
            EXPECT_TRUE(h["excess_return_per_risk"].isNull());
        }
    }
}
