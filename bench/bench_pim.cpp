// Save and load time of a 250-fund document with 20 collective restrictions.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "core/host.h"
#include "model/definition.h"
#include "model/pim_file.h"
#include "support/funddb_fixture.h"
#include "support/pim_sample.h"

namespace {

using namespace merivo;

struct Setup {
    test::TempFundDb db{test::SmallFundData()};
    test::TempDir dir;
    std::string path = dir.File("cartera.PIM");
    Definition d{Definition::NoBind{}};
    Setup() {
        test::FillSample(d, 250, 20, db.path(), merivo::SourceType::File);
        d.document_name = path;
        WritePIM(d, path);
    }
};
Setup& setup() {
    static Setup s;
    return s;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file's text alone, in memory.
void BM_FormatPIM(benchmark::State& st) {
    auto& s = setup();
    for (auto _ : st) benchmark::DoNotOptimize(FormatPIM(s.d));
    st.counters["bytes"] = static_cast<double>(FormatPIM(s.d).size());
}
// A whole save: text, temporary file, flush to disk, rename.
void BM_SaveFile(benchmark::State& st) {
    auto& s = setup();
    for (auto _ : st) benchmark::DoNotOptimize(s.d.SaveFile(s.path));
}
// Parsing and the checksum check, from the bytes.
void BM_ReadPIMText(benchmark::State& st) {
    auto& s = setup();
    const std::string bytes = ReadBytes(s.path);
    for (auto _ : st) {
        Definition r{Definition::NoBind{}};
        benchmark::DoNotOptimize(ReadPIMText(r, bytes));
    }
}
// A whole open: the file read, the database checked and bound.
void BM_LoadFile(benchmark::State& st) {
    auto& s = setup();
    for (auto _ : st) {
        Definition r{Definition::NoBind{}};
        if (r.LoadFile(s.path) != Answer::Yes) st.SkipWithError("load failed");
    }
}

BENCHMARK(BM_FormatPIM)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPIMText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
