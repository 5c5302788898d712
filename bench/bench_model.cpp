// Binding a problem definition to the bundled sample database: the manager
// and fund lists (load_managers + load_funds), and the whole BindDatabase with the
// file open.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "model/definition.h"
#include "model/defaults.h"

namespace {

const std::string kSample = std::string(MERIVO_BIN_DIR) + "/localmaster.db";

bool HaveSample(benchmark::State& state) {
    if (std::filesystem::exists(kSample)) return true;
    state.SkipWithError(("no sample database at " + kSample + " (build localmaster.db first)").c_str());
    return false;
}

void BM_LoadGestoraFons(benchmark::State& state) {
    if (!HaveSample(state)) return;
    merivo::Definition d{merivo::Definition::NoBind{}};
    d.LoadDatabase(merivo::SourceType::File, kSample);
    for (auto _ : state) {
        d.load_managers();
        d.load_funds();
        benchmark::DoNotOptimize(d.fund_count());
    }
    state.counters["managers"] = d.manager_count();
    state.counters["funds"] = d.fund_count();
}
BENCHMARK(BM_LoadGestoraFons)->Unit(benchmark::kMicrosecond);

// The fund list of every manager in turn, as picking each one in the window does.
void BM_LoadFonsEveryManager(benchmark::State& state) {
    if (!HaveSample(state)) return;
    merivo::Definition d{merivo::Definition::NoBind{}};
    d.LoadDatabase(merivo::SourceType::File, kSample);
    d.load_managers();
    for (auto _ : state) {
        for (int g = 1; g <= d.manager_count(); ++g) {
            d.select_manager(static_cast<int16_t>(g));
            benchmark::DoNotOptimize(d.fund_count());
        }
    }
    state.counters["managers"] = d.manager_count();
}
BENCHMARK(BM_LoadFonsEveryManager)->Unit(benchmark::kMicrosecond);

void BM_FillClassWithOpen(benchmark::State& state) {
    if (!HaveSample(state)) return;
    merivo::defaults() = merivo::BuiltInDefaults();
    merivo::Definition d{merivo::Definition::NoBind{}};
    for (auto _ : state) {
        d.BindDatabase(merivo::SourceType::File, kSample);
        benchmark::DoNotOptimize(d.fund_count());
    }
}
BENCHMARK(BM_FillClassWithOpen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
