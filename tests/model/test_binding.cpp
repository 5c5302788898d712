// Binding a problem definition to a real fund database, and the database check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "model/definition.h"
#include "model_env.h"

namespace merivo::test {
namespace {

// Creates temporary SQLite fund databases, points the defaults at them, and checks what a
// Definition loads and what CheckDatabase reports. Tests damage a database with ExecSql, or choose
// a path that cannot be opened, then read the recorded messages and the resulting state. Binding
// supplies a sound default database, Check reuses it for the database probes, and OdbcCheck adds a
// registered driver so the same file can be reached through ODBC. The defaults are global, so a
// test must set them before it constructs the Definition that reads them.
const std::string kOpenFailed = "error al obrir la DB -> ";

// States the unbound condition in one place. One restriction survives even without a database, and
// its list has two entries because index 0 is kept as a placeholder in front of the counted ones.
void ExpectNoDatabase(const Definition& d) {
    EXPECT_EQ(d.source_type, SourceType::None);
    EXPECT_EQ(d.connect_string, "");
    EXPECT_EQ(d.database, nullptr);
    EXPECT_EQ(d.manager_count(), 0);
    EXPECT_EQ(d.fund_count(), 0);
    EXPECT_TRUE(d.manager_list().empty());
    EXPECT_TRUE(d.fund_list().empty());
    EXPECT_TRUE(d.fund_bounds_list().empty());
    EXPECT_EQ(d.restriction_count(), 1);
    EXPECT_EQ(d.restriction_list().size(), 2u);
}

// The engine's own description follows the prefix and varies with the cause, so only its presence
// is tested: the text must be longer than the prefix.
void ExpectModelMessage(const MessageCall& m, const std::string& prefix) {
    EXPECT_EQ(m.text.substr(0, prefix.size()), prefix) << m.text;
    EXPECT_GT(m.text.size(), prefix.size()) << "no engine description: " << m.text;
    EXPECT_EQ(m.caption, "Tarquel");
    EXPECT_EQ(m.icon, Icon::None);
    EXPECT_EQ(m.buttons, Buttons::OK);
}

class Binding : public ModelTest {
protected:
    // The database member is built before this body runs, so its path is valid here. The base
    // class has saved the previous defaults by then and puts them back at the end.
    Binding() : db_(SmallFundData()) { DefaultDatabase(db_.path()); }
    TempFundDb db_;
};

TEST_F(Binding, NewDefinitionBindsToTheDefaultDatabase) {
    // These changes come after the fixture's DefaultDatabase, which resets the whole record, and
    // before the Definition, which takes its parameters from it.
    defaults().parameters.lambda = 0.94;
    defaults().parameters.return_count = 120;
    defaults().parameters.last_date = Date::FromYmd(2024, 1, 12);
    defaults().parameters.smoothing = 1;
    Definition d;
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(d.source_type, SourceType::File);
    EXPECT_EQ(d.connect_string, db_.path());
    ASSERT_NE(d.database, nullptr);

    ASSERT_EQ(d.manager_count(), 3);
    const char* managers[] = {"Alfa Gestió", "Beta Inversions", "Gamma Buida"};
    for (int i = 1; i <= 3; ++i) {
        // Managers are numbered from 1 and sorted by name, while the array starts at 0. Binding
        // selects the first one.
        EXPECT_EQ(d.manager(i).name, managers[i - 1]);
        EXPECT_EQ(d.manager(i).id, i);
        EXPECT_EQ(d.manager(i).selected, i == 1);
    }
    // Only the selected manager's funds are loaded, so the count is 2 although the database also
    // holds a fund with id 12. Each starts selected, with bounds from 0 to 1.
    ASSERT_EQ(d.fund_count(), 2);
    EXPECT_EQ(d.fund(1).name, "Alfa Renda");
    EXPECT_EQ(d.fund(1).id, 10);
    EXPECT_EQ(d.fund(2).name, "Comú Mixt");
    EXPECT_EQ(d.fund(2).id, 11);
    EXPECT_TRUE(d.fund(1).selected && d.fund(2).selected);
    ASSERT_EQ(d.fund_bounds_list().size(), 2u);
    EXPECT_EQ(d.fund_bounds(2).min, 0.0);
    EXPECT_EQ(d.fund_bounds(2).max, 1.0);
    EXPECT_EQ(d.restriction_count(), 1);
    EXPECT_EQ(d.restriction(0).name, "Dummy restriction");
    EXPECT_EQ(d.restriction(1).name, "Dummy restriction");
    // A restriction holds one coefficient for each listed fund, here two zeros.
    EXPECT_EQ(d.restriction(1).coef, (std::vector<double>{0, 0}));

    EXPECT_EQ(d.parameters.problem_type, 0);
    EXPECT_EQ(d.parameters.last_date, Date::FromYmd(2024, 1, 12));
    EXPECT_EQ(d.parameters.return_count, 120);
    // The values not set above are those of a fresh defaults record.
    EXPECT_EQ(d.parameters.lag, 10);
    EXPECT_EQ(d.parameters.lambda, 0.94);
    EXPECT_EQ(d.parameters.fixed_value, 5);
    EXPECT_EQ(d.parameters.point_count, 100);
    EXPECT_EQ(d.parameters.rate, 3);
    EXPECT_EQ(d.parameters.smoothing, 1);
    EXPECT_EQ(d.log_text, "");
}

TEST_F(Binding, LaterDefaultsReachOnlyNewDefinitions) {
    Definition first;
    defaults().parameters.lambda = 0.5;
    Definition second;
    // A definition keeps its own copy of the parameters, so the first still has the 20 it was
    // created with.
    EXPECT_EQ(first.parameters.lambda, 20);
    EXPECT_EQ(second.parameters.lambda, 0.5);
}

TEST_F(Binding, FillClassResetsRestrictionsAndParameters) {
    Definition d;
    d.add_restriction(1);
    d.add_restriction(2);
    d.set_fund_bounds(1, {0.3, 0.6});
    d.parameters.lambda = 0.1;
    d.parameters.problem_type = kProblemFrontier;
    d.log_text = "x";
    // The entry is changed on a copy and written back, which marks manager 2 as selected without
    // going through select_manager and its loading of funds.
    ListEntry other = d.manager(2);
    other.selected = true;
    d.set_manager(2, other);

    // Binding again to the same file is still a full reset: added restrictions, bounds, the
    // selected manager, parameters and log all return to their starting state.
    d.BindDatabase(SourceType::File, db_.path());
    EXPECT_EQ(d.restriction_count(), 1);
    EXPECT_EQ(d.restriction(1).coef, (std::vector<double>{0, 0}));
    EXPECT_EQ(d.fund_bounds(1).min, 0.0);
    EXPECT_EQ(d.selected_manager(), 1);
    EXPECT_EQ(d.fund(1).name, "Alfa Renda");
    EXPECT_EQ(d.parameters.lambda, 20);
    EXPECT_EQ(d.parameters.problem_type, 0);
    EXPECT_EQ(d.log_text, "");
    EXPECT_TRUE(host_.messages.empty());
}

TEST_F(Binding, DefaultTypeOneEndsOnTheDefaultFile) {
    defaults().source_type = SourceType::Default;  // would name itself; read as the file type
    Definition d;
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(d.source_type, SourceType::File);
    EXPECT_EQ(d.connect_string, db_.path());
    EXPECT_EQ(d.manager_count(), 3);
}

TEST_F(Binding, ManagerWithoutFundsFirst) {
    db::FundData data = SmallFundData();
    data.managers[2].name = "Aaa Buida";  // the fundless manager sorts first
    TempFundDb other(data);
    DefaultDatabase(other.path());
    Definition d;
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(d.manager(1).name, "Aaa Buida");
    EXPECT_EQ(d.fund_count(), 0);
    EXPECT_TRUE(d.fund_list().empty());
    // Bounds and coefficients follow the length of the fund list, so with no funds both are empty,
    // yet the one restriction itself stays.
    EXPECT_TRUE(d.fund_bounds_list().empty());
    EXPECT_EQ(d.restriction_count(), 1);
    EXPECT_TRUE(d.restriction(1).coef.empty());
}

TEST_F(Binding, DefaultThatCannotBeOpened) {
    TempDir dir;
    std::ofstream(dir.File("notes.db")) << "just some text, not a database\n";
    TempFundDb foreign(db::FundData{}, "foreign.db");
    // This file is a valid database without its manager table, so the failure comes while reading
    // and not while opening. It must end in the same message and the same unbound state.
    ExecSql(foreign.path(), "DROP TABLE gestora");
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing file", dir.File("missing.db")},
        {"not a database", dir.File("notes.db")},
        {"a folder", dir.path()},
        {"no gestora table", foreign.path()},  // opens, but its tables cannot be read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's host is shared by the cases, so it is cleared to let each one expect
        // exactly one message.
        host_.messages.clear();
        DefaultDatabase(c.path);
        Definition d;
        ASSERT_EQ(host_.messages.size(), 1u);
        ExpectModelMessage(host_.messages[0], kOpenFailed);
        ExpectNoDatabase(d);
    }
}

TEST_F(Binding, LoadDbOnAnotherSourceReplacesTheBinding) {
    Definition d;
    TempDir dir;
    // A failed load does not fall back on the earlier binding: the working database is let go and
    // the source becomes None.
    d.LoadDatabase(SourceType::File, dir.File("missing.db"));
    ASSERT_EQ(host_.messages.size(), 1u);
    ExpectModelMessage(host_.messages[0], kOpenFailed);
    EXPECT_EQ(d.source_type, SourceType::None);
    EXPECT_EQ(d.connect_string, "");
    EXPECT_EQ(d.database, nullptr);
    // Loading without a database gives empty lists and posts nothing; the message count at the end
    // of the test is still the 1 from the failed load.
    d.load_managers();
    d.load_funds();
    EXPECT_EQ(d.manager_count(), 0);
    EXPECT_EQ(d.fund_count(), 0);

    struct Case {
        SourceType type;
        SourceType source_type;
    };
    // Codes a file may hold that name no type open nothing.
    const SourceType none = SourceType::None, file = SourceType::File;
    // The order matters: sources that open alternate with ones that do not, so the same object is
    // seen to bind, to let go and to bind again.
    for (Case c : {Case{SourceType::Default, file}, Case{none, none}, Case{SourceOfCode(7), none},
                   Case{SourceOfCode(-2), none}, Case{file, file}}) {
        d.LoadDatabase(c.type, db_.path());
        EXPECT_EQ(d.source_type, c.source_type) << SourceCode(c.type);
        EXPECT_EQ(d.connect_string, c.source_type != none ? db_.path() : "") << SourceCode(c.type);
        EXPECT_EQ(d.database != nullptr, c.source_type != none) << SourceCode(c.type);
    }
    EXPECT_EQ(host_.messages.size(), 1u);
}

TEST_F(Binding, EmptyManagerTableEndsCleanly) {
    ExecSql(db_.path(), "DELETE FROM gestora");
    Definition d;
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(d.source_type, SourceType::File);
    EXPECT_EQ(d.manager_count(), 0);
    // Managers count from 1, so 0 means that none is selected.
    EXPECT_EQ(d.selected_manager(), 0);
    EXPECT_EQ(d.fund_count(), 0);
    EXPECT_TRUE(d.fund_bounds_list().empty());
    EXPECT_EQ(d.restriction_count(), 1);
}

TEST_F(Binding, FundQueryListsOnlyTheSelectedManagersFunds) {
    // Names that would break a query built by pasting text.
    db::FundData data = SmallFundData();
    data.managers[0].name = "Alfa' OR 1=1 --";
    data.funds[0].name = "Renda \"Plus\"; DROP TABLE fons";
    TempFundDb other(data);
    DefaultDatabase(other.path());
    Definition d;
    ASSERT_EQ(d.fund_count(), 2);
    // The new name moves fund 10 behind Comú Mixt, since funds are sorted by name.
    EXPECT_EQ(d.fund(1).name, "Comú Mixt");
    EXPECT_EQ(d.fund(2).name, "Renda \"Plus\"; DROP TABLE fons");
    d.select_manager(2);
    ASSERT_EQ(d.fund_count(), 2);
    // Fund 12 comes before 11, so the order does not follow the ids. Fund 11 is listed under both
    // managers.
    EXPECT_EQ(d.fund(1).id, 12);
    EXPECT_EQ(d.fund(2).id, 11);
}

TEST_F(Binding, AManagerWhoseFundsCannotBeReadChangesNothing) {
    TempFundDb other(SmallFundData());
    DefaultDatabase(other.path());
    Definition d;
    d.set_fund_bounds(2, {0.1, 0.3});
    d.select_funds({true, false});
    // The table is dropped after binding, so the manager list is already loaded and only the query
    // for the next manager's funds can fail.
    ExecSql(other.path(), "DROP TABLE gestora_fons");
    EXPECT_THROW(d.select_manager(2), db::Error);
    // The funds must be read before anything is replaced: after the error the selected manager,
    // the fund flags and the bounds are those set above.
    EXPECT_EQ(d.selected_manager(), 1);
    ASSERT_EQ(d.fund_count(), 2);
    EXPECT_EQ(d.fund(1).id, 10);
    EXPECT_FALSE(d.fund(2).selected);
    EXPECT_EQ(d.fund_bounds(2).max, 0.3);
}

// The one rule for a type and text: the default database as what it is,
// ODBC, a file, anything else none; and the one way ODBC is told.
TEST_F(Binding, TheSourceRuleIsWrittenOnce) {
    const SourceType none = SourceType::None, odbcType = SourceType::Odbc, file = SourceType::File;
    struct Case {
        SourceType type;
        std::string connection;
        SourceType source_type;
        std::string text;
    } cases[] = {
        {SourceType::Default, "ignored", file, ""},  // the default file, below
        {odbcType, "ODBC;DSN=x;", odbcType, "ODBC;DSN=x;"},
        {file, "/data/fons.db", file, "/data/fons.db"},
        {none, "/data/fons.db", none, ""},
        {SourceOfCode(4), "x", none, ""},
        {SourceOfCode(-1), "x", none, ""},
    };
    // The path exists only at run time, so it is filled in here. The default type drops the text
    // it was given and takes the defaults' own.
    cases[0].text = db_.path();
    for (const auto& c : cases) {
        const SourceRef r = ResolveSource(c.type, c.connection);
        EXPECT_EQ(r.source_type, c.source_type) << SourceCode(c.type);
        EXPECT_EQ(r.text, c.text) << SourceCode(c.type);
    }
    // Either the type or the text can mark a source as ODBC. The text counts when it begins with
    // "ODBC;" in upper or lower case, whatever the type; the bare word without a semicolon, or a
    // path that merely contains it, does not.
    struct Odbc {
        SourceType source_type;
        const char* text;
        bool odbc;
    } odbc[] = {{odbcType, "DSN=x;", true},     {file, "ODBC;DSN=x;PWD=y;", true}, {none, "odbc;DSN=x;", true},
                {file, "/data/odbc.db", false}, {SourceType::Default, "", false},  {file, "ODBC", false}};
    for (const auto& o : odbc)
        EXPECT_EQ(IsOdbcSource(o.source_type, o.text), o.odbc) << SourceCode(o.source_type) << " " << o.text;
}

// Adds nothing to its base; the separate name groups the CheckDatabase tests.
class Check : public Binding {};

TEST_F(Check, SoundDatabasePasses) {
    SourceType type = SourceType::File;
    std::string connection = db_.path();
    // Both arguments are passed by reference and may be rewritten. A file source comes back
    // unchanged, while the default source below has its text replaced by the real path.
    EXPECT_EQ(CheckDatabase(type, connection), Answer::Yes);
    EXPECT_EQ(connection, db_.path());
    EXPECT_EQ(type, SourceType::File);

    type = SourceType::Default;
    connection = "ignored";
    EXPECT_EQ(CheckDatabase(type, connection), Answer::Yes);
    EXPECT_EQ(connection, db_.path());  // the default connection text
    EXPECT_TRUE(host_.messages.empty());

    // The check closes its connection: the file can be replaced afterwards.
    ExecSql(db_.path(), "DELETE FROM historic_fons");
}

TEST_F(Check, EachProbeFailsWithItsOwnMessage) {
    struct Case {
        const char* damage;
        const char* message;
    };
    const Case cases[] = {
        {"ALTER TABLE gestora RENAME COLUMN nom TO nom_gestora",
         "no existeix la taula gestora o algun dels seus camps "},
        {"DROP TABLE fons", "no existeix la taula fons o algun dels seus camps "},
        {"ALTER TABLE gestora_fons RENAME COLUMN fons TO idfons",
         "no existeix la taula gestora_fons o algun dels seus camps "},
        {"ALTER TABLE divisa RENAME COLUMN iddivisa TO codi", "no existeix la taula divisa o algun dels seus camps "},
        {"ALTER TABLE historic_fons RENAME COLUMN valor TO preu",
         "no existeix la taula historic_fons o algun dels seus camps "},
        {"DROP TABLE historic_divises", "no existeix la taula historic_divises o algun dels seus camps "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        // Every case damages a fresh database, so an earlier change cannot trigger a probe meant
        // for a later table.
        TempFundDb damaged(SmallFundData());
        ExecSql(damaged.path(), c.damage);
        host_.messages.clear();
        SourceType type = SourceType::File;
        std::string connection = damaged.path();
        EXPECT_EQ(CheckDatabase(type, connection), Answer::No);
        ASSERT_EQ(host_.messages.size(), 1u);  // only the first failing probe speaks
        // The message has the probe's sentence, a line break and then the engine's description;
        // ExpectModelMessage compares the first two and requires the third.
        ExpectModelMessage(host_.messages[0], std::string(c.message) + "\r\n");
    }
}

TEST_F(Check, SourcesThatDoNotOpen) {
    TempDir dir;
    std::ofstream(dir.File("notes.db")) << "not a database";
    for (const std::string& path : {dir.File("missing.db"), dir.File("notes.db")}) {
        host_.messages.clear();
        SourceType type = SourceType::File;
        std::string connection = path;
        EXPECT_EQ(CheckDatabase(type, connection), Answer::No) << path;
        ASSERT_EQ(host_.messages.size(), 1u);
        const auto& m = host_.messages[0];
        EXPECT_FALSE(m.text.empty());
        // A source that does not open must be reported as such, not as a missing table, so the
        // probes' wording must be absent.
        EXPECT_EQ(m.text.find("no existeix"), std::string::npos) << m.text;
        EXPECT_EQ(m.caption, "Tarquel");
        EXPECT_EQ(m.icon, Icon::None);
        EXPECT_EQ(m.buttons, Buttons::OK);
    }
}

TEST_F(Check, OtherTypesAnswerNoSilently) {
    // Codes for no usable type get the answer No without a message, and the connection text is
    // left alone even though it names a sound database.
    for (int32_t t : {0, 4, 5, -1}) {
        SourceType type = SourceOfCode(t);
        std::string connection = db_.path();
        EXPECT_EQ(CheckDatabase(type, connection), Answer::No) << t;
        EXPECT_EQ(connection, db_.path());
    }
    EXPECT_TRUE(host_.messages.empty());
}

// The SQLite ODBC driver, registered in the test's own odbcinst.ini.
// A database without keys on fons or gestora_fons may list a fund twice;
// it is refused with the table and the key instead of being solved twice.
// The binding stays: the other managers' funds are still listed.
TEST_F(Binding, AFundListedTwiceIsRefusedNamingTheTableAndTheKey) {
    // SQLite cannot drop a primary key from an existing table, so the rows are copied into new
    // tables without keys that then take the old names. The duplicate inserts below depend on
    // this.
    const std::string noKeys =
        "CREATE TABLE f2 (idfons INTEGER, nom TEXT, divisa TEXT); INSERT INTO f2 SELECT * FROM fons;"
        " DROP TABLE fons; ALTER TABLE f2 RENAME TO fons;"
        " CREATE TABLE g2 (gestora INTEGER, fons INTEGER); INSERT INTO g2 SELECT * FROM gestora_fons;"
        " DROP TABLE gestora_fons; ALTER TABLE g2 RENAME TO gestora_fons;";
    // The two duplicates are met at different times. Fund 10 belongs to manager 1, which binding
    // selects, so it fails during the bind; the pair 2, 12 is read only when manager 2 is
    // selected.
    ExecSql(db_.path(), noKeys +
                            " INSERT INTO fons VALUES (10, 'Alfa Renda bis', 'EUR');"
                            " INSERT INTO gestora_fons VALUES (2, 12);");
    // NoBind stops the constructor from binding to the default database, which is this damaged
    // file, so the one message expected comes from the explicit bind.
    Definition d{Definition::NoBind{}};
    d.BindDatabase(SourceType::File, db_.path());
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text, "la taula fons té més d'una fila amb la clau idfons = 10");
    EXPECT_EQ(d.source_type, SourceType::File) << "still bound";
    EXPECT_EQ(d.manager_count(), 3);
    EXPECT_EQ(d.selected_manager(), 1);
    // The repeated key empties the whole fund list instead of dropping just the second row, while
    // the managers stay loaded.
    EXPECT_EQ(d.fund_count(), 0) << "Alfa Gestió lists no fund";
    EXPECT_TRUE(d.fund_bounds_list().empty());

    try {
        d.select_manager(2);
        // Reached only if select_manager does not throw, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "a pair twice was listed";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.Description(), "la taula gestora_fons té més d'una fila amb la clau gestora = 2, fons = 12");
    }
    EXPECT_EQ(d.selected_manager(), 1) << "nothing changes";
    // Selecting a manager with no funds succeeds, which shows that the refusals left the database
    // usable.
    EXPECT_TRUE(d.select_manager(3));
    EXPECT_EQ(d.fund_count(), 0);
}

// Registers the SQLite driver in a private configuration folder before each test. If no driver
// library is found, the skip in SetUp also keeps the test body from running.
class OdbcCheck : public Binding {
protected:
    void SetUp() override {
        std::string lib;
        for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                              "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"})
            if (std::filesystem::exists(p)) lib = p;
        if (lib.empty()) GTEST_SKIP() << "the SQLite ODBC driver (package libsqliteodbc) is not installed";
        // The name in brackets is what the connection strings below give as Driver, so the two
        // must stay the same.
        std::ofstream(ini_.File("odbcinst.ini")) << "[MerivoSQLite]\nDriver=" << lib << "\n";
        std::ofstream(ini_.File("odbc.ini")) << "";
        // unixODBC looks in this folder for odbcinst.ini and takes the user's sources from the
        // file named by ODBCINI. Both must be set before the first connection; the empty odbc.ini
        // keeps the machine's own user sources out of the test.
        setenv("ODBCSYSINI", ini_.path().c_str(), 1);
        setenv("ODBCINI", ini_.File("odbc.ini").c_str(), 1);
    }
    // A member, so that the files outlive SetUp and are still there when the test body connects.
    TempDir ini_;
};

