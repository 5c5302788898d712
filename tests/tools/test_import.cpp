// merivo-import: its reader's refusals (each naming file, line and column),
// the happy path, the program itself (exit codes, nothing written on bad
// input) and the bundled sample database it builds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "db/engine.h"
#include "model/fund_query.h"
#include "db/funddb_import.h"
#include "support/funddb_fixture.h"

namespace merivo {
namespace {

using Files = std::map<std::string, std::string>;
using namespace std::string_literals;

// Exercises the importer at three levels: the manifest reader called directly, the merivo-import
// program run through a shell, and the database the build makes from the bundled data. The reader
// and program tests mostly start from the input set of GoodFiles, replace some of its files, write
// them to a temporary folder and read the manifest there. The reader reports a refusal as an
// ImportFailed holding a list of faults and returns good input as fund data; the program is judged
// by its exit code, its merged output and what it leaves on disk. The last test compares stored
// prices with the CSV column of the same name.
struct ProgramRun {
    // The exit status, or -1 when the shell could not be started or did not exit normally; -1
    // matches none of the codes the tests expect.
    int code;
    std::string output;
};

// A good input set; each bad case replaces one file.
Files GoodFiles() {
    // Read as it stands, this set gives 2 managers, 3 funds and 2 currencies. B has no price on
    // 2024-01-03 and belongs to both managers; D is skipped, so its "x" is no fault. Several tests
    // count on these numbers, so a change here reaches far beyond the refusal table.
    return {
        {"m.txt",
         "# test manifest\n"
         "common USD\n"
         "rates EUR r.csv\n"
         "prices p.csv USD\n"
         "manager \"Alfa Gestió\" A B\n"
         "manager Beta B C\n"
         "currency EUR C\n"
         "skip D\n"},
        {"p.csv",
         "date,A,B,C,D\n"
         "2024-01-02,10,20,30,x\n"
         "2024-01-03,11,,31,\n"
         "2024-01-04,12,22,32,\n"},
        {"r.csv",
         "date,rate\n"
         "2024-01-02,1.1\n"
         "2024-01-03,1.2\n"
         "2024-01-04,1.3\n"},
    };
}

// Writing twice into one folder replaces the files of the same name and leaves the others, which
// is how a test turns a good input set into a bad one around an existing database.
void Write(const test::TempDir& dir, const Files& files) {
    for (const auto& [name, text] : files) test::WriteFileBytes(dir.File(name), text);
}

// Each case swaps a single file of the good set, so the first fault reported must come from that
// swap. Faults in a CSV file give the field's number as the column, while faults in the manifest
// give the character's position in its line.
TEST(ImportReader, RefusesBadInputNamingFileLineAndColumn) {
    struct Case {
        const char* what;
        std::string file, text;  // the replaced file
        // Not always the replaced file: a manifest that names an absent q.csv is reported against
        // q.csv.
        std::string faultFile;
        // Both count from 1. The pair 0, 0 marks a fault of the file as a whole, such as an empty
        // price file or a manifest without a common currency.
        int line, column;
        std::string message;  // a part of the fault's message
    };
    // Two columns worked out: in "prices p.csv GBP" the code starts at character 14, after 7
    // characters for "prices " and 6 for "p.csv ". In the short line "2024-01-02,10,20" the fault
    // is at field 4, the first one lacking. Texts holding a NUL need the s suffix, as a plain
    // literal would end at the NUL when made into a string. The name with \xE8 is split into two
    // literals because the "d" after it would be read as a further hex digit.
    const Case cases[] = {
        {"malformed date", "p.csv", "date,A,B,C,D\n2024-01-02,10,20,30,\n2024-1-03,11,21,31,\n", "p.csv", 3, 1,
         "malformed date \"2024-1-03\" (expected YYYY-MM-DD)"},
        {"impossible date", "p.csv", "date,A,B,C,D\n2024-02-30,10,20,30,\n", "p.csv", 2, 1, "malformed date"},
        {"price not a number", "p.csv", "date,A,B,C,D\n2024-01-02,10,abc,30,\n", "p.csv", 2, 3,
         "the price \"abc\" of fund B is not a number."},
        {"decimal comma", "p.csv", "date,A,B,C,D\n2024-01-02,10,\"20,5\",30,\n", "p.csv", 2, 3, "is not a number"},
        {"nan price", "p.csv", "date,A,B,C,D\n2024-01-02,nan,20,30,\n", "p.csv", 2, 2, "is not a number"},
        {"zero price", "p.csv", "date,A,B,C,D\n2024-01-02,10,20,0,\n", "p.csv", 2, 4,
         "the price 0 of fund C is not positive"},
        {"negative price", "p.csv", "date,A,B,C,D\n2024-01-02,-2.5,20,30,\n", "p.csv", 2, 2, "is not positive"},
        {"duplicate date", "p.csv", "date,A,B,C,D\n2024-01-02,10,20,30,\n2024-01-03,1,2,3,\n2024-01-02,1,2,3,\n",
         "p.csv", 4, 1, "duplicate date 2024-01-02 (first on line 2)"},
        {"short line", "p.csv", "date,A,B,C,D\n2024-01-02,10,20\n", "p.csv", 2, 4,
         "the line has 3 fields; the header has 5"},
        {"no header", "p.csv", "2024-01-02,10,20,30,\n", "p.csv", 1, 1, "the first line must be the header"},
        {"empty fund name", "p.csv", "date,A,,C,D\n", "p.csv", 1, 3, "the fund name in the header is empty"},
        {"twice in header", "p.csv", "date,A,B,A,C,D\n", "p.csv", 1, 4, "\"A\" appears twice"},
        {"open quote", "p.csv", "date,A,B,C,D\n2024-01-02,\"10,20,30,\n", "p.csv", 2, 2, "quoted field"},
        {"empty price file", "p.csv", "\n\n", "p.csv", 0, 0, "the file is empty"},
        {"bad rate", "r.csv", "date,rate\n2024-01-02,1.1\n2024-01-03,x\n", "r.csv", 3, 2,
         "the rate \"x\" is not a number"},
        {"zero rate", "r.csv", "date,rate\n2024-01-02,0\n", "r.csv", 2, 2, "the rate 0 is not positive"},
        {"missing rate", "r.csv", "date,rate\n2024-01-02,\n", "r.csv", 2, 2, "the rate is missing"},
        {"rate date", "r.csv", "date,rate\n02/01/2024,1.1\n", "r.csv", 2, 1, "malformed date \"02/01/2024\""},
        {"rate duplicate date", "r.csv", "date,rate\n2024-01-02,1.1\n2024-01-02,1.2\n", "r.csv", 3, 1,
         "duplicate date"},
        {"rate file width", "r.csv", "date,rate,extra\n", "r.csv", 1, 3, "two columns"},
        {"unknown file currency", "m.txt", "common USD\nprices p.csv GBP\nmanager X\n", "m.txt", 2, 14,
         "unknown currency \"GBP\""},
        {"unknown override currency", "m.txt", "common USD\nprices p.csv USD\nmanager X\ncurrency CHF C\n", "m.txt", 4,
         10, "unknown currency \"CHF\""},
        {"no such column", "m.txt", "common USD\nprices p.csv USD\nmanager X A B C D Q\n", "m.txt", 3, 19,
         "no column \"Q\" in p.csv"},
        {"column without manager", "m.txt", "common USD\nprices p.csv USD\nmanager X A B C\n", "m.txt", 2, 8,
         "the column \"D\" of p.csv has no manager"},
        {"skipped and managed", "m.txt", "common USD\nprices p.csv USD\nskip D\nmanager X A B C D\n", "m.txt", 4, 17,
         "also on a skip line"},
        {"missing price file", "m.txt", "common USD\nprices q.csv USD\nmanager X\n", "q.csv", 0, 0,
         "the file cannot be found"},
        {"unknown directive", "m.txt", "common USD\n  fund p.csv\n", "m.txt", 2, 3, "unknown directive \"fund\""},
        {"open quote in manifest", "m.txt", "common USD\nprices p.csv USD\nmanager \"Alfa A B\n", "m.txt", 3, 9,
         "not closed"},
        {"manager before prices", "m.txt", "common USD\nmanager X\n", "m.txt", 2, 1, "must follow the prices line"},
        {"rates of the common currency", "m.txt", "common USD\nrates USD r.csv\nprices p.csv USD\nmanager X\n", "m.txt",
         2, 7, "is the common currency"},
        {"two common currencies", "m.txt", "common USD\ncommon EUR\n", "m.txt", 2, 1, "already given on line 1"},
        {"no common currency", "m.txt", "prices p.csv USD\nmanager X\n", "m.txt", 0, 0, "no common currency"},
        {"bad currency code", "m.txt", "common U$D\n", "m.txt", 1, 8, "is not a currency code"},
        {"too many words", "m.txt", "common USD EUR\n", "m.txt", 1, 12, "expected common CUR"},
        {"NUL in the manifest", "m.txt", "common USD\nprices p.csv USD\nmanager \"Al\0fa\"\n"s, "m.txt", 3, 12,
         "the line holds a NUL character."},
        {"manager name not UTF-8", "m.txt", "common USD\nprices p.csv USD\nmanager \"Gesti\xF3\"\n", "m.txt", 3, 15,
         "the line is not UTF-8 text (byte 0xF3; save the file as UTF-8)."},
        {"fund name not UTF-8", "p.csv",
         "date,A,B,Cr\xE8"
         "dit,D\n",
         "p.csv", 1, 4, "the fund name is not UTF-8 text (byte 0xE8; save the file as UTF-8)."},
        {"NUL in a fund name", "p.csv", "date,A,B\0,C,D\n"s, "p.csv", 1, 3, "the fund name holds a NUL character."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        Files files = GoodFiles();
        // Assigning through the map replaces the good text under the same name, so the manifest
        // still finds its other inputs.
        files[c.file] = c.text;
        Write(dir, files);
        try {
            db::ReadImportManifest(dir.File("m.txt"));
            // Reached when the reader did not throw. This records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const db::ImportFailed& e) {
            // Stops the test before front() is called on an empty list, which would be undefined
            // behaviour.
            ASSERT_FALSE(e.Faults().empty());
            // Later faults are not judged: one bad file may well cause several, and the table pins
            // down the first alone.
            const auto& f = e.Faults().front();
            EXPECT_EQ(f.file, c.faultFile);
            EXPECT_EQ(f.line, c.line);
            EXPECT_EQ(f.column, c.column);
            EXPECT_NE(f.message.find(c.message), std::string::npos) << f.Text();
        }
    }
}

TEST(ImportReader, CollectsSeveralFaultsAndStopsAtTheLimit) {
    test::TempDir dir;
    Files files = GoodFiles();
    std::string p = "date,A,B,C,D\n";
    // Forty bad lines with forty different dates, 2024-02-01 to 2024-03-11, so that no duplicate
    // date adds a fault of its own. Fund A's price is bad on each; B and C are good and D is
    // skipped.
    for (int i = 0; i < 40; ++i) p += (Date::FromYmd(2024, 2, 1) + i).Iso() + ",x,1,1,\n";
    files["p.csv"] = p;
    Write(dir, files);
    try {
        db::ReadImportManifest(dir.File("m.txt"));
        FAIL() << "accepted";
    } catch (const db::ImportFailed& e) {
        // Holds as long as the limit is no greater than the 40 faults on offer. Raising
        // kMaxImportFaults above that needs more lines here.
        EXPECT_EQ(e.Faults().size(), db::kMaxImportFaults);
        EXPECT_EQ(e.Faults()[0].Text(), "p.csv, line 2, column 2: the price \"x\" of fund A is not a number.");
        // The second fault is on the next line, so reading went on after the first instead of
        // stopping there.
        EXPECT_EQ(e.Faults()[1].line, 3);
    }
}

TEST(ImportReader, ReadsManagersCurrenciesAndPrices) {
    test::TempDir dir;
    Files files = GoodFiles();
    // Out-of-order lines, a blank line, CRLF ends, a byte-order mark and a quoted header.
    files["p.csv"] =
        "\xEF\xBB\xBF"
        "date,A,\"B, Inc.\",C,D\r\n"
        "2024-01-04,12,22,32,\r\n"
        "\r\n"
        "2024-01-02, 10 ,20,30,x\r\n"
        "2024-01-03,11,,31,\r\n";
    // Manager and skip lines apply to the prices line before them. Beta appears under both price
    // files and must stay one manager, with B, C and E. The last two manager lines name no column
    // and so take the file's only one, E. Inside quotes a doubled quote stands for one, giving the
    // name Gamma "G".
    files["m.txt"] =
        "common USD\n"
        "rates EUR r.csv   # comment\n"
        "prices p.csv USD\n"
        "manager \"Alfa Gestió\" A \"B, Inc.\"\n"
        "manager Beta \"B, Inc.\" C\n"
        "currency EUR C\n"
        "skip D\n"
        "prices e.csv EUR\n"
        "manager Beta\n"
        "manager \"Gamma \"\"G\"\"\"\n";
    // The date 2024-01-05 is in neither p.csv nor r.csv. It gives the common currency a fourth
    // date, and E's price is kept although EUR has no rate that day.
    files["e.csv"] = "date,E\n2024-01-05,7.5\n";
    Write(dir, files);
    const db::FundData d = db::ReadImportManifest(dir.File("m.txt"));

    ASSERT_EQ(d.managers.size(), 3u);
    EXPECT_EQ(d.managers[0].name, "Alfa Gestió");
    EXPECT_EQ(d.managers[1].name, "Beta");
    EXPECT_EQ(d.managers[2].name, "Gamma \"G\"");
    // Four funds from five columns: the skipped D takes no number, so E is fund 4 right after C.
    ASSERT_EQ(d.funds.size(), 4u);
    struct Want {
        int32_t id;
        std::string name, currency;
        std::vector<int32_t> managers;
        size_t prices;
    } want[] = {
        {1, "A", "USD", {1}, 3}, {2, "B, Inc.", "USD", {1, 2}, 2}, {3, "C", "EUR", {2}, 3}, {4, "E", "EUR", {2, 3}, 1}};
    // The expected manager numbers count from 1 in order of first mention: Alfa Gestió 1, Beta 2,
    // Gamma 3. B has two prices, its cell on 2024-01-03 being empty. The currency line moves C to
    // EUR although its file is in USD.
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(d.funds[i].id, want[i].id);
        EXPECT_EQ(d.funds[i].name, want[i].name);
        EXPECT_EQ(d.funds[i].currency, want[i].currency);
        EXPECT_EQ(d.funds[i].managers, want[i].managers);
        EXPECT_EQ(d.funds[i].prices.size(), want[i].prices);
    }
    // Sorted by date whatever the file's order.
    ASSERT_EQ(d.funds[0].prices.size(), 3u);
    EXPECT_EQ(d.funds[0].prices[0].date, Date::FromYmd(2024, 1, 2));
    // The cell was " 10 ", so this also shows that spaces around a number are dropped.
    EXPECT_EQ(d.funds[0].prices[0].value, 10.0);
    EXPECT_EQ(d.funds[0].prices[2].value, 12.0);

    // The common currency first, at 1 on every date any fund has a price.
    ASSERT_EQ(d.currencies.size(), 2u);
    EXPECT_EQ(d.currencies[0].id, "USD");
    // The dates are the 2nd to the 5th of January: three from p.csv and the last from e.csv.
    ASSERT_EQ(d.currencies[0].rates.size(), 4u);
    EXPECT_EQ(d.currencies[0].rates.back().date, Date::FromYmd(2024, 1, 5));
    for (const auto& q : d.currencies[0].rates) EXPECT_EQ(q.value, 1.0);
    EXPECT_EQ(d.currencies[1].id, "EUR");
    EXPECT_EQ(d.currencies[1].rates.size(), 3u);
}

// Reads the good set three times, its line ends rewritten each time, and holds the CR LF and CR
// readings against the LF one. A bare CR matters most: a reader splitting at LF alone would see
// the whole file as one line.
TEST(ImportReader, LinesMayEndInLfCrLfOrCr) {
    const auto read = [](const std::string& end) {
        test::TempDir dir;
        Files files = GoodFiles();
        for (auto& [name, text] : files) {
            std::string t;
            // The one-character string gives both branches of the conditional the same type, so
            // each newline becomes the chosen line end and other characters pass through.
            for (char c : text) t += c == '\n' ? end : std::string(1, c);
            text = t;
        }
        Write(dir, files);
        return db::ReadImportManifest(dir.File("m.txt"));
    };
    const db::FundData lf = read("\n");
    // Anchors the comparison: without it, readings that were all empty would agree with each
    // other.
    ASSERT_EQ(lf.funds.size(), 3u);
    for (const char* end : {"\r\n", "\r"}) {
        // The second character of "\r" is the terminating NUL, which tells the two line ends
        // apart.
        SCOPED_TRACE(end[1] ? "CR LF" : "CR");
        const db::FundData other = read(end);
        ASSERT_EQ(other.funds.size(), lf.funds.size());
        for (size_t i = 0; i < lf.funds.size(); ++i) {
            EXPECT_EQ(other.funds[i].name, lf.funds[i].name);
            EXPECT_EQ(other.funds[i].prices.size(), lf.funds[i].prices.size());
        }
        EXPECT_EQ(other.managers.size(), lf.managers.size());
        ASSERT_EQ(other.currencies.size(), lf.currencies.size());
        EXPECT_EQ(other.currencies[1].rates.size(), lf.currencies[1].rates.size());
    }
}

TEST(ImportReader, PricesOnDaysWithoutARateAreImportedWithOneWarningPerFund) {
    test::TempDir dir;
    Files files = GoodFiles();
    files["r.csv"] = "date,rate\n2024-01-02,1.1\n";  // fund C (EUR) is priced on the 3rd and 4th too
    Write(dir, files);
    const db::ImportRead r = db::ReadImport(dir.File("m.txt"));
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].Text(),
              "p.csv, line 3, column 4: warning: fund \"C\" has 2 prices on days without a rate of EUR, the first on "
              "2024-01-03; they are imported, but no solve can use them.");
    EXPECT_EQ(r.data.funds[2].prices.size(), 3u);
    // The manifest comes first, then p.csv and r.csv, although the manifest names r.csv before
    // p.csv.
    EXPECT_EQ(r.files, (std::vector<std::string>{dir.File("m.txt"), dir.File("p.csv"), dir.File("r.csv")}));
    EXPECT_TRUE(db::ReadImport(MERIVO_SOURCE_DIR "/data/sample.txt").warnings.empty());
}

