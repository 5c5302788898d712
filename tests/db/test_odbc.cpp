// The ODBC backend against real drivers (SQLite ODBC, psqlODBC on a server of
// the test's own), the data-source list and connection texts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

#include "db/engine.h"
#include "db/funddb_writer.h"
#include "db/odbc_sources.h"
#include "model/definition.h"
#include "support/funddb_fixture.h"
#include "support/odbc_env.h"
#include "support/pg_server.h"
#include "support/recording_host.h"

namespace merivo {
namespace {

using test::OdbcEnv;
using test::PgServer;

// The SQLite ODBC data source over the small fund database.
std::string FonsDsnText() {
    // The file is written once per test process and reused by later calls, so one shared copy
    // serves all tests that read it.
    static bool written = false;
    if (!written) {
        db::WriteFundDb(test::SmallFundData(), OdbcEnv::Shared().FonsFile());
        written = true;
    }
    return std::string("ODBC;DSN=") + OdbcEnv::kFonsDsn + ";UID=;PWD=;";
}

// The server is loaded on the first call and shared from then on. The password goes into the text
// alone, so a wrong one still names a server that is up and filled. Unquoted, a ";" in it would
// end the PWD item.
std::string PgText(const std::string& password = PgServer::kPassword) {
    OdbcEnv::Shared();
    PgServer& pg = PgServer::Shared();
    static bool loaded = false;
    if (!loaded) {
        pg.LoadFundData(test::SmallFundData(), "fons");
        loaded = true;
    }
    return "ODBC;Driver=" + std::string(OdbcEnv::kPgDriver) + ";Server=127.0.0.1;Port=" + std::to_string(pg.port()) +
           ";Database=fons;UID=" + PgServer::kUser + ";PWD=" + db::QuoteConnectValue(password) + ";";
}

// Returns the description of the db::Error that f throws. If f completes, the text "(no error)"
// contains none of the fragments searched for, so a missing error fails the search. Other
// exceptions pass through.
std::string DescriptionOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::Error& e) {
        return e.Description();
    }
    return "(no error)";
}

TEST(OdbcSources, ListsTheDriverManagersDataSourcesSortedWithEachDriverOnce) {
    OdbcEnv::Shared();
    const auto lists = db::GetDSNsAndDrivers();
    EXPECT_EQ(lists.dsns, (std::vector<std::string>{"(Ninguno)", "MerivoAltres", "MerivoFons", "MerivoPg"}));
    EXPECT_EQ(lists.drivers, (std::vector<std::string>{"Merivo PostgreSQL", "Merivo SQLite3"}));
}

TEST(OdbcSources, ConnectionTexts) {
    struct Case {
        // The values stand in the order data source, user, password, database, driver, server.
        db::OdbcLogon logon;
        const char* text;
    } cases[] = {
        {{"Fons", "u", "", "hist", "", ""}, "ODBC;DSN=Fons;UID=u;PWD=;Database=hist;"},
        {{"(Ninguno)", "", "", "", "SQL Server", "srv"}, "ODBC;Driver=SQL Server;Server=srv;UID=;PWD=;"},
        {{"", "", "", "", "SQL Server", "srv"}, "ODBC;Driver=SQL Server;Server=srv;UID=;PWD=;"},
        // A typed ";" cannot add an attribute of its own.
        {{"Fons", "u", "a;Database=altra", "", "", ""}, "ODBC;DSN=Fons;UID=u;PWD={a;Database=altra};"},
        {{"Fons", "u", "}x{", "d b", "", ""}, "ODBC;DSN=Fons;UID=u;PWD={}}x{};Database=d b;"},
        {{"", "u", "p", "", "Driver {x}", "h;ost"}, "ODBC;Driver={Driver {x}}};Server={h;ost};UID=u;PWD=p;"},
    };
    // A value with ";" or "}" goes in braces with each "}" doubled, while "{" stays single: "}x{"
    // becomes "{}}x{}". A blank needs no braces, as in "d b".
    for (const auto& c : cases) {
        const std::string text = db::BuildConnectText(c.logon);
        EXPECT_EQ(text, c.text);
        // And every value reads back as typed.
        auto pwd = db::FindConnectItem(text, "PWD");
        ASSERT_TRUE(pwd) << text;
        EXPECT_EQ(pwd->value, c.logon.pwd) << text;
        const bool dsn = !c.logon.dsn.empty() && c.logon.dsn != db::kNoDataSource;
        // A data source gives DSN, UID and PWD, three items; a driver gives Driver, Server, UID
        // and PWD, four; a database adds one. The password "a;Database=altra" must leave the count
        // at three, where an unquoted one would make it four.
        EXPECT_EQ(db::ParseConnectText(text).size(), (dsn ? 3u : 4u) + (c.logon.database.empty() ? 0u : 1u)) << text;
    }
}

