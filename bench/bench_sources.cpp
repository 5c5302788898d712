// The price stage over 250 funds x 3,060 price days (one query per fund) on
// the four sources: SQLite file, Jet import path, SQLite ODBC and PostgreSQL
// through psqlODBC; and the cost of opening Jet files.
//
// No tool here writes Jet files, so a 250-fund x 5,000-day Jet file cannot be
// made: the Jet figures are libmdb's whole open on the real fixture files (per
// row), and the import path (copy into SQLite, hand-over between processes)
// for 250 x 5,000 price rows, with its peak memory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "analysis/analysis.h"
#include "db/jet_import.h"
#include "model/definition.h"
#include "model/fund_query.h"
#include "support/fund_sources.h"
#include "support/jet_fixture.h"
#include "support/synthetic_db.h"

namespace {

using namespace merivo;
using test::SourceKind;

constexpr int kFunds = 250, kPriceDays = 3060, kLag = 10;
constexpr int kJetDays = 5000;

db::FundData Synthetic(int weekdays) { return test::SyntheticFundData(kFunds, weekdays); }

// The grid's np price days plus the window beyond them.
constexpr int kWeekdays = kPriceDays + 40;

test::FundSources* g_sources = nullptr;
Date g_last;

std::unique_ptr<Definition> MakeDefinition(SourceKind k) {
    auto d = std::make_unique<Definition>(Definition::NoBind{});
    g_sources->Bind(*d, k);
    d->parameters.last_date = g_last;
    d->parameters.return_count = kPriceDays - kLag;
    d->parameters.lag = kLag;
    d->parameters.problem_type = kProblemMinRisk;
    return d;
}

// The whole price stage: one query per fund, the quotes stored on their
// days, the gaps interpolated.
void BM_PriceStage(benchmark::State& state, SourceKind k) {
    std::unique_ptr<Definition> d;
    try {
        d = MakeDefinition(k);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    Analysis s;
    for (auto _ : state) {
        state.PauseTiming();
        s.Reset();
        s.LoadProblem(*d);
        state.ResumeTiming();
        s.LoadPrices(*d);
    }
    if (s.problem.solution.error_count > 0) state.SkipWithError(s.problem.get_error(0).c_str());
    state.counters["funds"] = s.problem.fund_count;
    state.counters["np"] = s.series.empty() ? 0 : s.series.front().price_count;
}

// The price history of the 250 funds alone, every row read.
void BM_PriceQueries(benchmark::State& state, SourceKind k) {
    std::unique_ptr<db::Database> db;
    try {
        db = g_sources->Open(k);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const Date from = g_last - (kWeekdays * 7 / 5), to = g_last + 5;
    long rows = 0;
    for (auto _ : state) {
        rows = 0;
        double sum = 0;
        FundPriceReader reader(*db);
        for (int f = 1; f <= kFunds; ++f) {
            for (const FundQuote& q : reader.Read(f, from, to)) {
                sum += db::AsDouble(QuoteValue(q)) + q.Day().day;
                ++rows;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["per_row"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One small query per fund and nothing more: what a query costs on each
// source before its rows, the price stage pays it twice a fund.
void BM_QueryRoundTrip(benchmark::State& state, SourceKind k) {
    std::unique_ptr<db::Database> db;
    try {
        db = g_sources->Open(k);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state)
        for (int f = 1; f <= kFunds; ++f)
            benchmark::DoNotOptimize(db->OpenRecordset(fundsql::kFundCurrency, {db::Value(int64_t{f})}));
    state.counters["per_query"] =
        benchmark::Counter(kFunds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

long JetRows(db::Database& d) {
    long rows = 0;
    auto tables = d.OpenRecordset("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    for (const auto& t : tables->Rows()) {
        std::string name = db::AsText(t[0]), quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        rows += db::AsInt(d.OpenRecordset("SELECT count(*) FROM " + quoted + "\"")->Rows()[0][0]);
    }
    return rows;
}

// libmdb's whole open of a real file: child process, every table read and
// copied, the copy handed back.
void BM_JetOpenFixture(benchmark::State& state, const std::string& file) {
    const std::string path = std::string(MERIVO_FIXTURES) + "/mdb/" + file;
    long rows = 0;
    for (auto _ : state) {
        auto d = db::OpenJetFile(path);
        state.PauseTiming();
        rows = JetRows(*d);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["per_row"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The import path for 250 funds x 5,000 days: the copy into SQLite with the
// stored values and the indexes.
const db::FundData& JetData() {
    static const db::FundData d = Synthetic(kJetDays);
    return d;
}

long Import() {
    auto d = test::JetImportedFundDb(JetData(), "sintetica.mdb");
    auto rs = d->OpenRecordset("SELECT count(*) FROM historic_fons");
    return static_cast<long>(db::AsInt(rs->Rows()[0][0]));
}

void BM_JetImport250x5000(benchmark::State& state) {
    JetData();
    long rows = 0;
    for (auto _ : state) rows = Import();
    state.counters["price_rows"] = static_cast<double>(rows);
}

// The reader's hand-over of that copy: serialized in the child, deserialized
// in the program.
void BM_JetHandOver250x5000(benchmark::State& state) {
    db::JetCopy copy;
    const auto& data = JetData();
    copy.AddTable("historic_fons", {{"fons", db::kJetLongInt}, {"data", db::kJetDateTime}, {"valor", db::kJetDouble}});
    for (const auto& f : data.funds)
        for (const auto& q : f.prices)
            copy.AddRow({static_cast<int64_t>(f.id), static_cast<double>(q.date.day), q.value});
    copy.AddIndex({"fons", "data"});
    sqlite3* h = copy.TakeHandle();
    sqlite3_int64 size = 0;
    for (auto _ : state) {
        unsigned char* bytes = sqlite3_serialize(h, "main", &size, 0);
        sqlite3* other = nullptr;
        sqlite3_open_v2(":memory:", &other, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_deserialize(other, "main", bytes, size, size, SQLITE_DESERIALIZE_FREEONCLOSE);
        sqlite3_close(other);
    }
    sqlite3_close(h);
    state.counters["MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
}

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);

    // Peak memory of the 250 x 5,000 import path, in a child of its own.
    if (const pid_t child = fork(); child == 0) {
        const long before = PeakKb();
        JetData();
        const long data = PeakKb();
        const long rows = Import();
        std::printf(
            "Jet import path, 250 funds x %d days (%ld price rows): peak %ld MB (%ld MB of it the test data "
            "itself, %ld MB at start)\n",
            kJetDays, rows, PeakKb() / 1024, (data - before) / 1024, before / 1024);
        std::fflush(stdout);
        _exit(0);
    } else if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }

    std::printf("building the four sources (250 funds x %d weekdays)...\n", kWeekdays);
    std::fflush(stdout);
    test::FundSources sources(Synthetic(kWeekdays), "bench_fons");
    g_sources = &sources;
    g_last = test::SyntheticLastDay(kWeekdays) - 7;  // the window's five days after the grid stay inside the data
    for (SourceKind k : test::kAllSources) {
        try {
            g_sources->Open(k);  // built before any timing
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", test::SourceName(k), e.what());
        }
        benchmark::RegisterBenchmark((std::string("BM_PriceStage/") + test::SourceName(k)).c_str(), BM_PriceStage, k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark((std::string("BM_PriceQueries/") + test::SourceName(k)).c_str(), BM_PriceQueries,
                                     k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark((std::string("BM_QueryRoundTrip/") + test::SourceName(k)).c_str(),
                                     BM_QueryRoundTrip, k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    for (const char* f : {"jet3_types_testV1997.mdb", "jet4_msproject_test2V2003.mdb", "ace14_types_testV2010.accdb"})
        benchmark::RegisterBenchmark((std::string("BM_JetOpenFixture/") + f).c_str(), BM_JetOpenFixture, std::string(f))
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_JetImport250x5000", BM_JetImport250x5000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_JetHandOver250x5000", BM_JetHandOver250x5000)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