// ---- the program ----

ProgramRun Program(const std::string& args) {
    // The text goes through the shell, so a caller must quote arguments that need it. Standard
    // error is merged in because faults and warnings are checked in the same text as the normal
    // output.
    const std::string cmd = std::string(MERIVO_BIN_DIR) + "/merivo-import " + args + " 2>&1";
    ProgramRun r{-1, ""};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // pclose waits for the command to end. Calling it after reading to the end keeps the command
    // from being cut off while it still has output to write.
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(ImportProgram, WarnsAboutPricesNoSolveCanUse) {
    test::TempDir dir;
    Files files = GoodFiles();
    files["r.csv"] = "date,rate\n2024-01-02,1.1\n";
    Write(dir, files);
    ProgramRun r = Program("-o " + dir.File("out.db") + " " + dir.File("m.txt"));
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("p.csv, line 3, column 4: warning: fund \"C\" has 2 prices"), std::string::npos)
        << r.output;
    EXPECT_TRUE(std::filesystem::exists(dir.File("out.db")));
}

// Follows one output file through a sequence whose order matters: the first run creates it, the
// next ones must leave its bytes alone. The exit codes seen here are 0 for success, 1 for refused
// input, 2 for a refused command line or output, and 3 for a database that cannot be listed.
TEST(ImportProgram, WritesListsAndRefusesWithoutTouchingTheOutput) {
    test::TempDir dir;
    Write(dir, GoodFiles());
    const std::string out = dir.File("out.db");

    ProgramRun ok = Program("-o " + out + " " + dir.File("m.txt"));
    ASSERT_EQ(ok.code, 0) << ok.output;
    EXPECT_NE(ok.output.find("2 managers, 3 funds, 2 currencies"), std::string::npos) << ok.output;
    ProgramRun list = Program("--list " + out);
    ASSERT_EQ(list.code, 0) << list.output;
    EXPECT_NE(list.output.find("Alfa Gestió: 2 funds"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("Beta: 2 funds"), std::string::npos) << list.output;
    const std::string before = test::ReadFileBytes(out);

    // An existing output is kept unless --force; bad input writes nothing even with it.
    ProgramRun again = Program("-o " + out + " " + dir.File("m.txt"));
    EXPECT_EQ(again.code, 2);
    EXPECT_NE(again.output.find("already exists; use --force"), std::string::npos) << again.output;
    Files bad = GoodFiles();
    bad["p.csv"] = "date,A,B,C,D\n2024-01-02,10,20,30,\n2024-01-32,1,2,3,\n";
    Write(dir, bad);
    // With --force an existing output is no reason to refuse, so the refusal can come from the
    // input alone.
    ProgramRun refused = Program("--force -o " + out + " " + dir.File("m.txt"));
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.output.find("p.csv, line 3, column 1: malformed date \"2024-01-32\""), std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("nothing written"), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(out), before);
    ProgramRun fresh = Program("-o " + dir.File("new.db") + " " + dir.File("m.txt"));
    EXPECT_EQ(fresh.code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.db")));
    // Nothing but the inputs and the first database in the folder: no temporary left behind.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
    // The four are m.txt, p.csv, r.csv and out.db. The cast to void in the loop keeps the unused
    // entry from raising a compiler warning.
    EXPECT_EQ(entries, 4u);

    EXPECT_EQ(Program("--help").code, 0);
    EXPECT_NE(Program("--help").output.find("merivo-import [--force] -o OUTPUT.db MANIFEST"), std::string::npos);
    EXPECT_EQ(Program("--bogus").code, 2);
    EXPECT_EQ(Program(dir.File("m.txt")).code, 2);  // no output named
    EXPECT_EQ(Program("--list " + dir.File("absent.db")).code, 3);
}

// The counts read as English: one manager, one currency; and a database
// without the fund tables is refused with its reason alone, not after half a
// first line ("x.db: " and nothing).
TEST(ImportProgram, CountsInTheSingularAndNoHalfLineBeforeAFailure) {
    test::TempDir dir;
    Write(dir, {{"m.txt", "common EUR\nprices p.csv EUR\nmanager Alfa\n"},
                {"p.csv", "date,A\n2024-01-02,10\n2024-01-03,11\n"}});
    const std::string out = dir.File("out.db");
    ProgramRun ok = Program("-o " + out + " " + dir.File("m.txt"));
    ASSERT_EQ(ok.code, 0) << ok.output;
    // With a single currency and no rates file, the 2 rates are those of the common currency, one
    // for each of the two price dates.
    EXPECT_NE(ok.output.find(": 1 manager, 1 fund, 1 currency, 2 prices, 2 rates."), std::string::npos) << ok.output;
    ProgramRun list = Program("--list " + out);
    EXPECT_NE(list.output.find(out + ": 1 manager, 1 fund\n"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("Alfa: 1 fund\n"), std::string::npos) << list.output;

    ProgramRun noSchema = Program("--list " + std::string(MERIVO_FIXTURES) + "/mdb/jet4_empty.mdb");
    EXPECT_EQ(noSchema.code, 3);
    // Compares the whole output, so a line begun before the failure would show up here.
    EXPECT_EQ(noSchema.output, "merivo-import: no such table: gestora\n");
}

// Names in a database that hold control characters are listed spelled out:
// none reaches the terminal, and each fund stays on its own line.
TEST(ImportProgram, ListsNamesWithTheirControlCharactersSpelledOut) {
    const db::FundData plain = test::SmallFundData();
    db::FundData named = plain;
    named.managers[0].name = "Alfa\x1B[2J\tGestió";
    named.funds[0].name = "Alfa\nRenda";
    named.funds[1].name = "Comú\x1B]0;title\x07";
    // Split in two because the digits "31" after \x9B would be read as part of the hex escape. The
    // name holds a C1 control and a right-to-left override, both encoded in UTF-8.
    named.funds[2].name =
        "Beta\xC2\x9B"
        "31m\xE2\x80\xAE";
    // The currency's id and the fund's reference to it change together; otherwise the fund would
    // name a currency that is not in the data.
    named.funds[2].currency = named.currencies[0].id = "\x1BR";
    const test::TempFundDb plainDb(plain), namedDb(named);
    const ProgramRun before = Program("--list " + plainDb.path()), list = Program("--list " + namedDb.path());
    ASSERT_EQ(list.code, 0) << list.output;
    for (const char* shown : {
             "\nCurrencies: \\x1bR USD\n",
             "\nAlfa\\x1b[2J\\tGestió: 2 funds\n",
             "\n  Alfa\\nRenda              USD        9 prices  2024-01-02 .. 2024-01-12\n",
             "\n  Comú\\x1b]0;title\\x07     USD        9 prices  2024-01-02 .. 2024-01-12\n",
             "\n  Beta\\u009b31m\\u202e      \\x1bR      9 prices  2024-01-02 .. 2024-01-12\n",
         })
        EXPECT_NE(list.output.find(shown), std::string::npos) << shown << "\n" << list.output;
    // Every fund's count in the same column, counted in characters.
    std::istringstream lines(before.output + list.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" prices") == std::string::npos) continue;
        const std::string head = line.substr(0, line.find(" prices"));
        // Counts the bytes that do not continue a UTF-8 character, which gives characters. For
        // "Comú..." that is 2 spaces, 20 shown characters, 5 of padding, "USD", 8 spaces and the
        // "9", 39 in all; counting bytes would give 40, as ú takes two.
        EXPECT_EQ(std::count_if(head.begin(), head.end(), [](char c) { return (c & 0xC0) != 0x80; }), 39) << line;
    }
    // Read as unsigned, the bytes of accented letters are above 0x20 and pass. The C1 control and
    // the override are made of such bytes too, hence the two separate searches below.
    for (unsigned char c : list.output) EXPECT_TRUE(c >= 0x20 || c == '\n') << static_cast<int>(c);
    EXPECT_EQ(list.output.find("\xC2\x9B"), std::string::npos);
    EXPECT_EQ(list.output.find("\xE2\x80\xAE"), std::string::npos);
    // Equal line counts show that the newline inside the first fund's name did not start a new
    // line.
    EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'),
              std::count(before.output.begin(), before.output.end(), '\n'));

    // A fund name read from a price file, quoted by a warning on standard error.
    test::TempDir dir;
    Files files = GoodFiles();
    // Renames fund C in the manifest and in the CSV header alike, so that the two still match. The
    // loop ends because a renamed C is followed by an escape character and fits neither pattern
    // again.
    for (auto& [name, text] : files)
        for (size_t at; (at = text.find(" C\n")) != std::string::npos || (at = text.find(",C,")) != std::string::npos;)
            text.replace(at + 1, 1, "C\x1B[8m");
    files["r.csv"] = "date,rate\n2024-01-02,1.1\n";
    Write(dir, files);
    const ProgramRun warned = Program("-o " + dir.File("out.db") + " " + dir.File("m.txt"));
    EXPECT_EQ(warned.code, 0) << warned.output;
    EXPECT_NE(warned.output.find("warning: fund \"C\\x1b[8m\" has 2 prices"), std::string::npos) << warned.output;
    EXPECT_EQ(warned.output.find('\x1B'), std::string::npos) << warned.output;
}