TEST(OdbcSources, ParsingConnectionTexts) {
    auto items = db::ParseConnectText("odbc;DSN=a; UID =b;junk;PWD={x}};y};Extra={open");
    // The four are DSN, UID, PWD and Extra: the prefix is dropped in lower case too, "junk" has no
    // "=" and is skipped, and the blanks around the key UID are trimmed. Inside braces "}}" reads
    // as one "}" and ";" is plain text, so the password is "x};y".
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].key, "DSN");
    EXPECT_EQ(items[1].key, "UID");
    EXPECT_EQ(items[1].value, "b");
    EXPECT_EQ(items[2].value, "x};y");
    EXPECT_EQ(items[3].value, "open") << "an unclosed brace runs to the end";
    EXPECT_EQ(db::StripOdbcPrefix("Odbc;DSN=a;"), "DSN=a;");
    EXPECT_EQ(db::StripOdbcPrefix("DSN=a;"), "DSN=a;");
}

TEST(OdbcConnect, TheCompletedTextNamesTheSourceAndReconnects) {
    OdbcEnv& env = OdbcEnv::Shared();
    const std::string viaDsn = FonsDsnText();
    // Without a data source the SQLite driver gives back an empty DSN= and no
    // Driver=; the driver item must be put back.
    const std::string viaDriver =
        "ODBC;Driver=" + std::string(OdbcEnv::kSqliteDriver) + ";Database=" + env.FonsFile() + ";";
    for (const std::string& text : {viaDsn, viaDriver}) {
        SCOPED_TRACE(text);
        auto d = db::OpenOdbc(text);
        const std::string completed = d->Connect();
        EXPECT_EQ(completed.rfind("ODBC;", 0), 0u) << completed;
        const bool dsn = text == viaDsn;
        auto source = db::FindConnectItem(completed, dsn ? "DSN" : "Driver");
        ASSERT_TRUE(source) << completed;
        EXPECT_EQ(source->value, dsn ? OdbcEnv::kFonsDsn : OdbcEnv::kSqliteDriver);
        if (!dsn) {
            EXPECT_FALSE(db::FindConnectItem(completed, "DSN")) << completed;
        }
        auto again = db::OpenOdbc(completed);
        EXPECT_EQ(db::AsInt(again->OpenRecordset("SELECT count(*) FROM gestora")->Rows()[0][0]), 3);
    }
}

TEST(OdbcConnect, FailuresCarryTheDriverManagersDescription) {
    OdbcEnv::Shared();
    EXPECT_NE(DescriptionOf([] { db::OpenOdbc("ODBC;DSN=NoSuchSource;"); }).find("Data source name not found"),
              std::string::npos);
    std::string wrong;
    ASSERT_NO_THROW(wrong = PgText("wrong"));
    EXPECT_NE(DescriptionOf([&] { db::OpenOdbc(wrong); }).find("password authentication failed"), std::string::npos);

    // The database check shows the same description and answers No.
    test::RecordingHost host;
    SourceType type = SourceType::Odbc;
    std::string connection = "ODBC;DSN=NoSuchSource;UID=;PWD=;";
    EXPECT_EQ(CheckDatabase(type, connection), Answer::No);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("Data source name not found"), std::string::npos) << host.messages[0].text;
    EXPECT_EQ(connection, "ODBC;DSN=NoSuchSource;UID=;PWD=;");
}

