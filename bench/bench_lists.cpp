// The result list window, offscreen, over an analysis object of 250 funds and
// 3,000 returns (3,001 price days): opening the covariance list and the price
// list (from the request to the window painted), and Copy of every price row.
// The peak memory printed at the end is the run's: run the price list alone
// (--benchmark_filter=OpenPriceList) for its own. The price list exported as
// XLSX and CSV.
// The prices are geometric random walks set into the series; returns,
// expected returns and the covariance come from the engine's own stages.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEvent>

#include "analysis/analysis.h"
#include "core/settings.h"
#include "lists/result_lists.h"
#include "widgets/view_settings.h"

namespace {

using namespace merivo;

constexpr int kFunds = 250, kReturns = 3000;

Analysis& SharedAnalysis() {
    static Analysis* s = [] {
        auto* a = new Analysis;
        a->document_name = "Sintètic.PIM";
        a->problem.fund_count = kFunds;
        a->problem.parameters.return_count = kReturns;
        a->problem.parameters.lag = 1;
        a->problem.parameters.smoothing = 0;
        a->problem.parameters.lambda = 20;
        a->problem.parameters.problem_type = kProblemMinRisk;
        const int np = kReturns + 1;
        std::vector<Date> days;
        for (Date d = Date::FromYmd(2006, 1, 2); static_cast<int>(days.size()) < np; d = d + 1)
            if (!d.IsWeekend()) days.push_back(d);
        std::mt19937_64 rng(42);
        std::normal_distribution<double> step(0.0002, 0.01);
        a->series.resize(kFunds);
        for (int f = 0; f < kFunds; ++f) {
            PriceSeries& S = a->series[static_cast<size_t>(f)];
            S.name = "Fons " + std::to_string(f + 1);
            S.id = f + 1;
            S.price_count = static_cast<int16_t>(np);
            S.dates = days;
            S.interpolated.assign(static_cast<size_t>(np), false);
            double p = 10 + f;
            for (int t = 0; t < np; ++t) S.prices.push_back(p *= std::exp(step(rng)));
            S.return_count = kReturns;
            S.returns.assign(kReturns, 0.0);
        }
        a->problem.statistics.expected_returns.assign(kFunds, 0.0);
        a->problem.solution.weights.assign(kFunds, 1.0 / kFunds);
        a->problem.statistics.covariance.assign(static_cast<size_t>(kFunds) * kFunds, 0.0);
        a->ComputeReturns();
        a->ComputeExpectedReturns();
        a->ComputeCovariance();
        a->ScaleCovariance();
        a->problem.solution.error_count = 0;
        return a;
    }();
    return *s;
}

// The lists and their window go, as when the analysis object is released.
void CloseLists(Analysis& s) {
    if (s.onRelease) s.onRelease();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// From the request to the new window shown and painted.
void OpenList(benchmark::State& state, int code) {
    Analysis& s = SharedAnalysis();
    for (auto _ : state) {
        state.PauseTiming();
        CloseLists(s);
        state.ResumeTiming();
        ResultLists::Of(s).ShowTable(code);
        ResultListWindow* w = ResultLists::Of(s).window();
        w->repaint();
        QCoreApplication::processEvents();
    }
    const ResultTable& t = ResultLists::Of(s).window()->table();
    state.counters["rows"] = static_cast<double>(t.rows.size());
    state.counters["columns"] = t.nc;
}

void BM_OpenCovarianceList(benchmark::State& state) { OpenList(state, kCovCorr); }
BENCHMARK(BM_OpenCovarianceList)->Unit(benchmark::kMillisecond);

void BM_OpenPriceList(benchmark::State& state) { OpenList(state, kPrices); }
BENCHMARK(BM_OpenPriceList)->Unit(benchmark::kMillisecond);

// The same in the readable view (fixed decimals, right-aligned).
void BM_OpenPriceListReadable(benchmark::State& state) {
    MemorySettings settings;
    settings.Set("Settings", "ReadableLists", "1");
    SetViewSettings(&settings);
    OpenList(state, kPrices);
    SetViewSettings(nullptr);
}
BENCHMARK(BM_OpenPriceListReadable)->Unit(benchmark::kMillisecond);

// The table alone, as the engine builds it, for comparison.
void BM_PriceTableOnly(benchmark::State& state) {
    Analysis& s = SharedAnalysis();
    for (auto _ : state) benchmark::DoNotOptimize(ShowTable(s, kPrices));
}
BENCHMARK(BM_PriceTableOnly)->Unit(benchmark::kMillisecond);

// Select all, then Copy: 3,001 rows x 251 columns onto the clipboard.
void BM_CopyEveryPriceRow(benchmark::State& state) {
    Analysis& s = SharedAnalysis();
    ResultLists::Of(s).ShowTable(kPrices);
    ResultListWindow* w = ResultLists::Of(s).window();
    for (auto _ : state) {
        w->SelectAll();
        w->Copy();
    }
    state.counters["MB"] = static_cast<double>(QApplication::clipboard()->text().size()) / (1 << 20);
}
BENCHMARK(BM_CopyEveryPriceRow)->Unit(benchmark::kMillisecond);

long PeakKb();

// The price list shown, exported by the window as the export button does:
// the whole workbook (or CSV text) built and put in place. Run alone
// (--benchmark_filter=Export) for the export's own peak memory.
void ExportPrices(benchmark::State& state, const char* name) {
    Analysis& s = SharedAnalysis();
    ResultLists::Of(s).ShowTable(kPrices);
    ResultListWindow* w = ResultLists::Of(s).window();
    const QString path = QDir::temp().filePath(QString::fromLatin1(name));
    const long before = PeakKb();
    for (auto _ : state) {
        const std::string error = w->ExportTo(path);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / (1 << 20);
    state.counters["peak_MB"] = static_cast<double>(PeakKb()) / 1024;
    state.counters["added_MB"] = static_cast<double>(PeakKb() - before) / 1024;
    QFile::remove(path);
}
void BM_ExportPriceListXlsx(benchmark::State& state) { ExportPrices(state, "merivo-bench-preus.xlsx"); }
BENCHMARK(BM_ExportPriceListXlsx)->Unit(benchmark::kMillisecond);
// The same list with the prices as funds publish them (4 decimals).
void BM_ExportPublishedPricesXlsx(benchmark::State& state) {
    Analysis& s = SharedAnalysis();
    std::vector<std::vector<double>> full;
    for (PriceSeries& S : s.series) {
        full.push_back(S.prices);
        for (double& p : S.prices) p = std::round(p * 1e4) / 1e4;
    }
    ExportPrices(state, "merivo-bench-publicats.xlsx");
    for (size_t i = 0; i < s.series.size(); ++i) s.series[i].prices = full[i];
}
BENCHMARK(BM_ExportPublishedPricesXlsx)->Unit(benchmark::kMillisecond);
void BM_ExportPriceListCsv(benchmark::State& state) { ExportPrices(state, "merivo-bench-preus.csv"); }
BENCHMARK(BM_ExportPriceListCsv)->Unit(benchmark::kMillisecond);

long PeakKb() {
    long peak = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) break;
        std::fclose(f);
    }
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    SharedAnalysis();
    std::printf("analysis object built: peak %.1f MB\n", static_cast<double>(PeakKb()) / 1024);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("peak memory of the run: %.1f MB\n", static_cast<double>(PeakKb()) / 1024);
    benchmark::Shutdown();
    return 0;
}
