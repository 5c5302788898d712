// The Jet/ACE reader on real files (fixtures/mdb, expected rows from its
// README), the copy's typed values and dates, and damaged files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "db/engine.h"
#include "db/jet_import.h"
#include "model/classMyData1.h"
#include "support/funddb_fixture.h"
#include "support/recording_host.h"

namespace merivo {
namespace {

using db::Value;
namespace fs = std::filesystem;

std::string Fixture(const std::string& name) { return std::string(MERIVO_FIXTURES) + "/mdb/" + name; }

std::unique_ptr<db::Recordset> Query(db::Database& d, const std::string& sql) { return d.OpenRecordset(sql); }

// A value as the test compares it: its kind and its text.
std::string Show(const Value& v) {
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
    for (const auto& v : rs.Rows().at(i)) out.push_back(Show(v));
    return out;
}

TEST(JetFiles, TypesTableOfAccess97AndAccess2010) {
    const std::vector<std::string> first = {"text:a", "text:b", "int:0", "int:0", "int:0",
                                            "real:0", "text:1981-12-12", "real:0", "int:0"};
    const std::vector<std::string> second = {"text:abcdefg", "text:hijklmnop", "int:2", "int:222", "int:333333333",
                                             "real:444.555", "text:1974-09-21", "real:3.5", "int:1"};
    for (const char* file : {"jet3_types_testV1997.mdb", "ace14_types_testV2010.accdb"}) {
        SCOPED_TRACE(file);
        auto d = db::OpenJetFile(Fixture(file));
        EXPECT_EQ(d->Connect(), Fixture(file));
        auto rs = Query(*d, "SELECT A, B, C, D, E, F, G, H, I FROM Table1 ORDER BY A");
        ASSERT_EQ(rs->RecordCount(), 2);
        EXPECT_EQ(Row(*rs, 0), first);
        EXPECT_EQ(Row(*rs, 1), second);
        EXPECT_EQ(db::AsDate(rs->Rows()[1][6]), Date::FromYmd(1974, 9, 21));
        EXPECT_EQ(std::get<double>(rs->Rows()[1][5]), 444.555) << "the stored double, not a printed form";
        // Every user table is copied, none of the system tables.
        auto tables = Query(*d, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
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
    EXPECT_EQ(db::AsDate(rs->Field("PROJ_INFO_START_DATE")), Date::FromYmd(2006, 2, 3));
}

TEST(JetFiles, TheCopyIsReadOnly) {
    auto d = db::OpenJetFile(Fixture("jet3_types_testV1997.mdb"));
    EXPECT_THROW(d->OpenRecordset("DELETE FROM Table1"), db::Error);
    EXPECT_EQ(Query(*d, "SELECT count(*) FROM Table1")->Rows()[0][0], Value(int64_t{2}));
}

TEST(JetFiles, AnyNameIsOpenedAsJetByItsFirstBytes) {
    test::TempDir dir;
    const std::string renamed = dir.File("prices.dat");
    fs::copy_file(Fixture("ace14_types_testV2010.accdb"), renamed);
    auto ws = db::CreateWorkspace(db::WorkspaceType::Jet);
    auto d = ws->OpenDatabase(renamed, "");
    EXPECT_EQ(Query(*d, "SELECT count(*) FROM Table1")->Rows()[0][0], Value(int64_t{2}));
}

TEST(JetFiles, AFileWithoutTheFundTablesFailsTheFirstProbe) {
    test::RecordingHost host;
    int32_t tipo = 3;
    std::string tira = Fixture("jet4_empty.mdb");
    EXPECT_EQ(CheckDatabase(tipo, tira), 7);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "no existeix la taula gestora o algun dels seus camps \r\nno such table: gestora");
    EXPECT_EQ(host.messages[0].caption, kAppTitle);
    EXPECT_EQ(host.messages[0].icon, Icon::None);
}

// Damaged and foreign files end in a description, never a crash or a hang.
TEST(JetFiles, DamagedFilesGiveAClearDescription) {
    test::TempDir dir;
    std::ifstream in(Fixture("jet3_types_testV1997.mdb"), std::ios::binary);
    const std::string jet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(jet.size(), 50000u);
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;  // part of the description
    } cases[] = {
        {"text.mdb", "not a database at all\n", "is not a Jet/ACE database"},
        {"empty.mdb", "", "is not a Jet/ACE database"},
        {"header.mdb", jet.substr(0, 100), "is damaged: its list of tables cannot be read"},
        // A cut that sends libmdb round its catalogue for ever: the deadline ends it.
        {"cut.mdb", jet.substr(0, 42545), "is damaged: reading it did not come to an end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        const auto start = std::chrono::steady_clock::now();
        try {
            if (c.bytes.size() > 20 * 1024) db::OpenJetFile(path, std::chrono::milliseconds(1500));
            else db::OpenJetFile(path);
            ADD_FAILURE() << "opened";
        } catch (const db::Error& e) {
            EXPECT_NE(e.Description().find(c.says), std::string::npos) << e.Description();
            EXPECT_NE(e.Description().find(path), std::string::npos) << e.Description();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    try {
        db::OpenJetFile(dir.File("missing.mdb"));
        ADD_FAILURE() << "opened";
    } catch (const db::Error& e) {
        EXPECT_NE(e.Description().find("No such file or directory"), std::string::npos) << e.Description();
    }
}

TEST(JetDates, SerialsToText) {
    const auto iso = [](int y, int m, int d) { return Date::FromYmd(y, m, d).Iso(); };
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
    db::JetCopy copy;
    copy.AddTable("Preus \"bruts\"", {{"id", db::kJetLongInt},
                                      {"valor net", db::kJetDouble},
                                      {"dia", db::kJetDateTime},
                                      {"nota", db::kJetMemo},
                                      {"foto", db::kJetBinary},
                                      {"actiu", db::kJetBool}});
    copy.AddRow({int64_t{7}, 1.5, 45000.0, std::string("Fons d'Estalvi"), std::string("\x01\x00\x02", 3), int64_t{1}});
    copy.AddRow({int64_t{8}, db::JetCell{}, -1.25, db::JetCell{}, db::JetCell{}, int64_t{0}});
    copy.AddRow({int64_t{9}, std::nan(""), std::nan(""), std::string(), std::string(), int64_t{0}});
    copy.AddIndex({"dia"});
    copy.AddIndex({"dia"});
    copy.AddIndex({"id", "valor net"});
    EXPECT_EQ(copy.Rows(), 3u);
    auto d = copy.Finish("x.mdb");
    auto rs = d->OpenRecordset(
        "SELECT typeof(id), typeof(\"valor net\"), dia, typeof(nota), typeof(foto), actiu FROM \"Preus \"\"bruts\"\"\" "
        "ORDER BY id");
    ASSERT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(Row(*rs, 0), (std::vector<std::string>{"text:integer", "text:real", "text:" + Date(45000).Iso(),
                                                     "text:text", "text:blob", "int:1"}));
    EXPECT_EQ(Row(*rs, 1), (std::vector<std::string>{"text:integer", "text:null", "text:1899-12-29 06:00:00",
                                                     "text:null", "text:null", "int:0"}));
    EXPECT_EQ(Row(*rs, 2), (std::vector<std::string>{"text:integer", "text:null", "null", "text:text", "text:blob",
                                                     "int:0"}));
    auto idx = d->OpenRecordset("SELECT count(*) FROM sqlite_master WHERE type = 'index'");
    EXPECT_EQ(idx->Rows()[0][0], Value(int64_t{2})) << "the same columns are indexed once";
}

}  // namespace
}  // namespace merivo