// A connection text longer than the driver call's 16-bit length can carry
// is refused before the call, never cut to what the length wraps to (here
// the text that wraps to its own first item, which would connect).
TEST(OdbcConnect, ATextLongerThanTheCallCarriesIsRefusedNotCut) {
    FonsDsnText();
    const std::string head = std::string("ODBC;DSN=") + OdbcEnv::kFonsDsn + ";ReadOnly=1;";
    const size_t headBytes = head.size() - 5;  // what reaches the call of it: "ODBC;" goes
    const auto padded = [&](size_t callBytes) { return head + "X=" + std::string(callBytes - headBytes - 2, 'a'); };
    const std::string refused = " bytes long, more than the 32767 a connection can take: it was not used.";
    struct Case {
        size_t bytes;
        bool connects;
    } cases[] = {
        {32767, true},
        {32768, false},
        {40 * 1024, false},
        {65536 + headBytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string text = padded(c.bytes);
        if (c.connects) {
            EXPECT_NO_THROW(db::OpenOdbc(text));
            continue;
        }
        try {
            db::OpenOdbc(text);
            ADD_FAILURE() << "connected";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.Number(), kErrInvalidArgument);
            EXPECT_EQ(e.Description(), "The connection text is " + std::to_string(c.bytes) + refused);
        }
    }
    // A document told to bind to it says so in the words of a failed connection.
    test::RecordingHost host;
    Definition d{Definition::NoBind{}};
    d.BindDatabase(SourceType::Odbc, padded(65536 + headBytes));
    EXPECT_EQ(d.source_type, SourceType::None);
    EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"error al obrir la DB -> The connection text is " +
                                                            std::to_string(65536 + headBytes) + refused});
}

// Tests on the PostgreSQL server; a server that cannot start fails them with its reason.
class OdbcQueries : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an empty
    // pg.
    void SetUp() override {
        try {
            pg = PgText();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
    std::string pg;
};

// Errors found when the statement is prepared and those found only when it
// runs both come back in the driver's words.
TEST_F(OdbcQueries, ErrorsAtPrepareAndAtExecute) {
    struct Case {
        std::string connect;
        const char* sql;
        const char* says;
    } cases[] = {
        {FonsDsnText(), "SELECT nom FROM nosuch", "no such table: nosuch"},
        {FonsDsnText(), "SELECT abs(-9223372036854775807 - 1) FROM gestora", "integer overflow"},
        {pg, "SELECT nom FROM nosuch", "relation \"nosuch\" does not exist"},
        {pg, "SELECT 1 / (idgestora - 1) FROM gestora", "division by zero"},
    };
    // The second and fourth statements are well formed and fail on a value: abs() of the lowest
    // 64-bit integer has no 64-bit result, and idgestora - 1 is 0 for manager 1. The missing
    // tables are found before any row is read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto d = db::OpenOdbc(c.connect);
        try {
            d->OpenRecordset(c.sql);
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_NE(e.Description().find(c.says), std::string::npos) << e.Description();
            EXPECT_EQ(e.Number(), 3146);
        }
        // The connection is still good afterwards.
        EXPECT_EQ(db::AsInt(d->OpenRecordset("SELECT count(*) FROM gestora")->Rows()[0][0]), 3);
    }
}

