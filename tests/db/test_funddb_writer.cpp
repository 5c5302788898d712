// The fund database writer: the schema it makes, what it stores, and that a
// failed or abandoned write leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "db/engine.h"
#include "db/funddb_writer.h"
#include "support/funddb_fixture.h"

namespace merivo {
namespace {

// The file is opened again and examined through SQL, so the test sees what was stored and not what
// the writer holds in memory.
TEST(FundDbWriter, WritesTheSixTablesWithKeysAndIndex) {
    test::TempFundDb file(test::SmallFundData());
    auto d = db::OpenSqliteFile(file.path());
    // Names that begin with sqlite_ are the ones SQLite keeps for its own objects, so they are
    // left out.
    auto schema = d->OpenRecordset("SELECT name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
    std::map<std::string, std::string> sql;
    for (; !schema->Eof(); schema->MoveNext())
        sql[db::AsText(schema->Field(0))] = db::IsNull(schema->Field(1)) ? "" : db::AsText(schema->Field(1));
    for (const char* t : {"gestora", "fons", "gestora_fons", "divisa", "historic_fons", "historic_divises"})
        EXPECT_TRUE(sql.count(t)) << t;
    // Without a rowid the rows are stored in the order of the key, which keeps the history of one
    // fund together and sorted by date.
    EXPECT_NE(sql["historic_fons"].find("PRIMARY KEY (fons, data)) WITHOUT ROWID"), std::string::npos);
    EXPECT_NE(sql["historic_divises"].find("PRIMARY KEY (divisa, data)) WITHOUT ROWID"), std::string::npos);
    // The primary key of a link table serves lookups from its first column; this index serves
    // those that start from the fund.
    EXPECT_NE(sql["gestora_fons_fons"].find("gestora_fons (fons)"), std::string::npos);

    struct Count {
        const char* sql;
        int64_t n;
    } counts[] = {
        {"SELECT count(*) FROM gestora", 3},
        {"SELECT count(*) FROM fons", 3},
        {"SELECT count(*) FROM gestora_fons", 4},
        {"SELECT count(*) FROM divisa", 2},
        {"SELECT count(*) FROM historic_fons", 27},
        {"SELECT count(*) FROM historic_divises WHERE divisa = 'USD'", 9},
        {"SELECT count(*) FROM historic_divises WHERE divisa = 'USD' AND valor <> 1", 0},
        {"SELECT count(*) FROM historic_fons WHERE data NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'", 0},
    };
    // The counts expected to be 0 look for rows that break a rule: a USD rate other than 1, or a
    // date that is not four, two and two digits.
    for (const auto& c : counts) EXPECT_EQ(db::AsInt(d->OpenRecordset(c.sql)->Field(0)), c.n) << c.sql;
    auto f = d->OpenRecordset("SELECT nom, divisa FROM fons WHERE idfons = 12");
    EXPECT_EQ(db::AsText(f->Field("nom")), "Beta Europa");
    EXPECT_EQ(db::AsText(f->Field("divisa")), "EUR");
}

TEST(FundDbWriter, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
    test::TempDir dir;
    const std::string target = dir.File("fons.db");
    db::WriteFundDb(test::SmallFundData(), target);
    const std::string before = test::ReadFileBytes(target);

    auto bad = test::SmallFundData();
    bad.funds.push_back(bad.funds[0]);  // the same key twice: refused by the table
    EXPECT_THROW(db::WriteFundDb(bad, target), db::Error);
    // The duplicate shows up only while rows are being stored, so the old file must stay untouched
    // until the new one is complete.
    EXPECT_EQ(test::ReadFileBytes(target), before);
    EXPECT_EQ(test::FolderEntries(dir.path()), std::vector<std::string>{"fons.db"});

    {
        // The inner scope ends the writer's life without a Commit, and its destructor has to
        // remove what it had begun.
        db::FundDbWriter w(dir.File("abandoned.db"));
        w.AddManager(1, "Sense acabar");
    }  // destroyed before Commit
    EXPECT_EQ(test::FolderEntries(dir.path()), std::vector<std::string>{"fons.db"});

    db::FundDbWriter w(dir.File("done.db"));
    w.AddCurrency("USD");
    w.Commit();
    // Commit ends the writer's work: a later row is refused with an error and not silently lost.
    EXPECT_THROW(w.AddCurrency("EUR"), db::Error);
    EXPECT_EQ(test::FolderEntries(dir.path()), (std::vector<std::string>{"done.db", "fons.db"}));
}

TEST(FundDbWriter, AReadOnlyFileIsNotReplaced) {
    test::TempDir dir;
    const std::string target = dir.File("fons.db");
    db::WriteFundDb(test::SmallFundData(), target);
    const std::string before = test::ReadFileBytes(target);
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    auto other = test::SmallFundData();
    // The new data must differ, or a file that was replaced after all could hold the same bytes
    // and pass the comparison below.
    other.managers[0].name = "Una altra";
    try {
        db::WriteFundDb(other, target);
        FAIL() << "a read-only file was replaced";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.Description(), "Cannot write the fund database '" + target + "': Permission denied.");
    }
    EXPECT_EQ(test::ReadFileBytes(target), before);
    EXPECT_EQ(test::FolderEntries(dir.path()), std::vector<std::string>{"fons.db"});
}

TEST(FundDbWriter, KilledWritesLeaveNothingBehind) {
    test::TempDir dir;
    const std::string target = dir.File("fons.db");
    // Built before the forks, so the children spend their short lives writing and not making data.
    const db::FundData data = test::SampleFundData();
    for (int round = 0; round < 6; ++round) {
        pid_t pid = ::fork();
        if (pid == 0) {
            // The child never leaves this loop; only the kill ends it. The waits grow from 20 ms
            // to 95 ms, so the rounds are cut at different points.
            for (;;) db::WriteFundDb(data, target);
        }
        ::usleep(static_cast<useconds_t>(20000 + 15000 * round));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // A completed write to the same target has to clear what the killed ones left in the folder.
    db::WriteFundDb(test::SmallFundData(), target);
    EXPECT_EQ(test::FolderEntries(dir.path()), std::vector<std::string>{"fons.db"});
}

TEST(FundDbWriter, RefusesAFolderThatIsNotThere) {
    test::TempDir dir;
    try {
        db::WriteFundDb(test::SmallFundData(), dir.File("no/such/folder/fons.db"));
        FAIL() << "written into a missing folder";
    } catch (const db::Error& e) {
        // The message must name the folder, so a user can tell which path is wrong.
        EXPECT_NE(e.Description().find(dir.File("no/such/folder")), std::string::npos) << e.Description();
    }
}

TEST(FundDbWriter, UnitRatesCoverEveryPriceDateAndKeepGivenRates) {
    db::FundData d;
    // The two funds have prices on 2 and 3 January and on 2 and 4 January, so together they cover
    // three dates. USD starts with the 3rd alone and must gain the other two; CHF starts with
    // nothing and must get all three, although no fund is priced in it.
    d.funds.push_back({1, "A", "USD", {}, test::Quotes({{"2024-01-03", 1}, {"2024-01-02", 2}})});
    d.funds.push_back({2, "B", "EUR", {}, test::Quotes({{"2024-01-04", 3}, {"2024-01-02", 4}})});
    d.currencies.push_back({"USD", test::Quotes({{"2024-01-03", 1}})});
    db::AddUnitRates(d, "USD");
    db::AddUnitRates(d, "CHF");
    // USD was there already, so its rates are added to that entry, and only CHF makes a new one.
    ASSERT_EQ(d.currencies.size(), 2u);
    for (const auto& c : d.currencies) {
        ASSERT_EQ(c.rates.size(), 3u) << c.id;
        // The quotes above are given out of order, so the first and last dates also show that the
        // rates end up sorted.
        EXPECT_EQ(c.rates.front().date, Date::FromYmd(2024, 1, 2));
        EXPECT_EQ(c.rates.back().date, Date::FromYmd(2024, 1, 4));
        for (const auto& q : c.rates) EXPECT_EQ(q.value, 1.0);
    }
}

}  // namespace
}  // namespace merivo
