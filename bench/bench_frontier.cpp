// The problem stage of a solve on synthetic funds: one minimum-risk portfolio
// and the efficient frontier at 100 and 1,000 points, for 10, 50 and 250
// funds (covariance from 3,000 daily returns; budget row plus two collective
// rows; bounds 0 to 30 %). Prices are not part of it.
//
// The frontier reads its points from the exact path (turning_points; the
// point solves then number none, so warm_share is 0); bench_path sets it
// against the point-by-point solves. The Cold benchmarks trace the same
// frontier with the warm start off and report the largest weight difference
// between the two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "optimiser/portfolio_problem.h"
#include "support/synthetic_funds.h"

namespace {

using merivo::LinearRestriction;
using merivo::PortfolioProblem;

constexpr int kReturns = 3000;

// Three market factors, so the frontier has some length; the data scaled as
// the analysis object scales it.
PortfolioProblem MakeProblem(int n) {
    const merivo::test::SyntheticFunds f = merivo::test::MakeSyntheticFunds(n, kReturns, 20240611u + n, 3);
    PortfolioProblem p;
    const size_t nn = static_cast<size_t>(n);
    p.fund_count = static_cast<int16_t>(n);
    p.parameters.lag = 1;
    p.statistics.expected_returns = f.mean;
    p.statistics.covariance = f.cov;
    p.statistics.factor = f.factor;

    p.min_weights.assign(nn, 0.0);
    p.max_weights.assign(nn, 0.3);
    p.solution.weights.assign(nn, 0.0);
    auto row = [&](const char* name, auto in, double lo, double hi) {
        LinearRestriction r;
        r.name = name;
        r.min = lo;
        r.max = hi;
        r.coef.assign(nn, 0.0);
        for (size_t i = 0; i < nn; ++i) r.coef[i] = in(i) ? 1.0 : 0.0;
        return r;
    };
    p.restriction_rows.push_back(row(
        "renda variable", [&](size_t i) { return i < nn * 2 / 5; }, 0.2, 0.7));
    p.restriction_rows.push_back(row(
        "renda fixa", [&](size_t i) { return i >= nn * 2 / 5 && i < nn * 4 / 5; }, 0.1, 0.6));
    p.user_restriction_count = 2;
    p.restriction_rows.push_back(PortfolioProblem::BudgetRow(p.fund_count));
    p.restriction_row_count = 3;
    p.solution.error_count = 0;
    return p;
}

const PortfolioProblem& Base(int n) {
    static std::map<int, PortfolioProblem> cache;
    auto it = cache.find(n);
    if (it == cache.end()) it = cache.emplace(n, MakeProblem(n)).first;
    return it->second;
}

void Fresh(PortfolioProblem& p, int n, int point_count) {
    p = Base(n);
    p.parameters.point_count = static_cast<int16_t>(point_count);
    p.ResetSolverState();
}

void BM_MinRisk(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    PortfolioProblem p;
    for (auto _ : state) {
        state.PauseTiming();
        Fresh(p, n, 0);
        state.ResumeTiming();
        p.MinRisk();
        benchmark::DoNotOptimize(p.solution.annual_risk);
    }
    if (p.solution.error_count != 0) state.SkipWithError("MinRisk failed");
}

void BM_Frontier(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int point_count = static_cast<int>(state.range(1));
    PortfolioProblem p;
    for (auto _ : state) {
        state.PauseTiming();
        Fresh(p, n, point_count);
        state.ResumeTiming();
        p.EfficientFrontier();
        benchmark::DoNotOptimize(p.solution.frontier_points.data());
    }
    int failed = 0;
    for (size_t i = 1; i < p.solution.frontier_points.size(); ++i)
        failed += p.solution.frontier_points[i].annual_risk == 0.0;
    state.counters["failed_points"] = failed;
    state.counters["turning_points"] = static_cast<double>(p.solution.path.turns.size());
    const merivo::SolverMemory& mem = p.solver_memory;  // the last run's: a copy starts at zero
    state.counters["warm_share"] = mem.calls > 0 ? double(mem.warm_answers) / double(mem.calls) : 0.0;
    if (p.solution.error_count != 0) state.SkipWithError("frontier failed");
}

// One warm and one cold trace of the same frontier; the time is the cold one.
void BM_FrontierCold(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int point_count = static_cast<int>(state.range(1));
    PortfolioProblem warm, cold;
    Fresh(warm, n, point_count);
    warm.EfficientFrontier();
    for (auto _ : state) {
        Fresh(cold, n, point_count);
        cold.solver_memory.warm_start = false;
        cold.EfficientFrontier();
    }
    double diff = 0;
    for (size_t i = 0; i < warm.solution.frontier_points.size() && i < cold.solution.frontier_points.size(); ++i)
        for (size_t j = 0; j < warm.solution.frontier_points[i].weights.size(); ++j)
            diff = std::max(diff, std::fabs(warm.solution.frontier_points[i].weights[j] -
                                            cold.solution.frontier_points[i].weights[j]));
    state.counters["max_weight_diff"] = diff;
    if (warm.solution.error_count != 0 || cold.solution.error_count != 0) state.SkipWithError("frontier failed");
}

BENCHMARK(BM_MinRisk)->Arg(10)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frontier)
    ->Args({10, 100})
    ->Args({10, 1000})
    ->Args({50, 100})
    ->Args({50, 1000})
    ->Args({250, 100})
    ->Args({250, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrontierCold)
    ->Args({10, 1000})
    ->Args({50, 1000})
    ->Args({250, 100})
    ->Args({250, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