// The long options' values after "=", and a manifest named like an option
// after "--".
TEST(ImportProgram, TakesValuesAfterAnEqualsSignAndAManifestAfterTwoDashes) {
    test::TempDir dir;
    Files files = GoodFiles();
    files["-m.txt"] = files["m.txt"];
    Write(dir, files);
    const ProgramRun written = Program("--output=" + dir.File("out.db") + " --force -- " + dir.File("-m.txt"));
    ASSERT_EQ(written.code, 0) << written.output;
    const ProgramRun listed = Program("--list=" + dir.File("out.db"));
    EXPECT_EQ(listed.code, 0);
    EXPECT_NE(listed.output.find("Alfa Gestió: 2 funds"), std::string::npos) << listed.output;
    // Here the argument itself begins with a dash. Exit code 1 means it was taken as a manifest
    // that could not be read; taken as an unknown option it would have given 2.
    const ProgramRun relative = Program("-o " + dir.File("two.db") + " -- -m.txt");
    EXPECT_EQ(relative.code, 1);  // not found here, but read as the manifest
    EXPECT_NE(relative.output.find("-m.txt"), std::string::npos) << relative.output;
}

// An output that is the manifest or one of its inputs, or no regular file,
// is refused even with --force, and nothing is touched.
TEST(ImportProgram, RefusesOutputsThatAreItsInputsOrNoFiles) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    Write(dir, GoodFiles());
    fs::create_symlink(dir.File("p.csv"), dir.File("link.db"));
    // A hard link is the same file under another name, with nothing in the path to show it.
    // Comparing path texts would miss it.
    fs::create_hard_link(dir.File("r.csv"), dir.File("hard.db"));
    fs::create_symlink(dir.File("nowhere/x.db"), dir.File("dangling.db"));
    // Opening a FIFO for writing normally waits until someone reads it, so a program that did not
    // check the file type first could hang here.
    ASSERT_EQ(::mkfifo(dir.File("fifo.db").c_str(), 0600), 0);
    fs::create_directory(dir.File("folder.db"));
    struct Case {
        std::string output, says;
    } cases[] = {
        {dir.File("m.txt"), " is the manifest; replacing it would lose it."},
        {dir.File("p.csv"), " is the input " + dir.File("p.csv") + "; replacing it would lose it."},
        {dir.File("link.db"), " is the input " + dir.File("p.csv")},
        {dir.File("hard.db"), " is the input " + dir.File("r.csv")},
        {dir.File("dangling.db"), " is a symbolic link to nothing; name the database itself."},
        {dir.File("fifo.db"), " is a FIFO, not a file; the output must be a regular file."},
        {"/dev/null", " is a device, not a file; the output must be a regular file."},
        {dir.File("folder.db"), " is a folder; the output must be a regular file."},
    };
    std::map<std::string, std::string> before;
    for (const char* f : {"m.txt", "p.csv", "r.csv"}) before[f] = test::ReadFileBytes(dir.File(f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // --force rules out "already exists" as the reason for refusing. The output is quoted for
        // the shell, as these paths are the subject of the test.
        ProgramRun r = Program("--force -o '" + c.output + "' " + dir.File("m.txt"));
        EXPECT_EQ(r.code, 2) << r.output;
        EXPECT_NE(r.output.find("merivo-import: " + c.output + c.says), std::string::npos) << r.output;
    }
    for (const auto& [f, bytes] : before) EXPECT_EQ(test::ReadFileBytes(dir.File(f)), bytes) << f;
    EXPECT_TRUE(fs::is_symlink(dir.File("dangling.db")));
    // Following the dangling link by creating its folder would leave "nowhere" behind.
    EXPECT_FALSE(fs::exists(dir.File("nowhere")));
    EXPECT_TRUE(fs::is_fifo(dir.File("fifo.db")));
}