TEST_F(OdbcQueries, ReadOnlyEvenForAWriteThatReturnsRows) {
    auto d = db::OpenOdbc(pg);
    // The role may write; the connection may not.
    EXPECT_NE(d->Connect().find(";ReadOnly=1;"), std::string::npos) << d->Connect();
    EXPECT_NE(DescriptionOf([&] {
                  d->OpenRecordset("SELECT 1; INSERT INTO gestora VALUES (99, 'x')");
              }).find("Only one SQL statement"),
              std::string::npos);
    // A ";" inside a literal, a quoted name or a comment is no second statement.
    EXPECT_EQ(d->OpenRecordset("SELECT ';x' AS \"a;b\" /* ; y */ -- ; z\n FROM gestora WHERE nom <> 'it''s;'; ")
                  ->RecordCount(),
              3);
    for (const char* write :
         {"INSERT INTO gestora VALUES (99, 'x') RETURNING idgestora", "UPDATE gestora SET nom = 'x'",
          "WITH a AS (SELECT 1) DELETE FROM gestora", " select_x()"})
        EXPECT_NE(DescriptionOf([&] { d->OpenRecordset(write); }).find("Invalid operation"), std::string::npos)
            << write;
    EXPECT_EQ(db::AsInt(db::OpenOdbc(pg)->OpenRecordset("SELECT count(*) FROM gestora WHERE nom <> 'x'")->Rows()[0][0]),
              3);
}

TEST_F(OdbcQueries, ValuesOfEveryKindAndRepeatedStatements) {
    auto d = db::OpenOdbc(pg);
    auto rs = d->OpenRecordset(
        "SELECT CAST(? AS integer) AS i, CAST(? AS bigint) AS b, CAST(? AS double precision) AS r, CAST(? AS text) AS "
        "t,"
        " CAST(? AS date) AS d, CAST(NULL AS integer) AS n, TIMESTAMP '1899-12-29 06:00:00' AS ts",
        {db::Value(int64_t{-7}), db::Value(int64_t{5000000000}), db::Value(0.1), db::Value(std::string("Comú")),
         db::Value(Date::FromYmd(1899, 12, 29))});
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Field("i"), db::Value(int64_t{-7}));
    EXPECT_EQ(rs->Field("b"), db::Value(int64_t{5000000000}));
    EXPECT_EQ(rs->Field("r"), db::Value(0.1));
    EXPECT_EQ(db::AsText(rs->Field("t")), "Comú");
    EXPECT_EQ(rs->Field("d"), db::Value(Date::FromYmd(1899, 12, 29)));
    EXPECT_TRUE(db::IsNull(rs->Field("n")));
    EXPECT_EQ(rs->Field("ts"), db::Value(-1 + 0.25)) << "the day serial plus the time of day";
    EXPECT_EQ(db::AsDate(rs->Field("ts")), Date::FromYmd(1899, 12, 29));

    // A prepared statement runs again with other parameters.
    const std::string sql = "SELECT nom FROM fons WHERE idfons = ?";
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(db::AsText(d->OpenRecordset(sql, {db::Value(int64_t{10})})->Field(0)), "Alfa Renda");
        EXPECT_EQ(db::AsText(d->OpenRecordset(sql, {db::Value(int64_t{12})})->Field(0)), "Beta Europa");
    }
    EXPECT_THROW(d->OpenRecordset(sql, {}), db::Error) << "a parameter short";
    d->Close();
    EXPECT_FALSE(d->IsOpen());
    EXPECT_THROW(d->OpenRecordset(sql, {db::Value(int64_t{10})}), db::Error);
}

// Numbers come through the drivers as their own text, parsed here: the same
// value, bit for bit, as the driver's conversion gives when the rows are read
// value by value (a text too long for a block's cell makes them so), for
// random doubles, the ends of the range and values that are no plain number.
std::vector<double> SomeDoubles() {
    std::vector<double> out = {0.0,
                               -0.0,
                               1.0,
                               0.1,
                               -2.5,
                               1e22,
                               123456789012345678.0,
                               DBL_MAX,
                               -DBL_MAX,
                               DBL_MIN,
                               5e-324,
                               -1e-310,
                               0.30000000000000004};
    std::mt19937_64 bits(22);
    while (out.size() < 4000) {
        const uint64_t b = bits();
        double v = 0;
        std::memcpy(&v, &b, sizeof v);
        if (std::isfinite(v)) out.push_back(v);
    }
    return out;
}

