// The Jet/ACE reader on real files (fixtures/mdb, expected rows from its
// README), the copy's typed values and dates, and damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "db/engine.h"
#include "db/jet_import.h"
#include "model/definition.h"
#include "support/funddb_fixture.h"
#include "support/recording_host.h"

namespace merivo {
namespace {

using db::Value;
namespace fs = std::filesystem;

// The path stays a plain string because the tests compare it with what Connect() returns and join
// it into messages and shell commands.
std::string Fixture(const std::string& name) { return std::string(MERIVO_FIXTURES) + "/mdb/" + name; }

std::unique_ptr<db::Recordset> Query(db::Database& d, const std::string& sql) { return d.OpenRecordset(sql); }

// A value as the test compares it: its kind and its text.
std::string Show(const Value& v) {
    // The case numbers follow the order of the alternatives in Value, so a change to that order
    // would put wrong labels here without a compile error. The label keeps kinds apart that print
    // alike: an integer zero gives "int:0" and a double zero "real:0".
    switch (v.index()) {
        case 0: return "null";
        case 1: return "int:" + db::AsText(v);
        case 2: return "real:" + db::AsText(v);
        case 3: return "text:" + std::get<std::string>(v);
        default: return "date:" + db::AsText(v);
    }
}

std::vector<std::string> Row(const db::Recordset& rs, size_t i) {
    std::vector<std::string> out;
    // at() throws for a row that is not there, so the tests assert RecordCount() before they call
    // this.
    for (const auto& v : rs.Rows().at(i)) out.push_back(Show(v));
    return out;
}

TEST(JetFiles, TypesTableOfAccess97AndAccess2010) {
    // One set of expected rows serves both file formats. Column G is a date in the source but is
    // expected as text, since the copy is an SQLite database that keeps dates as ISO text.
    const std::vector<std::string> first = {"text:a", "text:b",          "int:0",  "int:0", "int:0",
                                            "real:0", "text:1981-12-12", "real:0", "int:0"};
    const std::vector<std::string> second = {"text:abcdefg", "text:hijklmnop",  "int:2",    "int:222", "int:333333333",
                                             "real:444.555", "text:1974-09-21", "real:3.5", "int:1"};
    for (const char* file : {"jet3_types_testV1997.mdb", "ace14_types_testV2010.accdb"}) {
        SCOPED_TRACE(file);
        auto d = db::OpenJetFile(Fixture(file));
        // The connection text is the path of the Jet file that was opened, not that of the copy
        // which answers the queries.
        EXPECT_EQ(d->Connect(), Fixture(file));
        auto rs = Query(*d, "SELECT A, B, C, D, E, F, G, H, I FROM Table1 ORDER BY A");
        ASSERT_EQ(rs->RecordCount(), 2);
        EXPECT_EQ(Row(*rs, 0), first);
        EXPECT_EQ(Row(*rs, 1), second);
        // The cell holds the text 1974-09-21, as the row above shows, and AsDate still turns it
        // into the same day.
        EXPECT_EQ(db::AsDate(rs->Rows()[1][6]), Date::FromYmd(1974, 9, 21));
        EXPECT_EQ(std::get<double>(rs->Rows()[1][5]), 444.555) << "the stored double, not a printed form";
        // Every user table is copied, none of the system tables.
        auto tables =
            Query(*d, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
        std::vector<std::string> names;
        for (const auto& r : tables->Rows()) names.push_back(db::AsText(r[0]));
        EXPECT_EQ(names, (std::vector<std::string>{"Table1", "Table2", "Table3", "Table4"}));
    }
}

TEST(JetFiles, TimeOfDayOfAnAccess2003File) {
    auto d = db::OpenJetFile(Fixture("jet4_msproject_test2V2003.mdb"));
    auto rs = Query(*d, "SELECT PROJ_ID, PROJ_NAME, PROJ_INFO_START_DATE FROM MSP_PROJECTS");
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(Row(*rs, 0), (std::vector<std::string>{"int:1", "text:Project1", "text:2006-02-03 08:00:00"}));
    // AsDate keeps the day and drops the 08:00:00 that the text carries.
    EXPECT_EQ(db::AsDate(rs->Field("PROJ_INFO_START_DATE")), Date::FromYmd(2006, 2, 3));
}

TEST(JetFiles, TheCopyIsReadOnly) {
    auto d = db::OpenJetFile(Fixture("jet3_types_testV1997.mdb"));
    EXPECT_THROW(d->OpenRecordset("DELETE FROM Table1"), db::Error);
    // Counting again after the refused DELETE shows that the error came before any row was lost,
    // not after.
    EXPECT_EQ(Query(*d, "SELECT count(*) FROM Table1")->Rows()[0][0], Value(int64_t{2}));
}

TEST(JetFiles, AnyNameIsOpenedAsJetByItsFirstBytes) {
    test::TempDir dir;
    const std::string renamed = dir.File("prices.dat");
    // The new name ends in .dat, so nothing but the content can tell the workspace that this is a
    // Jet file.
    fs::copy_file(Fixture("ace14_types_testV2010.accdb"), renamed);
    auto ws = db::CreateWorkspace(db::WorkspaceType::Jet);
    auto d = ws->OpenDatabase(renamed, "");
    EXPECT_EQ(Query(*d, "SELECT count(*) FROM Table1")->Rows()[0][0], Value(int64_t{2}));
}

TEST(JetFiles, AFileWithoutTheFundTablesFailsTheFirstProbe) {
    // The host has to exist before CheckDatabase runs, because the message is read back from it
    // afterwards.
    test::RecordingHost host;
    SourceType type = SourceType::File;
    std::string connection = Fixture("jet4_empty.mdb");
    // The file itself opens, though it is given as a plain File source. The answer is No because
    // the query on gestora fails, and SQLite's own words follow the fixed Catalan sentence after
    // the line break.
    EXPECT_EQ(CheckDatabase(type, connection), Answer::No);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "no existeix la taula gestora o algun dels seus camps \r\nno such table: gestora");
    EXPECT_EQ(host.messages[0].caption, kAppTitle);
    EXPECT_EQ(host.messages[0].icon, Icon::None);
}

// Damaged and foreign files end in a description, never a crash or a hang.
TEST(JetFiles, DamagedFilesGiveAClearDescription) {
    test::TempDir dir;
    std::ifstream in(Fixture("jet3_types_testV1997.mdb"), std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them the line would
    // declare a function instead of a string.
    const std::string jet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure the cuts below really shorten the file; substr with a length past the end would
    // quietly return all of it.
    ASSERT_GT(jet.size(), 50000u);
    // The cases fail at different depths: the first two lack the opening bytes of a Jet file, the
    // 100-byte one has them but no list of tables, and the last gets as far as the catalogue.
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;  // part of the description
    } cases[] = {
        {"text.mdb", "not a database at all\n", "is not a Jet/ACE database"},
        {"empty.mdb", "", "is not a Jet/ACE database"},
        {"header.mdb", jet.substr(0, 100), "is damaged: its list of tables cannot be read"},
        // A cut that sends libmdb round its catalogue for ever, allocating as
        // it goes: the memory limit or the deadline ends it.
        {"cut.mdb", jet.substr(0, 42545), "is damaged: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the reader opens it.
        std::ofstream(path, std::ios::binary) << c.bytes;
        const auto start = std::chrono::steady_clock::now();
        try {
            // Only the 42545-byte cut is above 20 KB. It gets a short deadline so that the test
            // need not wait for the default one.
            if (c.bytes.size() > 20 * 1024)
                db::OpenJetFile(path, std::chrono::milliseconds(1500));
            else
                db::OpenJetFile(path);
            ADD_FAILURE() << "opened";
        } catch (const db::Error& e) {
            EXPECT_NE(e.Description().find(c.says), std::string::npos) << e.Description();
            // The path must be in the description too, so that a user with several files knows
            // which one is meant.
            EXPECT_NE(e.Description().find(path), std::string::npos) << e.Description();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(2))
            << "ends, at worst at its deadline";
    }
    try {
        // Nothing was written under this name, so the description has to carry the system's own
        // reason and not call the file damaged.
        db::OpenJetFile(dir.File("missing.mdb"));
        ADD_FAILURE() << "opened";
    } catch (const db::Error& e) {
        EXPECT_NE(e.Description().find("No such file or directory"), std::string::npos) << e.Description();
    }
}

std::string FixtureBytes(const std::string& name) {
    std::ifstream in(Fixture(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The largest resident size any reader this test program started has reached.
long ReadersPeakMb() {
    rusage u{};
    // RUSAGE_CHILDREN covers children that have ended and been waited for, and ru_maxrss is the
    // largest of them, not their sum. Linux gives it in kilobytes, so 409600 becomes 400. The
    // figure never falls, so a large reader in an earlier test still counts in later ones.
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_maxrss / 1024;
}

// Two bytes changed in a real file make libmdb allocate without end (these
// grew by some 150 MB a second until stopped): the reader's own memory limit
// ends them within the default allowance, long before its minute is up.
TEST(JetDamage, ReadersThatAllocateWithoutEndAreStoppedByTheirMemoryLimit) {
    // a replaces the byte at offset and b the one right after it.
    struct Case {
        const char* file;
        size_t offset;
        unsigned char a, b;
    } cases[] = {
        {"jet3_types_testV1997.mdb", 100099, 224, 253},
        {"jet3_types_testV1997.mdb", 97598, 142, 98},
        {"jet4_msproject_test2V2003.mdb", 130136, 193, 2},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.offset));
        std::string bytes = FixtureBytes(c.file);
        // The second changed byte has to lie inside the file as well, hence the + 1.
        ASSERT_LT(c.offset + 1, bytes.size());
        bytes[c.offset] = static_cast<char>(c.a);
        bytes[c.offset + 1] = static_cast<char>(c.b);
        const std::string path = dir.File("mutated.mdb");
        test::WriteFileBytes(path, bytes);
        const auto start = std::chrono::steady_clock::now();
        try {
            db::OpenJetFile(path);
            ADD_FAILURE() << "opened";
        } catch (const db::Error& e) {
            // The reason after "is damaged" is left open here; the deadline case below checks its
            // exact words.
            EXPECT_NE(e.Description().find("The file '" + path + "' is damaged"), std::string::npos) << e.Description();
        }
        // Ends, rather than growing without end: a bound for a loaded two-core
        // machine under the sanitizers, not a speed figure.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
        // With 256 MB plus eight times the file's size as the limit, 400 leaves room for a file of
        // up to 18 MB.
        EXPECT_LT(ReadersPeakMb(), 400) << "the limit is 256 MB and eight times the file's size";
    }
    // Given less time than it takes to reach the limit, the deadline ends it;
    // window events run while the reader is waited for.
    test::RecordingHost host;
    // The first case again, this time with a deadline it cannot outrun.
    std::string bytes = FixtureBytes(cases[0].file);
    bytes[cases[0].offset] = static_cast<char>(cases[0].a);
    bytes[cases[0].offset + 1] = static_cast<char>(cases[0].b);
    test::WriteFileBytes(dir.File("slow.mdb"), bytes);
    try {
        // At some 150 MB a second, 300 ms allow about 45 MB, far below the memory limit, so the
        // deadline is what ends this reader.
        db::OpenJetFile(dir.File("slow.mdb"), std::chrono::milliseconds(300));
        ADD_FAILURE() << "opened";
    } catch (const db::Error& e) {
        // This full sentence tells an end at the deadline from one at the memory limit.
        EXPECT_NE(e.Description().find("is damaged: reading it did not come to an end."), std::string::npos)
            << e.Description();
    }
    // More than one event shows that the wait keeps handling events, not just once at its start.
    EXPECT_GE(host.events, 2);
}

// Files with two bytes changed anywhere: each opens or gives a description
// naming the file; none crashes the program, outgrows the limit or outlasts
// the allowance.
TEST(JetDamage, MutatedFixturesOpenOrGiveADescription) {
    test::TempDir dir;
    // The fixed seed repeats the same changes on each run with the same standard library, so a
    // failure reported with its file and offset can be reproduced.
    std::mt19937 rng(20240611);
    int opened = 0, refused = 0;
    for (const char* file :
         {"jet3_types_testV1997.mdb", "jet4_msproject_test2V2003.mdb", "ace14_types_testV2010.accdb"}) {
        const std::string original = FixtureBytes(file);
        ASSERT_GT(original.size(), 50000u);
        // Both bounds are included, so the last possible start is size - 2 and at + 1 is then the
        // last byte. For 100 bytes the range is 0 to 98.
        std::uniform_int_distribution<size_t> where(0, original.size() - 2);
        for (int k = 0; k < 60; ++k) {
            std::string bytes = original;
            const size_t at = where(rng);
            // The cast keeps the low eight bits of the draw. A byte may get its old value back, so
            // a file can come through unchanged.
            bytes[at] = static_cast<char>(rng());
            bytes[at + 1] = static_cast<char>(rng());
            const std::string path = dir.File("m" + std::to_string(k) + ".mdb");
            test::WriteFileBytes(path, bytes);
            const auto start = std::chrono::steady_clock::now();
            try {
                auto d = db::OpenJetFile(path, std::chrono::milliseconds(2000));
                // Asks for the table list because damage may have removed any user table, while
                // sqlite_master is there in every SQLite database. An error here counts as refused
                // too.
                d->OpenRecordset("SELECT count(*) FROM sqlite_master");
                ++opened;
            } catch (const db::Error& e) {
                // Only db::Error is accepted as a refusal; any other exception escapes and fails
                // the test.
                ++refused;
                EXPECT_FALSE(e.Description().empty()) << file << " at " << at;
            }
            // Ends, at worst at its deadline: a hang guard, not a speed figure.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1)) << file << " at " << at;
            // Removed at once so that the 180 mutated copies do not pile up on disk.
            std::filesystem::remove(path);
        }
    }
    // Guards against a reader that passes by refusing everything.
    EXPECT_GT(opened, 0);
    EXPECT_LT(ReadersPeakMb(), 400);
}

// The pid of a process whose parent is parent, or 0.
pid_t ChildOf(pid_t parent) {
    // Returns the first match in directory order, so it suits a parent with a single child, as
    // below.
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        // Processes are the entries of /proc whose names are all digits; the rest are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The line reads "pid (name) state ppid ...", and the name may itself hold spaces or
        // brackets, so the last ")" is the one that ends it. From "12 (a) b) S 45" this leaves "S
        // 45", so ppid is 45. A process that ended since the listing gives an empty line and is
        // skipped.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

TEST(JetDamage, TheReaderEndsWithTheProgramThatStartedIt) {
    test::TempDir dir;
    std::string bytes = FixtureBytes("jet4_msproject_test2V2003.mdb");
    // The same change as the third case of the memory limit test: it keeps the reader busy, so it
    // cannot finish by itself before the program is killed.
    bytes[130136] = static_cast<char>(193);
    bytes[130137] = 2;
    const std::string path = dir.File("slow.mdb");
    test::WriteFileBytes(path, bytes);
    // Orphans come to this process, which can then see the reader end.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        try {
            // The memory limit is raised to 64 GiB so that it does not end the reader first and
            // make the test pass for the wrong reason. The shift needs the 64-bit type, as the
            // result does not fit an int.
            db::OpenJetFile(path, db::JetReaderLimits{std::chrono::seconds(60), uint64_t{64} << 30});
        } catch (...) {}
        // _exit leaves without running destructors or exit handlers. The forked copy must not
        // clean up dir or finish the test run, which belong to the parent.
        _exit(0);
    }
    pid_t reader = 0;
    // Both waits together stay well inside the reader's own minute, which
    // would end it anyway.
    const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reader && std::chrono::steady_clock::now() < started) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reader = ChildOf(program);
    }
    ::kill(program, SIGKILL);
    int status = 0;
    // Once the program is gone its reader is handed to this process, the subreaper, and can be
    // waited for below.
    waitpid(program, &status, 0);
    bool ended = false;
    // At most 20 s for the start and 30 s here make 50 s, short of the 60 s the reader was given.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reader && !ended && std::chrono::steady_clock::now() < gone) {
        // WNOHANG gives 0 while the reader runs and its pid once it has ended, which also reaps
        // it.
        ended = waitpid(reader, &status, WNOHANG) == reader;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A reader left running is killed here so that it does not outlive the test. The check for 0
    // matters: kill with pid 0 would signal this process's whole group.
    if (reader && !ended) {
        ::kill(reader, SIGKILL);
        waitpid(reader, &status, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    // Comes after the cleanup because a failed ASSERT leaves the test at once, and the subreaper
    // setting would then stay on for later tests.
    ASSERT_NE(reader, 0) << "the reader never started";
    EXPECT_TRUE(ended) << "the reader " << reader << " runs on after its program";
}

// merivo-import lists a Jet file through the reader: found beside it in the
// build, or in libexec/merivo beside an installed bin/.
TEST(JetReaderProgram, IsFoundBesideTheProgramOrInAnInstalledLibexec) {
    test::TempDir dir;
    // Error output is merged into the result, as the expected messages may go there. If popen
    // fails the result is empty and the searches below fail.
    const auto run = [](const std::string& program) {
        const std::string cmd = program + " --list " + Fixture("jet4_empty.mdb") + " 2>&1";
        std::string out;
        FILE* p = ::popen(cmd.c_str(), "r");
        char buf[512];
        for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        if (p) ::pclose(p);
        return out;
    };
    // Only bin is created at first; libexec stays a mere path until the missing reader has been
    // reported.
    const std::string bin = dir.File("usr/bin"), libexec = dir.File("usr/libexec/merivo");
    fs::create_directories(bin);
    // copy_file carries the permission bits over, so the copy can be run.
    fs::copy_file(std::string(MERIVO_BIN_DIR) + "/merivo-import", bin + "/merivo-import");
    EXPECT_NE(run(bin + "/merivo-import").find("the program merivo-jetreader is missing from " + bin),
              std::string::npos);
    fs::create_directories(libexec);
    fs::copy_file(std::string(MERIVO_BIN_DIR) + "/merivo-jetreader", libexec + "/merivo-jetreader");
    // An error is the sign of success here: the empty database has no gestora table, and the
    // import can only find that out once the reader has run.
    EXPECT_NE(run(bin + "/merivo-import").find("no such table: gestora"), std::string::npos)
        << run(bin + "/merivo-import");
    EXPECT_NE(run(std::string(MERIVO_BIN_DIR) + "/merivo-import").find("no such table: gestora"), std::string::npos);
}

TEST(JetDates, SerialsToText) {
    const auto iso = [](int y, int m, int d) { return Date::FromYmd(y, m, d).Iso(); };
    // serial counts days from 1899-12-30, with the time of day as its fraction. For -1.25 the
    // whole part -1 gives 29 December and .25 gives 06:00. No text is expected outside 0100-01-01
    // to 9999-12-31, or for a value that is not finite.
    struct Case {
        double serial;
        std::optional<std::string> text;
    } cases[] = {
        {0, "1899-12-30"},
        {1, "1899-12-31"},
        {2, "1900-01-01"},
        {60, "1900-02-28"},  // no 29 February 1900 in this calendar
        {-1, "1899-12-29"},
        {-1.25, "1899-12-29 06:00:00"},  // the fraction is the time whatever the sign
        {-0.5, "1899-12-30 12:00:00"},
        {0.5, "1899-12-30 12:00:00"},
        {static_cast<double>(Date::FromYmd(1800, 1, 1).day), iso(1800, 1, 1)},
        {Date::FromYmd(1850, 6, 15).day - 0.75, iso(1850, 6, 15) + " 18:00:00"},
        {38751.0 + 1.0 / 3.0, "2006-02-03 08:00:00"},
        {38751.99999999, "2006-02-04"},  // rounds to the next midnight
        {-657434, "0100-01-01"},
        {2958465.5, "9999-12-31 12:00:00"},
        {-657435, std::nullopt},
        {2958466, std::nullopt},
        {std::nan(""), std::nullopt},
        {HUGE_VAL, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(db::JetDateText(c.serial), c.text) << c.serial;
}

TEST(JetCopy, StoresTypedValuesUnderAnyNameAndBuildsIndexes) {
    // The order is fixed by use: the table first, then its rows with one cell per column in the
    // same order, then the indexes, and Finish to get a database that can be queried.
    db::JetCopy copy;
    copy.AddTable("Preus \"bruts\"", {{"id", db::kJetLongInt},
                                      {"valor net", db::kJetDouble},
                                      {"dia", db::kJetDateTime},
                                      {"nota", db::kJetMemo},
                                      {"foto", db::kJetBinary},
                                      {"actiu", db::kJetBool}});
    // The explicit length 3 keeps the zero byte and what follows it in the binary value; a plain
    // literal would end at that byte.
    copy.AddRow({int64_t{7}, 1.5, 45000.0, std::string("Fons d'Estalvi"), std::string("\x01\x00\x02", 3), int64_t{1}});
    copy.AddRow({int64_t{8}, db::JetCell{}, -1.25, db::JetCell{}, db::JetCell{}, int64_t{0}});
    // NaN has no stored form and becomes null in both the number and the date column. Empty
    // strings are not null: they stay an empty text and an empty blob.
    copy.AddRow({int64_t{9}, std::nan(""), std::nan(""), std::string(), std::string(), int64_t{0}});
    copy.AddIndex({"dia"});
    copy.AddIndex({"dia"});
    copy.AddIndex({"id", "valor net"});
    EXPECT_EQ(copy.Rows(), 3u);
    auto d = copy.Finish("x.mdb");
    // typeof shows how SQLite stored each cell, which the value alone may hide. The quotes in the
    // table name are doubled, as SQL requires inside a quoted name.
    auto rs = d->OpenRecordset(
        "SELECT typeof(id), typeof(\"valor net\"), dia, typeof(nota), typeof(foto), actiu FROM \"Preus \"\"bruts\"\"\" "
        "ORDER BY id");
    ASSERT_EQ(rs->RecordCount(), 3);
    // "text:integer" reads as follows: typeof returned a text, and that text is "integer". Only
    // dia and actiu are shown as their own values.
    EXPECT_EQ(Row(*rs, 0), (std::vector<std::string>{"text:integer", "text:real", "text:" + Date(45000).Iso(),
                                                     "text:text", "text:blob", "int:1"}));
    EXPECT_EQ(Row(*rs, 1), (std::vector<std::string>{"text:integer", "text:null", "text:1899-12-29 06:00:00",
                                                     "text:null", "text:null", "int:0"}));
    EXPECT_EQ(Row(*rs, 2),
              (std::vector<std::string>{"text:integer", "text:null", "null", "text:text", "text:blob", "int:0"}));
    // Three AddIndex calls leave two indexes, one on dia and one on the pair of columns.
    auto idx = d->OpenRecordset("SELECT count(*) FROM sqlite_master WHERE type = 'index'");
    EXPECT_EQ(idx->Rows()[0][0], Value(int64_t{2})) << "the same columns are indexed once";
}

}  // namespace
}  // namespace merivo
