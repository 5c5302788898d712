// The engine over real SQLite files: result-set moves and counts, fields,
// value conversions, bound parameters, read-only opening and error reports.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "db/engine.h"
#include "model/fund_query.h"
#include "db/sqlite_backend.h"
#include "support/funddb_fixture.h"

namespace merivo {
namespace {

using db::Value;

// Runs f and hands back the db::Error it throws as a value, so a test can check its number and its
// description together. An exception of another type is not caught here and reaches the test
// framework. When f throws nothing, the failure is recorded and an error with number 0 and no text
// is returned, so the caller's checks still have an object to look at.
template <class F>
db::Error ErrorOf(F&& f) {
    try {
        f();
    } catch (const db::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no db::Error thrown";
    return db::Error(0, "");
}

// The members are built in the order they stand and destroyed in reverse: the file exists before
// the workspace opens it, and the database goes away before the file does. The test framework
// makes a new fixture for each test, so closing dbase or ws in one test does not disturb another.
class SqliteEngine : public ::testing::Test {
protected:
    test::TempFundDb file{test::SmallFundData()};
    std::unique_ptr<db::Workspace> ws = db::CreateWorkspace(db::WorkspaceType::Jet);
    std::unique_ptr<db::Database> dbase = ws->OpenDatabase(file.path(), "");
};

TEST_F(SqliteEngine, MovesOverRowsInQueryOrder) {
    auto rs = dbase->OpenRecordset("SELECT idgestora, nom FROM gestora ORDER BY nom");
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_FALSE(rs->Bof());
    EXPECT_FALSE(rs->Eof());
    EXPECT_EQ(db::AsText(rs->Field(1)), "Alfa Gestió");  // positioned on the first row when opened
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(db::AsText(rs->Field("nom")), "Gamma Buida");
    rs->MoveFirst();
    std::vector<int64_t> ids;
    // Ends one step past the last row, where Eof is true. The checks below depend on that
    // position: Bof stays false there, and one more MoveNext is an error.
    for (; !rs->Eof(); rs->MoveNext()) ids.push_back(db::AsInt(rs->Field(0)));
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_FALSE(rs->Bof());

    // Past the end, the old engine's refusals.
    auto e = ErrorOf([&] { rs->MoveNext(); });
    EXPECT_EQ(e.Number(), 3021);
    EXPECT_EQ(e.Description(), "No current record.");
    EXPECT_EQ(ErrorOf([&] { rs->Field(0); }).Number(), 3021);
    rs->MoveFirst();  // and back again
    EXPECT_EQ(db::AsInt(rs->Field(0)), 1);
}

TEST_F(SqliteEngine, EmptyResultIsBofAndEofAndRefusesMoves) {
    auto rs = dbase->OpenRecordset("SELECT idgestora, nom FROM gestora WHERE idgestora = 0");
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_TRUE(rs->Bof());
    EXPECT_TRUE(rs->Eof());
    // The columns are known from the statement, so they are counted even when there is no row.
    EXPECT_EQ(rs->FieldCount(), 2);
    // The three moves have the same signature, so one loop over member pointers covers them.
    for (auto move : {&db::Recordset::MoveFirst, &db::Recordset::MoveLast, &db::Recordset::MoveNext}) {
        auto e = ErrorOf([&] { ((*rs).*move)(); });
        EXPECT_EQ(e.Number(), 3021);
        EXPECT_EQ(e.Description(), "No current record.");
    }
    // The column exists and only the row is missing, hence 3021 and not the 3265 of an unknown
    // field.
    EXPECT_EQ(ErrorOf([&] { rs->Field("nom"); }).Number(), 3021);
}

TEST_F(SqliteEngine, FieldsByNameIgnoreCaseAndUnknownOnesAreReported) {
    auto rs = dbase->OpenRecordset(
        "SELECT fons.idfons AS idfons, fons.nom AS Nom FROM gestora_fons INNER JOIN fons ON gestora_fons.fons = "
        "fons.idfons WHERE gestora_fons.gestora = ? ORDER BY nom",
        {int64_t{2}});
    // Manager 2 has funds 11 (Comú Mixt) and 12 (Beta Europa). By name, 12 comes first, which the
    // values read below rely on.
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->FieldName(1), "Nom");
    EXPECT_EQ(db::AsText(rs->Field("NOM")), "Beta Europa");
    EXPECT_EQ(db::AsInt(rs->Field("IdFons")), 12);
    // The unary plus turns each lambda into a plain function pointer, which gives the list a
    // single element type. With two columns the valid indexes are 0 and 1, so 2 and -1 are the
    // nearest ones outside on either side.
    for (auto probe : {+[](db::Recordset& r) { r.Field("valor"); }, +[](db::Recordset& r) { r.Field(2); },
                       +[](db::Recordset& r) { r.Field(-1); }}) {
        auto e = ErrorOf([&] { probe(*rs); });
        EXPECT_EQ(e.Number(), 3265);
        EXPECT_EQ(e.Description(), "Item not found in this collection.");
    }
}

TEST_F(SqliteEngine, ColumnsComeTyped) {
    auto rs = dbase->OpenRecordset("SELECT 7, 2.5, 'text', NULL, data FROM historic_fons WHERE fons = 10 LIMIT 1");
    // std::get checks the type actually held by the value. AsInt or AsDouble would convert, and so
    // would accept a 7 that arrived as text.
    EXPECT_EQ(std::get<int64_t>(rs->Field(0)), 7);
    EXPECT_EQ(std::get<double>(rs->Field(1)), 2.5);
    EXPECT_EQ(std::get<std::string>(rs->Field(2)), "text");
    EXPECT_TRUE(db::IsNull(rs->Field(3)));
    EXPECT_EQ(db::AsDate(rs->Field(4)), Date::FromYmd(2024, 1, 2));
}

// The name holds both kinds of quote mark, which would break a literal pasted into the SQL. The
// second text, if pasted, would turn the condition into one that is true for every fund; bound, it
// is compared whole and finds nothing.
TEST_F(SqliteEngine, ParametersAreBoundNotPasted) {
    auto data = test::SmallFundData();
    data.funds[0].name = "L'Estalvi \"Clàssic\"";
    test::TempFundDb quoted(data);
    auto q = ws->OpenDatabase(quoted.path(), "");
    const std::string sql = "SELECT idfons FROM fons WHERE nom = ?";
    auto rs = q->OpenRecordset(sql, {std::string("L'Estalvi \"Clàssic\"")});
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(db::AsInt(rs->Field(0)), 10);
    EXPECT_EQ(q->OpenRecordset(sql, {std::string("x' OR '1'='1")})->RecordCount(), 0);

    // Dates bind as ISO text and compare with the stored 'YYYY-MM-DD'; the
    // same (cached) statement rebinds cleanly each time.
    FundPriceReader prices(*dbase);
    // rows is the number of quotes expected in the window and firstValue is price times rate on
    // its first day, checked only when there are rows. For fund 10 the window from 5 to 8 January
    // 2024 runs from a Friday to a Monday and gives 2 quotes, the first worth 103.0. The last case
    // has equal ends and still gives one quote, as both ends are inclusive.
    struct Case {
        int32_t fund;
        Date from, to;
        size_t rows;
        double firstValue;
    } cases[] = {
        {12, Date::FromYmd(2024, 1, 1), Date::FromYmd(2024, 1, 9), 6, 20.0 * 1.1},
        {10, Date::FromYmd(2024, 1, 5), Date::FromYmd(2024, 1, 8), 2, 103.0},
        {11, Date::FromYmd(2023, 1, 1), Date::FromYmd(2023, 12, 31), 0, 0},
        {12, Date::FromYmd(2024, 1, 12), Date::FromYmd(2024, 1, 12), 1, 24.0 * 1.1},
    };
    for (const auto& c : cases) {
        // This q is the list of quotes and hides the database q opened above.
        const auto q = prices.Read(c.fund, c.from, c.to);
        EXPECT_EQ(q.size(), c.rows) << c.fund << " " << c.from.Iso();
        if (c.rows > 0) {
            EXPECT_GE(q[0].Day(), c.from);
            EXPECT_DOUBLE_EQ(db::AsDouble(QuoteValue(q[0])), c.firstValue);
        }
    }
    // The four cases have four different windows, so no rates can be reused between them, and the
    // empty 2023 window counts as well.
    EXPECT_EQ(prices.CurrenciesRead(), 4u) << "each currency's rates once per window";
}

TEST_F(SqliteEngine, OpensReadOnly) {
    dbase->Close();
    // Comparing the bytes at the end would also show a write that leaves the row counts as they
    // were.
    const std::string before = test::ReadFileBytes(file.path());
    auto ro = db::OpenSqliteFile(file.path());
    for (const char* sql :
         {"INSERT INTO divisa (iddivisa) VALUES ('GBP')", "DELETE FROM historic_fons", "UPDATE fons SET nom = 'x'",
          "CREATE TABLE t (a)", "DROP TABLE gestora", "PRAGMA query_only = 0"}) {
        EXPECT_THROW(ro->OpenRecordset(sql), db::Error) << sql;
    }
    EXPECT_EQ(db::AsInt(ro->OpenRecordset("SELECT count(*) FROM divisa")->Field(0)), 2);
    ro->Close();
    EXPECT_EQ(test::ReadFileBytes(file.path()), before);
}

TEST_F(SqliteEngine, ErrorsCarryTheEngineDescription) {
    // text is only a part that the description must contain. The statement with one placeholder is
    // tried with no value and with two, and both must be refused with the expected count, 1.
    struct Case {
        const char* sql;
        std::vector<Value> params;
        const char* text;
    } cases[] = {
        {"SELECT idgestora FROM gestorx", {}, "no such table: gestorx"},
        {"SELECT idgestora, nomx FROM gestora", {}, "no such column: nomx"},
        {"SELECT idfons FROM fons WHERE idfons = ?", {}, "Expected 1"},
        {"SELECT idfons FROM fons WHERE idfons = ?", {int64_t{1}, int64_t{2}}, "Expected 1"},
        {"SELECT 1; DROP TABLE fons", {}, "one SQL statement"},
        {"SELEKT 1", {}, "syntax error"},
    };
    for (const auto& c : cases) {
        auto e = ErrorOf([&] { dbase->OpenRecordset(c.sql, c.params); });
        EXPECT_NE(e.Description().find(c.text), std::string::npos) << c.sql << " -> " << e.Description();
    }
    // A refused call leaves the cached statement usable.
    EXPECT_EQ(dbase->OpenRecordset("SELECT idfons FROM fons WHERE idfons = ?", {int64_t{11}})->RecordCount(), 1);
}

TEST_F(SqliteEngine, ClosedObjectsRefuseWork) {
    EXPECT_EQ(dbase->Connect(), file.path());
    EXPECT_TRUE(dbase->IsOpen());
    dbase->Close();
    EXPECT_FALSE(dbase->IsOpen());
    // The statement needs no table, so the refusal can only come from the closed database. A
    // closed workspace refuses with the same number, 3420.
    EXPECT_EQ(ErrorOf([&] { dbase->OpenRecordset("SELECT 1"); }).Number(), 3420);
    ws->Close();
    EXPECT_EQ(ErrorOf([&] { ws->OpenDatabase(file.path(), ""); }).Number(), 3420);
}

// The extension does not decide: notes.db is Unknown in spite of its name. A file that has the
// start of a signature but not all of it, such as the six bytes of short.db, is Unknown too, while
// a folder counts as Missing.
TEST(SqliteOpen, FilesAreToldByTheirFirstBytes) {
    test::TempDir dir;
    test::TempFundDb good(test::SmallFundData());
    test::WriteFileBytes(dir.File("notes.db"), "date,price\n2024-01-02,1\n");
    test::WriteFileBytes(dir.File("empty.db"), "");
    test::WriteFileBytes(dir.File("short.db"), "SQLite");
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end: 4 bytes, 15 characters and a closing zero make 20. Nothing follows this header,
    // and the file still counts as Jet.
    test::WriteFileBytes(dir.File("fake.mdb"), std::string("\0\1\0\0Standard Jet DB\0", 20));
    std::filesystem::create_directory(dir.File("folder.db"));
    struct Case {
        std::string path;
        db::FileKind kind;
    } cases[] = {
        {good.path(), db::FileKind::Sqlite},
        {MERIVO_FIXTURES "/mdb/jet4_empty.mdb", db::FileKind::Jet},
        {MERIVO_FIXTURES "/mdb/jet3_types_testV1997.mdb", db::FileKind::Jet},
        {MERIVO_FIXTURES "/mdb/ace14_types_testV2010.accdb", db::FileKind::Jet},
        {dir.File("fake.mdb"), db::FileKind::Jet},
        {dir.File("notes.db"), db::FileKind::Unknown},
        {dir.File("empty.db"), db::FileKind::Unknown},
        {dir.File("short.db"), db::FileKind::Unknown},
        {dir.File("folder.db"), db::FileKind::Missing},
        {dir.File("absent.db"), db::FileKind::Missing},
        {"", db::FileKind::Missing},
    };
    for (const auto& c : cases) EXPECT_EQ(db::SniffFile(c.path), c.kind) << c.path;
}

TEST(SqliteOpen, RefusalsNameTheFile) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("notes.db"), "date,price\n");
    // Right signature, damaged body: refused at open, not at the first query.
    test::WriteFileBytes(dir.File("broken.db"), std::string("SQLite format 3\0", 16) + std::string(200, '\x7f'));
    // A folder is refused with the same number as an absent file, 3024, but with another text: it
    // could not be opened, rather than not be found.
    std::filesystem::create_directory(dir.File("folder.db"));
    struct Case {
        std::string path;
        long number;
        std::string text;
    } cases[] = {
        {dir.File("absent.db"), 3024, "Could not find file '" + dir.File("absent.db") + "'."},
        {dir.File("notes.db"), 3343, "Unrecognized database format '" + dir.File("notes.db") + "'."},
        {dir.File("folder.db"), 3024, "Could not open file '" + dir.File("folder.db") + "'."},
        {dir.File("broken.db"), 0, "Could not open database '" + dir.File("broken.db") + "': "},
    };
    auto ws = db::CreateWorkspace(db::WorkspaceType::Jet);
    for (const auto& c : cases) {
        auto e = ErrorOf([&] { ws->OpenDatabase(c.path, ""); });
        // A number of 0 in the table means that the number is not checked. The description is
        // compared only up to the length of the expected text, so what follows the colon for
        // broken.db is left open.
        if (c.number) {
            EXPECT_EQ(e.Number(), c.number) << c.path;
        }
        EXPECT_EQ(e.Description().substr(0, c.text.size()), c.text) << e.Description();
    }
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    // The order in which a directory is iterated is unspecified. Sorted, two listings can be
    // compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

// The managers of the file at path, read in a child process as a user who may
// not write there (nobody, when the tests run as root); "" or the failure.
std::string ManagersAsReader(const std::string& path, int64_t& managers) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    // Giving up root cannot be undone in a process, so the child does it and the test process
    // keeps its rights. The child leaves through _exit, which skips the destructors and exit
    // handlers it inherited, so it does not clean up what still belongs to the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // What goes through the pipe is either "=" and the count, such as "=3", or the text of a
        // failure without that mark.
        std::string answer;
        // The group is changed first: once the user is no longer root, the process may not change
        // its group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) answer = "cannot become nobody";
        if (answer.empty()) try {
                auto d = db::OpenSqliteFile(path);
                answer = "=" + std::to_string(db::AsInt(d->OpenRecordset("SELECT count(*) FROM gestora")->Field(0)));
            } catch (const db::Error& e) {
                answer = e.Description();
            }
        (void)!::write(fds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[512];
    // The loop ends when read returns 0, which happens once no process holds the write end. That
    // is why the parent closes its own copy first; with it open, this would wait forever.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    // An empty answer means that the child ended before it could write. On a failure managers
    // keeps the caller's value.
    if (got.rfind("=", 0) != 0) return got.empty() ? "no answer" : got;
    managers = std::stoll(got.substr(1));
    return "";
}

// A write-ahead-log file opens for a user who may read it but not write
// beside it, and reading it leaves no -wal or -shm file that was not there;
// a writer's -wal that is there is read, and left as it was.
TEST(SqliteOpen, WriteAheadLogFilesOpenAndStayAsTheyWere) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    // In an SQLite URI '?' starts the parameters and '#' the fragment, so a path put into one
    // unescaped would be cut short. The blank is there for the same kind of trouble.
    const std::string folder = dir.File("fons"), path = folder + "/fons wal#1?.db";
    fs::create_directory(folder);
    db::WriteFundDb(test::SmallFundData(), path);
    // The journal mode is stored in the file itself, so connections opened later find it in force.
    test::ExecSql(path, "PRAGMA journal_mode = WAL");
    const auto before = Listing(folder);
    ASSERT_EQ(before.size(), 1u) << "the last connection removes its -wal and -shm";