// Table n (k, v): rows 1 ... plain hold plain numbers, the rows after them
// one odd value each.
void ExpectNumbersAsTheDriverConvertsThem(db::Database& d, int64_t plain, int64_t total) {
    const std::string slow = ", '" + std::string(300, 'x') + "' AS t";
    const auto same = [&](const std::string& where, const std::vector<db::Value>& params) {
        auto got = d.OpenRecordset("SELECT v FROM n WHERE " + where + " ORDER BY k", params);
        auto want = d.OpenRecordset("SELECT v" + slow + " FROM n WHERE " + where + " ORDER BY k", params);
        ASSERT_EQ(got->RecordCount(), want->RecordCount());
        for (size_t i = 0; i < got->Rows().size(); ++i) {
            const db::Value &g = got->Rows()[i][0], &w = want->Rows()[i][0];
            ASSERT_EQ(g.index(), w.index()) << "row " << i;
            if (const double* x = std::get_if<double>(&w)) {
                const double y = std::get<double>(g);
                EXPECT_EQ(std::memcmp(x, &y, sizeof y), 0) << "row " << i << ": " << *x << " read as " << y;
            } else {
                EXPECT_EQ(g, w) << "row " << i;
            }
        }
    };
    // The plain numbers together: one odd value sends the whole query the slow way.
    same("k <= ?", {db::Value(plain)});
    for (int64_t k = plain + 1; k <= total; ++k) {
        SCOPED_TRACE(k);
        same("k = ?", {db::Value(k)});
    }
}

TEST(OdbcValues, NumbersThroughSqliteOdbcAreWhatItsOwnConversionGives) {
    OdbcEnv::Shared();
    test::TempDir dir;
    const std::string path = dir.File("nombres.db");
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "CREATE TABLE n (k INTEGER PRIMARY KEY, v REAL); BEGIN", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "INSERT INTO n (v) VALUES (?)", -1, &insert, nullptr), SQLITE_OK);
    const auto add = [&](auto bind) {
        bind(insert);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    };
    for (double v : SomeDoubles()) add([v](sqlite3_stmt* s) { sqlite3_bind_double(s, 1, v); });
    const int64_t plain = sqlite3_last_insert_rowid(h);
    // Texts in a REAL column stay texts unless they are numbers.
    for (const char* text : {"abc", "",      " 12", "12 ", "+3", "1e999", "-1e999", "inf",    "NaN",  "0x1p3",
                             "1,5", "12abc", "1e",  ".5",  "5.", "-",     "--1",    "1e-400", "1e+5", "00012.50"})
        add([text](sqlite3_stmt* s) { sqlite3_bind_text(s, 1, text, -1, SQLITE_TRANSIENT); });
    add([](sqlite3_stmt* s) { sqlite3_bind_null(s, 1); });
    const int64_t total = sqlite3_last_insert_rowid(h);
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);

    auto d = db::OpenOdbc("ODBC;Driver=" + std::string(OdbcEnv::kSqliteDriver) + ";Database=" + path + ";");
    ExpectNumbersAsTheDriverConvertsThem(*d, plain, total);
}

