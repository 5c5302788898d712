// The same cases over the four sources the program reads: an SQLite file, the
// Jet import path, the SQLite ODBC driver and PostgreSQL through psqlODBC.
// The Jet import path has no file (no tool here writes Jet files): cases that
// bind by file path run on it through the definition's database directly, and
// the libmdb reading itself is tested on real files in test_jet.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>

#include "db/engine.h"
#include "analysis/analysis.h"
#include "db/jet_import.h"
#include "model/definition.h"
#include "model/fund_query.h"
#include "model/protect.h"
#include "support/fund_sources.h"
#include "support/recording_host.h"
#include "support/synthetic_db.h"

namespace merivo {
namespace {

using test::FundSources;
using test::Schema;
using test::SourceKind;

Date D(int y, int m, int d) { return Date::FromYmd(y, m, d); }

// The small database of the other tests, with what the price query must get
// right: a Saturday quote, a day without a currency rate, and prices around
// 30 December 1899, where day numbers change sign.
db::FundData SourceData() {
    db::FundData d = test::SmallFundData();
    d.managers.push_back({4, "Delta Antiga"});
    d.funds[0].prices.push_back({D(2024, 1, 6), 104.5});  // fund 10, Saturday
    auto& eur = d.currencies[0].rates;
    eur.erase(std::remove_if(eur.begin(), eur.end(), [](const db::Quote& q) { return q.date == D(2024, 1, 9); }),
              eur.end());
    d.funds.push_back(
        {13, "Històric Antic", "USD", {4}, test::WeekdayQuotes(D(1899, 12, 18), D(1900, 1, 12), [](int i) {
             return 3.25 + i / 8.0;
         })});
    db::AddUnitRates(d, "USD");
    return d;
}

FundSources& Sources() {
    static FundSources s(SourceData(), "fons_taula");
    return s;
}

class FourSources : public ::testing::TestWithParam<SourceKind> {
protected:
    std::unique_ptr<db::Database> Open(Schema s = Schema::Whole) {
        try {
            return Sources().Open(GetParam(), s);
        } catch (const std::exception& e) {
            ADD_FAILURE() << test::SourceName(GetParam()) << " cannot be opened: " << e.what();
            return nullptr;
        }
    }
    std::optional<std::pair<SourceType, std::string>> Binding(Schema s = Schema::Whole) {
        try {
            return Sources().Binding(GetParam(), s);
        } catch (const std::exception& e) {
            ADD_FAILURE() << test::SourceName(GetParam()) << " cannot be set up: " << e.what();
            return std::nullopt;
        }
    }
    // A definition bound to this source, as a document binds to it.
    bool Bind(Definition& d) {
        try {
            Sources().Bind(d, GetParam());
            return true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << test::SourceName(GetParam()) << " cannot be set up: " << e.what();
            return false;
        }
    }