TEST_F(OdbcCheck, WorkingSourceGivesTheCompleteConnectString) {
    SourceType type = SourceType::Odbc;
    std::string connection = "Driver=MerivoSQLite;Database=" + db_.path();
    ASSERT_EQ(CheckDatabase(type, connection), Answer::Yes) << (host_.messages.empty() ? "" : host_.messages[0].text);
    EXPECT_TRUE(host_.messages.empty());
    // The driver may add settings or reorder the text, so the test looks for the parts it needs
    // and does not compare the whole string.
    EXPECT_NE(connection.find("Database=" + db_.path()), std::string::npos) << connection;
    EXPECT_NE(connection.find("MerivoSQLite"), std::string::npos) << connection;

    Definition d{Definition::NoBind{}};
    d.BindDatabase(type, connection);  // the completed text binds again
    EXPECT_EQ(d.source_type, SourceType::Odbc);
    EXPECT_EQ(d.connect_string, connection);
    EXPECT_EQ(d.manager_count(), 3);
    EXPECT_EQ(d.fund_count(), 2);
    EXPECT_EQ(d.fund(2).name, "Comú Mixt");
}

TEST_F(OdbcCheck, ProbeFailsThroughTheDriverToo) {
    // The column is renamed directly in the file, before any ODBC connection opens. The probe must
    // then give the same sentence as for a file source.
    ExecSql(db_.path(), "ALTER TABLE divisa RENAME COLUMN iddivisa TO codi");
    SourceType type = SourceType::Odbc;
    std::string connection = "Driver=MerivoSQLite;Database=" + db_.path();
    EXPECT_EQ(CheckDatabase(type, connection), Answer::No);
    ASSERT_EQ(host_.messages.size(), 1u);
    ExpectModelMessage(host_.messages[0], "no existeix la taula divisa o algun dels seus camps \r\n");
}

}  // namespace
}  // namespace merivo::test