TEST_F(OdbcQueries, NumbersThroughPsqlOdbcAreWhatItsOwnConversionGives) {
    std::string sql = "CREATE TABLE n (k integer PRIMARY KEY, v double precision);\nINSERT INTO n VALUES ";
    int64_t k = 0;
    char text[64];
    for (double v : SomeDoubles()) {
        std::snprintf(text, sizeof text, "%.17g", v);
        sql += k == 0 ? "(" : ",(";
        sql += std::to_string(++k) + ", '" + text + "')";
    }
    const int64_t plain = k;
    for (const char* odd : {"'NaN'", "'Infinity'", "'-Infinity'", "NULL"}) {
        sql += ",(" + std::to_string(++k) + ", ";
        sql += std::string(odd) + ")";
    }
    sql += ";\nGRANT SELECT ON n TO " + std::string(PgServer::kUser) + ";\n";
    PgServer::Shared().Psql("fons", sql);
    auto d = db::OpenOdbc(pg);
    ExpectNumbersAsTheDriverConvertsThem(*d, plain, k);
    // A numeric column is a number too, with more digits than a double holds.
    auto rs = d->OpenRecordset("SELECT CAST('12345678901234567890.123456789' AS numeric) AS x, CAST(1.5 AS real) AS y");
    EXPECT_EQ(rs->Field("x"), db::Value(12345678901234567890.123456789));
    EXPECT_EQ(rs->Field("y"), db::Value(1.5));
}

// Another session holds the price table locked: every call that waits on it
// (the prepare too, where psqlODBC asks the server for the result columns)
// ends at the deadline or at the user's stop, window events running
// meanwhile, and once the lock goes the same statements answer.
TEST_F(OdbcQueries, ALockedTableEndsAtTheDeadlineOrTheStop) {
    struct Stopping : test::RecordingHost {
        bool stop = false;
        bool CancelRequested() override { return stop && events >= 3; }
    };
    enum class How { Deadline, HostStop, ReaderStop };
    struct Case {
        const char* name;
        How how;
        bool probe;
        std::string sql;
    };
    const std::vector<Case> cases = {
        {"a query at its deadline", How::Deadline, false, "SELECT data, valor FROM historic_fons WHERE fons = ?"},
        {"a probe at its deadline", How::Deadline, true, "SELECT * FROM historic_fons WHERE data = ?"},
        {"a query the user stops", How::HostStop, false, "SELECT valor FROM historic_fons WHERE fons = ?"},
        {"a query a reader is told to stop", How::ReaderStop, false, "SELECT data FROM historic_fons WHERE fons = ?"},
    };
    const auto param = [](const Case& c) {
        return c.probe ? db::Value(Date::FromYmd(2024, 1, 8)) : db::Value(int64_t{10});
    };
    db::SetQueryTimeout(std::chrono::milliseconds(1000));
    struct Restore {
        ~Restore() { db::SetQueryTimeout(db::kDefaultQueryTimeout); }
    } restore;
    auto d = db::OpenOdbc(pg);
    {
        std::unique_ptr<PgServer::TableLock> lock;
        ASSERT_NO_THROW(lock = PgServer::Shared().LockTable("fons", "historic_fons"));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Stopping host;
            host.stop = c.how == How::HostStop;
            std::atomic<bool> stop{c.how == How::ReaderStop};
            std::optional<db::NoWindowEventsHere> reader;
            if (c.how == How::ReaderStop) reader.emplace(&stop);
            const auto run = [&] {
                if (c.probe)
                    d->Probe(c.sql, {param(c)});
                else
                    d->OpenRecordset(c.sql, {param(c)});
            };
            if (c.how == How::Deadline) {
                try {
                    run();
                    ADD_FAILURE() << "answered through the lock";
                } catch (const db::Error& e) {
                    EXPECT_EQ(e.Number(), kErrQueryTimeout) << e.Description();
                    EXPECT_EQ(e.Description(),
                              "The database did not answer within 1 seconds, the time a query may take: the query "
                              "was stopped.");
                }
                EXPECT_GT(host.events, 0) << "window events run while the query waits";
            } else {
                EXPECT_THROW(run(), SolveCancelled);
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingHost host;
        if (c.probe)
            EXPECT_NO_THROW(d->Probe(c.sql, {param(c)}));
        else
            EXPECT_GT(d->OpenRecordset(c.sql, {param(c)})->RecordCount(), 0);
    }
}

}  // namespace
}  // namespace merivo