// ---- the bundled sample database ----

// stock_prices.csv's value of a column on a date, or NaN.
std::map<std::string, double> CsvColumn(const std::string& column) {
    // The result maps a date, as written in the first column, to the column's value. Dates with an
    // empty cell are left out, so the map's size is the number of prices.
    std::istringstream in(test::ReadFileBytes(MERIVO_SOURCE_DIR "/data/stock_prices.csv"));
    std::string line;
    std::getline(in, line);
    auto split = [](const std::string& s) {
        std::vector<std::string> cells;
        std::stringstream ss(s);
        std::string c;
        while (std::getline(ss, c, ',')) cells.push_back(c);
        // getline gives no last field when the line ends in a comma: "a,b," yields two cells. The
        // third, empty one is added here to keep the cells in step with the header.
        if (!s.empty() && s.back() == ',') cells.push_back("");
        return cells;
    };
    auto header = split(line);
    // For a name that is not in the header this is the header's size, which no row of the same
    // width reaches. The map is then empty, and the caller's assertion reports the fund.
    size_t idx = std::find(header.begin(), header.end(), column) - header.begin();
    std::map<std::string, double> out;
    while (std::getline(in, line)) {
        auto cells = split(line);
        if (idx < cells.size() && !cells[idx].empty()) out[cells[0]] = std::stod(cells[idx]);
    }
    return out;
}

