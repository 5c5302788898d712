// The exact efficient path against today's point-by-point solves, on 250
// synthetic funds (covariance from 3,000 daily returns, three market factors,
// bounds 0 to 30 %): the whole path (the maximum-return linear programme and
// the walk down to the minimum variance), with the budget row only and with
// 30 collective rows; a 1,000-point frontier read from it; the fixed-risk
// problem. The Today benchmarks run the same problems with the path off.
//
// Counters: turning_points of the path; declined = 1 when the path was
// declined (the run then measures the fallback).
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "optimiser/portfolio_problem.h"
#include "support/synthetic_funds.h"

namespace {

using merivo::LinearRestriction;
using merivo::Portfolio;
using merivo::PortfolioProblem;

PortfolioProblem MakeProblem(int n, int rows) {
    const merivo::test::SyntheticFunds f = merivo::test::MakeSyntheticFunds(n, 3000, 20261218u + n, 3);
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
    // Random groups of about a third of the funds, each at most 25 to 70 % and
    // some at least 5 %: several bind somewhere along the frontier.
    std::mt19937 gen(7u);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int r = 0; r < rows; ++r) {
        LinearRestriction row;
        row.name = "grup " + std::to_string(r + 1);
        row.coef.assign(nn, 0.0);
        for (size_t i = 0; i < nn; ++i) row.coef[i] = pick(gen) < 3 ? 1.0 : 0.0;
        row.min = r % 3 == 0 ? 0.05 : 0.0;
        row.max = 0.25 + 0.05 * (r % 10);
        p.restriction_rows.push_back(row);
    }
    p.user_restriction_count = static_cast<int16_t>(rows);
    p.restriction_rows.push_back(PortfolioProblem::BudgetRow(p.fund_count));
    p.restriction_row_count = static_cast<int16_t>(p.restriction_rows.size());
    p.solution.error_count = 0;
    return p;
}

const PortfolioProblem& Base(int n, int rows) {
    static std::map<std::pair<int, int>, PortfolioProblem> cache;
    auto it = cache.find({n, rows});
    if (it == cache.end()) it = cache.emplace(std::make_pair(n, rows), MakeProblem(n, rows)).first;
    return it->second;
}

void Fresh(PortfolioProblem& p, int n, int rows, bool path) {
    p = Base(n, rows);
    p.use_path = path;
    p.ResetSolverState();
}

void Report(benchmark::State& state, const PortfolioProblem& p) {
    state.counters["turning_points"] = static_cast<double>(p.solution.path.turns.size());
    state.counters["declined"] = p.use_path && !p.solution.path.ok() ? 1 : 0;
    if (p.solution.error_count != 0) state.SkipWithError("the solve failed");
    if (p.use_path && !p.solution.path.ok()) state.SetLabel(p.solution.path.declined);
}

// Both ends: with the path, the linear programme and the walk; today, the
// linear and the cold quadratic programme.
void Extremes(benchmark::State& state, bool path) {
    const int n = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    PortfolioProblem p;
    for (auto _ : state) {
        state.PauseTiming();
        Fresh(p, n, rows, path);
        state.ResumeTiming();
        Portfolio vmin, emax;
        bool ok = false;
        p.FindExtremes(vmin, emax, ok);
        benchmark::DoNotOptimize(vmin.annual_risk);
    }
    Report(state, p);
}
void BM_Path(benchmark::State& state) { Extremes(state, true); }
void BM_ExtremesToday(benchmark::State& state) { Extremes(state, false); }

void Frontier(benchmark::State& state, bool path) {
    const int n = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    PortfolioProblem p;
    for (auto _ : state) {
        state.PauseTiming();
        Fresh(p, n, rows, path);
        p.parameters.point_count = 1000;
        state.ResumeTiming();
        p.EfficientFrontier();
        benchmark::DoNotOptimize(p.solution.frontier_points.data());
    }
    Report(state, p);
}
void BM_FrontierFromPath(benchmark::State& state) { Frontier(state, true); }
void BM_FrontierToday(benchmark::State& state) { Frontier(state, false); }

// The fixed risk halfway between the two ends' risks.
void FixedRisk(benchmark::State& state, bool path) {
    const int n = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    PortfolioProblem p;
    Fresh(p, n, rows, true);
    Portfolio vmin, emax;
    bool ok = false;
    p.FindExtremes(vmin, emax, ok);
    const double fixed_value = (p.AnnualRisk(vmin.annual_risk) + p.AnnualRisk(emax.annual_risk)) / 2;
    for (auto _ : state) {
        state.PauseTiming();
        Fresh(p, n, rows, path);
        p.parameters.fixed_value = fixed_value;
        state.ResumeTiming();
        p.MaxReturnFixedRisk();
        benchmark::DoNotOptimize(p.solution.annual_return);
    }
    Report(state, p);
}
void BM_FixedRiskFromPath(benchmark::State& state) { FixedRisk(state, true); }
void BM_FixedRiskToday(benchmark::State& state) { FixedRisk(state, false); }

#define MERIVO_SIZES ->Args({250, 0})->Args({250, 30})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Path) MERIVO_SIZES;
BENCHMARK(BM_ExtremesToday) MERIVO_SIZES;
BENCHMARK(BM_FrontierFromPath) MERIVO_SIZES;
BENCHMARK(BM_FrontierToday) MERIVO_SIZES;
BENCHMARK(BM_FixedRiskFromPath) MERIVO_SIZES;
BENCHMARK(BM_FixedRiskToday) MERIVO_SIZES;

}  // namespace

BENCHMARK_MAIN();
