// Binding a problem definition to the bundled sample database: the manager
// and fund lists (load_gestora + load_fons), and the whole FillClass with the
// file open.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "model/classMyData1.h"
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
    merivo::classMyData1 d{merivo::classMyData1::NoBind{}};
    d.LoadDB(merivo::SourceType::File, kSample);
    for (auto _ : state) {
        d.load_gestora();
        d.load_fons();
        benchmark::DoNotOptimize(d.nfons());
    }
    state.counters["managers"] = d.ngest();
    state.counters["funds"] = d.nfons();
}
BENCHMARK(BM_LoadGestoraFons)->Unit(benchmark::kMicrosecond);

// The fund list of every manager in turn, as picking each one in the window does.
void BM_LoadFonsEveryManager(benchmark::State& state) {
    if (!HaveSample(state)) return;
    merivo::classMyData1 d{merivo::classMyData1::NoBind{}};
    d.LoadDB(merivo::SourceType::File, kSample);
    d.load_gestora();
    for (auto _ : state) {
        for (int g = 1; g <= d.ngest(); ++g) {
            d.select_gestora(static_cast<int16_t>(g));
            benchmark::DoNotOptimize(d.nfons());
        }
    }
    state.counters["managers"] = d.ngest();
}
BENCHMARK(BM_LoadFonsEveryManager)->Unit(benchmark::kMicrosecond);

void BM_FillClassWithOpen(benchmark::State& state) {
    if (!HaveSample(state)) return;
    merivo::defaults() = merivo::BuiltInDefaults();
    merivo::classMyData1 d{merivo::classMyData1::NoBind{}};
    for (auto _ : state) {
        d.FillClass(merivo::SourceType::File, kSample);
        benchmark::DoNotOptimize(d.nfons());
    }
}
BENCHMARK(BM_FillClassWithOpen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