    // The reader may be another user, who needs to pass through this outer folder to reach the
    // file.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    // Without write permission on the folder, no -wal or -shm file can be created beside the
    // database.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    int64_t managers = 0;
    EXPECT_EQ(ManagersAsReader(path, managers), "") << "a folder and file the reader may not write";
    EXPECT_EQ(managers, 3);
    EXPECT_EQ(Listing(folder), before);
    // Write permission comes back for the next two parts: an owner who could leave files behind,
    // and a writer that needs to create them.
    fs::permissions(folder, fs::perms::owner_all);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);

    {
        auto d = db::OpenSqliteFile(path);
        EXPECT_EQ(db::AsInt(d->OpenRecordset("SELECT count(*) FROM gestora")->Field(0)), 3);
        EXPECT_EQ(d->Connect(), path);
    }
    EXPECT_EQ(Listing(folder), before) << "a writable folder";

    // A writer at work: its last change is only in the -wal file.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
    // With automatic checkpoints off and the writer kept open, the new row stays in the -wal file.
    // Closing the last connection would move it into the database and remove the -wal.
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA wal_autocheckpoint = 0; INSERT INTO gestora VALUES (9, 'Nova');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const auto withWriter = Listing(folder);
    // The database, its -wal and its -shm.
    EXPECT_EQ(withWriter.size(), 3u);
    {
        auto d = db::OpenSqliteFile(path);
        // The three managers of the sample data and the writer's one. A reader that ignored the
        // -wal would count 3.
        EXPECT_EQ(db::AsInt(d->OpenRecordset("SELECT count(*) FROM gestora")->Field(0)), 4);
    }
    EXPECT_EQ(Listing(folder), withWriter);
    sqlite3_close(writer);
}