// Reads the database the build wrote, so it needs that build step to have run. The first half
// checks that the data has the variety other tests need; the second compares each fund's whole
// price history with its CSV column.
TEST(SampleDatabase, HoldsManagersFundsAndConvertsEuroPricesBack) {
    const std::string path = MERIVO_BIN_DIR "/localmaster.db";
    ASSERT_TRUE(std::filesystem::exists(path)) << "the build writes " << path;
    auto ws = db::CreateWorkspace(db::WorkspaceType::Jet);
    auto d = ws->OpenDatabase(path, "");
    auto count = [&](const std::string& sql) { return db::AsInt(d->OpenRecordset(sql)->Field(0)); };
    EXPECT_GE(count("SELECT count(*) FROM gestora"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM fons"), 20);
    // At least two funds belong to more than one manager.
    EXPECT_GE(count("SELECT count(*) FROM (SELECT fons FROM gestora_fons GROUP BY fons HAVING count(*) > 1)"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM gestora AS g WHERE NOT EXISTS (SELECT 1 FROM gestora_fons AS gf INNER "
                    "JOIN fons AS f ON gf.fons = f.idfons WHERE gf.gestora = g.idgestora AND f.divisa = 'USD')"),
              1);  // one manager's funds all in the second currency
    EXPECT_GT(count("SELECT count(*) FROM historic_divises WHERE divisa = 'EUR'"), 7000);

    // The price history gives back stock_prices.csv's value, for EUR funds too.
    FundPriceReader prices(*d);
    auto funds = d->OpenRecordset("SELECT idfons, nom, divisa FROM fons ORDER BY nom");
    int eur = 0;
    for (; !funds->Eof(); funds->MoveNext()) {
        const std::string name = db::AsText(funds->Field("nom"));
        eur += db::AsText(funds->Field("divisa")) == "EUR";
        const auto csv = CsvColumn(name);
        ASSERT_FALSE(csv.empty()) << name;
        const auto quotes = prices.Read(static_cast<int32_t>(db::AsInt(funds->Field(0))), Date::FromYmd(1989, 1, 1),
                                        Date::FromYmd(2019, 1, 1));
        // Equal sizes, with each day looked up in the map below, mean that no price was lost or
        // added.
        EXPECT_EQ(quotes.size(), csv.size()) << name;
        for (const FundQuote& q : quotes) {
            const std::string day = q.Day().Iso();
            const double want = csv.at(day), got = db::AsDouble(QuoteValue(q));
            // The tolerance is relative, 1e-7 for a price of 100, because a EUR price has been
            // divided and multiplied by a rate and need not come back to the last bit.
            ASSERT_LE(std::fabs(got - want), 1e-9 * want) << name << " " << day;
        }
    }
    EXPECT_GE(eur, 3);
}

}  // namespace
}  // namespace merivo