    test::RecordingHost host_;
};

std::vector<std::pair<int32_t, std::string>> Listed(const std::vector<ListEntry>& list) {
    std::vector<std::pair<int32_t, std::string>> out;
    for (const auto& e : list) out.emplace_back(e.id, e.name);
    return out;
}

TEST_P(FourSources, BindsAndListsManagersAndFundsByName) {
    Definition d{Definition::NoBind{}};
    ASSERT_TRUE(Bind(d));
    EXPECT_TRUE(host_.messages.empty()) << host_.messages[0].text;
    EXPECT_NE(d.source_type, SourceType::None);
    ASSERT_EQ(d.manager_count(), 4);
    EXPECT_EQ(Listed(d.manager_list()),
              (std::vector<std::pair<int32_t, std::string>>{
                  {1, "Alfa Gestió"}, {2, "Beta Inversions"}, {4, "Delta Antiga"}, {3, "Gamma Buida"}}));
    EXPECT_TRUE(d.manager_list()[0].selected);
    EXPECT_EQ(Listed(d.fund_list()),
              (std::vector<std::pair<int32_t, std::string>>{{10, "Alfa Renda"}, {11, "Comú Mixt"}}));
    EXPECT_TRUE(d.fund_list()[0].selected && d.fund_list()[1].selected);

    d.select_manager(2);
    EXPECT_EQ(Listed(d.fund_list()),
              (std::vector<std::pair<int32_t, std::string>>{{12, "Beta Europa"}, {11, "Comú Mixt"}}));
    d.select_manager(4);
    EXPECT_EQ(d.fund_count(), 0) << "a manager without funds";
    EXPECT_TRUE(d.fund_list().empty());
    EXPECT_TRUE(host_.messages.empty());
}

// The database check's six probes, or, on the Jet import path (no file to
// open), the same six texts on its database.
TEST_P(FourSources, TheSixProbesPassAndTheStoredTextReconnects) {
    auto b = Binding();
    if (GetParam() == SourceKind::JetImported) {
        auto db = Open();
        ASSERT_TRUE(db);
        for (const char* probe :
             {"SELECT idgestora, nom FROM gestora WHERE idgestora = 0", "SELECT idfons, nom FROM fons WHERE idfons = 0",
              "SELECT gestora, fons FROM gestora_fons WHERE gestora = 0 AND fons = 0",
              "SELECT iddivisa FROM divisa WHERE iddivisa = 'Z'",
              "SELECT fons, data, valor FROM historic_fons WHERE valor = -1",
              "SELECT divisa, data, valor FROM historic_divises WHERE valor = -1"})
            EXPECT_EQ(db->OpenRecordset(probe)->RecordCount(), 0) << probe;
        return;
    }
    ASSERT_TRUE(b);
    SourceType type = b->first;
    std::string connection = b->second;
    EXPECT_EQ(CheckDatabase(type, connection), Answer::Yes);
    EXPECT_TRUE(host_.messages.empty()) << host_.messages[0].text;
    if (type == SourceType::Odbc) {
        // The driver's complete form is stored, and it must reconnect.
        EXPECT_EQ(connection.rfind("ODBC;", 0), 0u) << connection;
        EXPECT_NE(connection, b->second);
        std::string again = connection;
        EXPECT_EQ(CheckDatabase(type, again), Answer::Yes) << connection;
        Definition d{Definition::NoBind{}};
        d.BindDatabase(SourceType::Odbc, connection);
        EXPECT_EQ(d.manager_count(), 4);
    } else {
        EXPECT_EQ(connection, b->second);
    }
    EXPECT_TRUE(host_.messages.empty());
}

// Opening a document checks its database and binds it on one connection: a
// Jet file behind it is copied once (each connection to one is one copy).
TEST_P(FourSources, OpeningADocumentConnectsOnce) {
    if (GetParam() == SourceKind::JetImported) {
        const uint64_t reads = db::JetFileReads();
        auto d = Connect({SourceType::File, std::string(MERIVO_FIXTURES) + "/mdb/jet4_empty.mdb"});
        EXPECT_EQ(db::JetFileReads(), reads + 1);
        return;
    }
    Definition d{Definition::NoBind{}};
    ASSERT_TRUE(Bind(d));
    test::TempDir dir;
    // The password of an ODBC text is sealed with a key of the test's own.
    const std::string savedKey = KeyFilePath();
    SetKeyFilePath(dir.File("key"));
    struct Restore {
        std::string key;
        ~Restore() { SetKeyFilePath(key); }
    } restore{savedKey};
    const std::string file = dir.File("document.PIM");
    ASSERT_EQ(d.SaveFile(file), Answer::Yes);
    Definition opened{Definition::NoBind{}};
    const uint64_t before = SourceConnections();
    ASSERT_EQ(opened.LoadFile(file), Answer::Yes);
    EXPECT_EQ(SourceConnections(), before + 1);
    EXPECT_EQ(opened.source_type, d.source_type);
    ASSERT_TRUE(opened.database);
    EXPECT_EQ(db::AsInt(opened.database->OpenRecordset("SELECT count(*) FROM gestora")->Rows()[0][0]), 4);
    EXPECT_TRUE(host_.messages.empty()) << host_.messages[0].text;
}

// A missing table or column fails its own probe, after the earlier ones
// passed, on every source: the probes compile or plan the query, they never
// read a row, and that still finds what is missing. The input check's probe
// of the price table fails on the same spoiled date column.
TEST_P(FourSources, AMissingTableOrColumnFailsItsOwnProbe) {
    struct Case {
        Schema schema;
        size_t failing;  // index into fundsql::kProbes
        const char* named;  // what the engine's description names
        bool priceTable;  // the input check's probe fails too
    } cases[] = {
        {Schema::NoIddivisa, 3, "iddivisa", false},
        {Schema::NoPriceDate, 4, "data", true},
        {Schema::NoRateTable, 5, "historic_divises", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fundsql::kProbes[c.failing].message);
        host_.messages.clear();
        auto db = Open(c.schema);
        ASSERT_TRUE(db);
        for (size_t i = 0; i < std::size(fundsql::kProbes); ++i) {
            if (i < c.failing) {
                EXPECT_NO_THROW(db->Probe(fundsql::kProbes[i].sql)) << i;
            } else if (i == c.failing) {
                EXPECT_THROW(db->Probe(fundsql::kProbes[i].sql), db::Error);
            }
        }
        Definition d{Definition::NoBind{}};
        d.source_type = SourceType::File;
        d.database = std::move(db);
        Analysis s;
        s.CheckInput(d);
        EXPECT_EQ(s.problem.solution.error_count >= 1 && s.problem.get_error(0) == "error acces a DB", c.priceTable);

        if (GetParam() == SourceKind::JetImported) continue;  // no file to check
        auto b = Binding(c.schema);
        ASSERT_TRUE(b);
        SourceType type = b->first;
        std::string connection = b->second;
        EXPECT_EQ(CheckDatabase(type, connection), Answer::No);
        ASSERT_EQ(host_.messages.size(), 1u);
        const std::string head = std::string(fundsql::kProbes[c.failing].message) + "\r\n";
        EXPECT_EQ(host_.messages[0].text.substr(0, head.size()), head) << host_.messages[0].text;
        EXPECT_NE(host_.messages[0].text.find(c.named, head.size()), std::string::npos)
            << "the engine's own description follows: " << host_.messages[0].text;
    }
}

// What the price query must answer: the fund's quotes in the window on days
// the currency has a rate, times that rate, in date order.
std::vector<std::pair<Date, double>> Expected(const db::FundData& data, int32_t fund, Date from, Date to) {
    std::vector<std::pair<Date, double>> out;
    for (const auto& f : data.funds) {
        if (f.id != fund) continue;
        for (const auto& c : data.currencies) {
            if (c.id != f.currency) continue;
            for (const auto& q : f.prices) {
                if (q.date < from || q.date > to) continue;
                for (const auto& r : c.rates)
                    if (r.date == q.date) out.emplace_back(q.date, q.value * r.value);
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_P(FourSources, PriceHistoryWithItsParameters) {
    auto db = Open();
    ASSERT_TRUE(db);
    struct Case {
        int32_t fund;
        Date from, to;
        size_t rows;
    } cases[] = {
        {10, D(2024, 1, 1), D(2024, 1, 12), 10},  // with the Saturday quote
        {12, D(2024, 1, 3), D(2024, 1, 10), 5},  // EUR: no rate on the 9th
        {11, D(2024, 1, 5), D(2024, 1, 5), 1},  // both ends inclusive
        {13, D(1899, 12, 27), D(1900, 1, 2), 5},  // across 30 December 1899
        {13, D(1899, 12, 1), D(1899, 12, 29), 10},  // before it only
        {10, D(2023, 1, 1), D(2023, 12, 31), 0},   {99, D(2024, 1, 1), D(2024, 1, 12), 0},  // no such fund
    };
    FundPriceReader reader(*db);
    for (const auto& c : cases) {
        SCOPED_TRACE("fund " + std::to_string(c.fund) + " " + c.from.Iso() + " .. " + c.to.Iso());
        const auto want = Expected(Sources().data(), c.fund, c.from, c.to);
        ASSERT_EQ(want.size(), c.rows) << "the case itself";
        const auto quotes = reader.Read(c.fund, c.from, c.to);
        ASSERT_EQ(quotes.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(quotes[i].Day(), want[i].first) << "row " << i;
            const db::Value v = QuoteValue(quotes[i]);
            ASSERT_EQ(v.index(), 2u) << "valor is a floating-point value";
            // The SQLite ODBC driver hands numbers over with 15 significant digits.
            EXPECT_NEAR(std::get<double>(v), want[i].second, std::fabs(want[i].second) * 1e-14) << "row " << i;
        }
    }
}

// Rows come in blocks where the driver takes bound arrays: every row, in
// query order, over many blocks; a text longer than a block's cell and a
// null read as the value-by-value path reads them. The SQLite file is the
// reference.
TEST_P(FourSources, ManyRowsLongTextsAndNullsAsTheFileGivesThem) {
    auto db = Open();
    ASSERT_TRUE(db);
    auto file = Sources().Open(SourceKind::SqliteFile);
    const std::string many =
        "SELECT a.fons, a.data, b.valor FROM historic_fons AS a, historic_fons AS b"
        " ORDER BY a.fons, a.data, b.fons, b.data";
    auto got = db->OpenRecordset(many);
    auto want = file->OpenRecordset(many);
    ASSERT_GT(want->RecordCount(), 2048) << "several blocks";
    ASSERT_EQ(got->RecordCount(), want->RecordCount());
    for (size_t i = 0; i < want->Rows().size(); ++i) {
        const auto& g = got->Rows()[i];
        const auto& w = want->Rows()[i];
        ASSERT_EQ(db::AsInt(g[0]), db::AsInt(w[0])) << "row " << i;
        ASSERT_EQ(db::AsDate(g[1]), db::AsDate(w[1])) << "row " << i;
        const double v = db::AsDouble(w[2]);
        ASSERT_NEAR(db::AsDouble(g[2]), v, std::fabs(v) * 1e-14) << "row " << i;
    }

    const std::string longText(300, 'x');
    const std::string texts = "SELECT idgestora, CASE WHEN idgestora = 2 THEN NULL ELSE '" + longText +
                              "' || nom END AS nom FROM gestora ORDER BY idgestora";
    auto named = db->OpenRecordset(texts);
    ASSERT_EQ(named->RecordCount(), 4);
    EXPECT_EQ(db::AsText(named->Rows()[0][1]), longText + "Alfa Gestió");
    EXPECT_TRUE(db::IsNull(named->Rows()[1][1]));
    EXPECT_EQ(db::AsText(named->Rows()[3][1]), longText + "Delta Antiga");
    // The statement is cached: the next run of it reads the same again.
    EXPECT_EQ(db->OpenRecordset(texts)->Rows()[0], named->Rows()[0]);
    EXPECT_EQ(db->OpenRecordset(many)->RecordCount(), want->RecordCount());

    // Streamed, the same values in the same order, read in blocks or not.
    for (const auto& [sql, rows] : {std::pair{many, got.get()}, std::pair{texts, named.get()}}) {
        size_t n = 0;
        db->Scan(sql, {}, [&, rows = rows](const db::Cell* row, int columns) {
            ASSERT_LT(n, rows->Rows().size());
            ASSERT_EQ(columns, rows->FieldCount());
            for (int c = 0; c < columns; ++c)
                EXPECT_TRUE(db::SameValue(row[c], rows->Rows()[n][static_cast<size_t>(c)])) << "row " << n;
            ++n;
        });
        EXPECT_EQ(n, rows->Rows().size()) << sql;
    }
}

TEST_P(FourSources, TextParametersAndRefusedWrites) {
    auto db = Open();
    ASSERT_TRUE(db);
    auto rs = db->OpenRecordset("SELECT idgestora FROM gestora WHERE nom = ?", {db::Value(std::string("Alfa Gestió"))});
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(db::AsInt(rs->Field(0)), 1);
    EXPECT_EQ(db->OpenRecordset("SELECT idgestora FROM gestora WHERE nom = ?", {db::Value(std::string("x' OR '1'='1"))})
                  ->RecordCount(),
              0);
    // Every source is read-only, whatever its driver makes of the request.
    EXPECT_THROW(db->OpenRecordset("INSERT INTO gestora (idgestora, nom) VALUES (77, 'x')"), db::Error);
    EXPECT_THROW(db->OpenRecordset("DELETE FROM historic_fons"), db::Error);
    EXPECT_EQ(db::AsInt(db->OpenRecordset("SELECT count(*) FROM gestora")->Rows()[0][0]), 4);
    auto again = Open();
    ASSERT_TRUE(again);
    EXPECT_EQ(db::AsInt(again->OpenRecordset("SELECT count(*) FROM historic_fons")->Rows()[0][0]),
              static_cast<int64_t>(Sources().data().funds[0].prices.size() + Sources().data().funds[1].prices.size() +
                                   Sources().data().funds[2].prices.size() + Sources().data().funds[3].prices.size()));
}

// Enough funds to be read ahead on connections of their own: the same quotes
// in the same order as one reader on the document's connection gives, a
// fund skipped by the caller included; on a spoiled schema every fund's
// error, in order, and no reader left waiting.
TEST_P(FourSources, FundsReadAheadAreTheFundsReadOneByOne) {
    static FundSources many(test::SyntheticFundData(24, 40), "fons_molts");
    std::unique_ptr<db::Database> db, spoiled;
    try {
        db = many.Open(GetParam());
        spoiled = many.Open(GetParam(), Schema::NoPriceDate);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    const Date from = test::kSyntheticFirstDay, to = test::SyntheticLastDay(40);
    std::vector<FundPriceStream::Fund> funds;
    for (int32_t id = 1; id <= 24; ++id) funds.push_back({id, from + id % 7, to - id % 5});
    funds.push_back({99, from, to});  // no such fund: no quote
    FundPriceReader one(*db);
    FundPriceStream stream(*db, funds);
    EXPECT_EQ(stream.Readers() > 0, GetParam() != SourceKind::JetImported) << "a copy in memory has one connection";
    std::vector<FundQuote> got;
    for (size_t k = 0; k < funds.size(); ++k) {
        if (k == 5) continue;  // skipped: the next ones still come
        SCOPED_TRACE("fund " + std::to_string(funds[k].fund_id));
        stream.Take(k, got);
        const auto want = one.Read(funds[k].fund_id, funds[k].from, funds[k].to);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(got[i].Day(), want[i].Day()) << i;
            ASSERT_EQ(got[i].price, want[i].price) << i;
            ASSERT_EQ(got[i].exchange_rate, want[i].exchange_rate) << i;
        }
    }
    EXPECT_EQ(got.size(), 0u) << "the last fund has no quote";

    FundPriceStream failing(*spoiled, funds);
    for (size_t k = 0; k + 1 < funds.size(); ++k) EXPECT_THROW(failing.Take(k, got), db::Error) << k;
    EXPECT_NO_THROW(failing.Take(funds.size() - 1, got)) << "no such fund: its prices are never asked for";
}

INSTANTIATE_TEST_SUITE_P(Sources, FourSources, ::testing::ValuesIn(test::kAllSources),
                         [](const auto& info) { return std::string(test::SourceName(info.param)); });

// A stop the user asks for while funds are read ahead ends the wait at once
// and the readers' queries with it, though the prices never come (a
// historic_fons that never ends).
TEST(ReadAhead, AStopAskedWhileFundsAreReadEndsTheWaitAndTheReaders) {
    test::TempFundDb file(test::SyntheticFundData(20, 10));
    test::ExecSql(file.path(),
                  "DROP TABLE historic_fons; CREATE VIEW historic_fons AS WITH RECURSIVE"
                  " r(fons, data, valor) AS (SELECT 1, '2000-01-03', 1.0 UNION ALL"
                  " SELECT fons, data, valor FROM r) SELECT fons, data, valor FROM r;");
    struct Stopping : test::RecordingHost {
        bool CancelRequested() override { return events >= 3; }
    } host;
    auto db = db::OpenSqliteFile(file.path());
    std::vector<FundPriceStream::Fund> funds;
    for (int32_t id = 1; id <= 20; ++id) funds.push_back({id, D(2000, 1, 1), D(2000, 12, 31)});
    {
        FundPriceStream stream(*db, funds);
        ASSERT_GT(stream.Readers(), 0u);
        std::vector<FundQuote> got;
        EXPECT_THROW(stream.Take(0, got), SolveCancelled);
    }
    // No pause after the stop: the wait ended there, not at the deadline.
    EXPECT_EQ(host.events, 3);
}

// A query that never ends (gestora a recursive view) is stopped at the
// deadline with a clear description, window events running while it waits,
// and the connection answers the next query.
class Deadlines : public FourSources {
protected:
    void SetUp() override { db::SetQueryTimeout(std::chrono::milliseconds(1200)); }
    void TearDown() override { db::SetQueryTimeout(db::kDefaultQueryTimeout); }
};

TEST_P(Deadlines, AQueryThatNeverEndsIsStoppedAtTheDeadline) {
    auto db = Open(Schema::EndlessGestora);
    ASSERT_TRUE(db);
    for (const char* sql : {"SELECT idgestora, nom FROM gestora WHERE idgestora = 0",
                            "SELECT idgestora, nom FROM gestora ORDER BY nom"}) {
        SCOPED_TRACE(sql);
        host_.events = 0;
        const auto start = std::chrono::steady_clock::now();
        try {
            db->OpenRecordset(sql);
            ADD_FAILURE() << "answered";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.Number(), kErrQueryTimeout) << e.Description();
            EXPECT_EQ(
                e.Description(),
                "The database did not answer within 1.2 seconds, the time a query may take: the query was stopped.");
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(1100));
        EXPECT_LT(took, std::chrono::minutes(2)) << "the query that never ends was stopped";
        EXPECT_GE(host_.events, 5) << "window events run while the query is waited for";
        EXPECT_EQ(db::AsInt(db->OpenRecordset("SELECT count(*) FROM fons")->Rows()[0][0]), 4);
    }
    // A document bound to it ends without database, after the open message.
    auto b = Binding(Schema::EndlessGestora);
    ASSERT_TRUE(b);
    Definition d{Definition::NoBind{}};
    d.BindDatabase(b->first, b->second);
    EXPECT_EQ(d.source_type, SourceType::None);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text.rfind("error al obrir la DB -> The database did not answer within 1.2 seconds", 0),
              0u)
        << host_.messages[0].text;

    // An event run while a query is waited for cannot start another query on
    // the same connection.
    struct Reentering : test::RecordingHost {
        std::function<void()> hook;
        void DoEvents() override {
            RecordingHost::DoEvents();
            if (hook) hook();
        }
    } reentering;
    std::vector<long> refused;
    reentering.hook = [&] {
        try {
            db->OpenRecordset("SELECT count(*) FROM fons");
        } catch (const db::Error& e) {
            refused.push_back(e.Number());
        }
    };
    EXPECT_THROW(db->OpenRecordset("SELECT nom FROM gestora WHERE idgestora = 0"), db::Error);
    reentering.hook = nullptr;
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.front(), kErrInvalidOperation);
}

// The user stops the solve while its query waits: the query ends at once
// (well before its deadline) with the solve's stop, and the connection
// answers the next query.
TEST_P(Deadlines, AQueryTheUserStopsEndsAtOnce) {
    auto db = Open(Schema::EndlessGestora);
    ASSERT_TRUE(db);
    struct Stopping : test::RecordingHost {
        bool CancelRequested() override { return events >= 2; }
    } stopping;
    // A deadline far beyond the stop, which then cannot be taken for it.
    db::SetQueryTimeout(std::chrono::minutes(4));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(db->OpenRecordset("SELECT idgestora, nom FROM gestora WHERE idgestora = 0"), SolveCancelled);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(stopping.events, 2);
    EXPECT_LT(took, std::chrono::minutes(2)) << "stopped by the user, not at the deadline";
    EXPECT_EQ(db::AsInt(db->OpenRecordset("SELECT count(*) FROM fons")->Rows()[0][0]), 4);
}

INSTANTIATE_TEST_SUITE_P(Sources, Deadlines,
                         ::testing::Values(SourceKind::SqliteFile, SourceKind::SqliteOdbc, SourceKind::PgOdbc),
                         [](const auto& info) { return std::string(test::SourceName(info.param)); });

}  // namespace
}  // namespace merivo