TEST(SqliteOpen, WrappedHandlesAreReadOnlyToo) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &h), SQLITE_OK);
    // The table is filled before the handle is wrapped, since writes are refused afterwards.
    ASSERT_EQ(sqlite3_exec(h, "CREATE TABLE t (a); INSERT INTO t VALUES (1), (2);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto d = db::WrapSqlite(h, "copy of x.mdb");
    EXPECT_EQ(d->Connect(), "copy of x.mdb");
    EXPECT_EQ(d->OpenRecordset("SELECT a FROM t ORDER BY a")->RecordCount(), 2);
    for (const char* sql : {"INSERT INTO t VALUES (3)", "PRAGMA query_only = 0", "PRAGMA query_only = OFF",
                            "ATTACH DATABASE ':memory:' AS other"})
        EXPECT_THROW(d->OpenRecordset(sql), db::Error) << sql;
    // The same insert again, after the attempts to switch query_only off: the refusal must still
    // hold.
    EXPECT_THROW(d->OpenRecordset("INSERT INTO t VALUES (3)"), db::Error);
    EXPECT_EQ(db::AsInt(d->OpenRecordset("PRAGMA query_only")->Field(0)), 1);
    EXPECT_THROW(db::WrapSqlite(nullptr, ""), db::Error);
}

TEST(ValueConversions, Table) {
    // An empty i, d or date means that the conversion must throw. An empty t only means that the
    // text is not checked.
    struct Case {
        Value v;
        std::optional<int64_t> i;
        std::optional<double> d;
        std::optional<std::string> t;
        std::optional<Date> date;
    };
    const Date d2024 = Date::FromYmd(2024, 1, 5);
    // A fraction is treated differently by the two whole-number conversions: 45296.75 rounds to
    // 45297 as an integer, but as a date it is day 45296, which is 5 January 2024. Blanks around a
    // number are accepted, while a date text does not convert to a number.
    const Case cases[] = {
        {int64_t{42}, 42, 42.0, "42", Date(42)},
        {2.5, 2, 2.5, "2.5", Date(2)},  // whole numbers round half to even
        {3.5, 4, 3.5, "3.5", Date(3)},
        {-0.25, 0, -0.25, "-0.25", Date(-1)},  // a day serial floors
        {45296.75, 45297, 45296.75, "45296.75", Date(45296)},
        {std::string("2024-01-05"), std::nullopt, std::nullopt, "2024-01-05", d2024},
        {std::string("2024-01-05 13:45:00"), std::nullopt, std::nullopt, "2024-01-05 13:45:00", d2024},
        {std::string("2024-01-05T13:45:00.5+01:00"), std::nullopt, std::nullopt, std::nullopt, d2024},
        {std::string("2024-01-05 noon"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {std::string(" 17 "), 17, 17.0, " 17 ", Date(17)},
        {std::string("1e3"), 1000, 1000.0, "1e3", Date(1000)},
        {std::string("abc"), std::nullopt, std::nullopt, "abc", std::nullopt},
        {std::string("2024-13-05"), std::nullopt, std::nullopt, "2024-13-05", std::nullopt},
        {std::string("2024-01-05x"), std::nullopt, std::nullopt, "2024-01-05x", std::nullopt},
        {std::string(""), std::nullopt, std::nullopt, "", std::nullopt},
        {std::string("nan"), std::nullopt, std::nullopt, "nan", std::nullopt},
        {d2024, d2024.day, double(d2024.day), "2024-01-05", d2024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(db::AsText(c.v));
        if (c.i) {
            EXPECT_EQ(db::AsInt(c.v), *c.i);
        } else {
            EXPECT_THROW(db::AsInt(c.v), db::Error);
        }
        if (c.d) {
            EXPECT_EQ(db::AsDouble(c.v), *c.d);
        } else {
            EXPECT_THROW(db::AsDouble(c.v), db::Error);
        }
        if (c.t) {
            EXPECT_EQ(db::AsText(c.v), *c.t);
        }
        if (c.date) {
            EXPECT_EQ(db::AsDate(c.v), *c.date);
        } else {
            EXPECT_THROW(db::AsDate(c.v), db::Error);
        }
        // This holds for the empty text too: it is a value, not Null.
        EXPECT_FALSE(db::IsNull(c.v));
    }
    // A text that is no number names itself; Null is refused by every conversion.
    auto e = ErrorOf([] { db::AsDouble(std::string("12,5")); });
    // A decimal comma does not make a number, and the text is refused whole rather than read as
    // 12.
    EXPECT_EQ(e.Number(), 13);
    EXPECT_NE(e.Description().find("'12,5'"), std::string::npos);
    const Value null;
    EXPECT_TRUE(db::IsNull(null));
    for (auto f : {+[](const Value& v) { db::AsInt(v); }, +[](const Value& v) { db::AsDouble(v); },
                   +[](const Value& v) { db::AsText(v); }, +[](const Value& v) { db::AsDate(v); }})
        EXPECT_EQ(ErrorOf([&] { f(null); }).Number(), 94);
    // 1e300 is a valid double but far outside the range of a 64-bit integer or a day number, so it
    // must be refused before any cast.
    EXPECT_THROW(db::AsInt(1e300), db::Error);
    EXPECT_THROW(db::AsDate(1e300), db::Error);
    // The text is the short form that reads back as the same double, without the digits of its
    // binary expansion.
    EXPECT_EQ(db::AsText(0.1), "0.1");
}

}  // namespace
}  // namespace merivo
