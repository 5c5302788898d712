// The covariance estimators at 250 funds x 3,000 returns, each beside the
// sample covariance in the same run; and the condition number the result's
// warning takes, which every solve now computes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/statistics.h"

namespace {

constexpr size_t kFunds = 250, kReturns = 3000;

const std::vector<std::vector<double>>& Returns() {
    static const std::vector<std::vector<double>> r = [] {
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0.0003, 0.01);
        std::vector<double> market(kReturns);
        for (double& x : market) x = noise(rng);
        std::vector<std::vector<double>> out(kFunds, std::vector<double>(kReturns));
        for (auto& s : out)
            for (size_t t = 0; t < kReturns; ++t) s[t] = 0.7 * market[t] + 0.5 * noise(rng);
        return out;
    }();
    return r;
}

// smoothing 0: equal weights (every return counts); 1: the analysis's
// default exponential smoothing (lambda 20), which leaves most old returns
// out. The sample covariance takes no weights either way.
void BM_Estimator(benchmark::State& state, const merivo::CovarianceEstimatorRow* row) {
    const std::vector<merivo::SeriesView> views(Returns().begin(), Returns().end());
    const std::vector<double> weights =
        state.range(0) == 0 ? std::vector<double>(kReturns, 1.0) : merivo::ExponentialWeights(20, kReturns);
    for (auto _ : state) {
        merivo::CovarianceEstimate e = row->estimate(views, weights);
        benchmark::DoNotOptimize(e.matrix.data());
    }
}

void BM_ConditionNumber(benchmark::State& state) {
    const std::vector<merivo::SeriesView> views(Returns().begin(), Returns().end());
    const std::vector<double> C = merivo::SampleCovarianceMatrix(views);
    for (auto _ : state) benchmark::DoNotOptimize(merivo::CovarianceCondition(C, kFunds));
}
BENCHMARK(BM_ConditionNumber)->Unit(benchmark::kMillisecond);

const bool kRegistered = [] {
    for (const auto& row : merivo::CovarianceEstimators())
        benchmark::RegisterBenchmark(("BM_Estimator/" + std::string(row.id)).c_str(), BM_Estimator, &row)
            ->Arg(0)
            ->Arg(1)
            ->ArgName("smoothing")
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
