// Building the sample database from data/ (reading the CSV files, writing the
// SQLite file), and the price query over every sample fund through the engine.
#include <benchmark/benchmark.h>

#include "db/engine.h"
#include "model/fund_query.h"
#include "db/funddb_import.h"
#include "db/funddb_writer.h"
#include "support/funddb_fixture.h"

namespace {

using namespace merivo;

const std::string kManifest = std::string(MERIVO_SOURCE_DIR) + "/data/sample.txt";

void BM_ReadSampleCsv(benchmark::State& state) {
    for (auto _ : state) {
        auto data = db::ReadImportManifest(kManifest);
        benchmark::DoNotOptimize(data.funds.size());
    }
}
BENCHMARK(BM_ReadSampleCsv)->Unit(benchmark::kMillisecond);

void BM_WriteSampleDb(benchmark::State& state) {
    const auto data = db::ReadImportManifest(kManifest);
    test::TempDir dir;
    for (auto _ : state) db::WriteFundDb(data, dir.File("sample.db"));
}
BENCHMARK(BM_WriteSampleDb)->Unit(benchmark::kMillisecond);

// Each fund's price history over a year's window, as the price load reads it.
void BM_PriceQueryPerFund(benchmark::State& state) {
    test::TempFundDb file(db::ReadImportManifest(kManifest));
    auto d = db::OpenSqliteFile(file.path());
    std::vector<int64_t> ids;
    for (auto rs = d->OpenRecordset("SELECT idfons FROM fons"); !rs->Eof(); rs->MoveNext())
        ids.push_back(db::AsInt(rs->Field(0)));
    const Date to = Date::FromYmd(2018, 4, 11), from = to - 372;
    long rows = 0;
    for (auto _ : state) {
        FundPriceReader reader(*d);
        for (int64_t id : ids) rows += static_cast<long>(reader.Read(static_cast<int32_t>(id), from, to).size());
    }
    state.counters["funds"] = static_cast<double>(ids.size());
    state.counters["rows/query"] = static_cast<double>(rows) / static_cast<double>(state.iterations() * ids.size());
}
BENCHMARK(BM_PriceQueryPerFund)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
