// The solve stage on the 250-fund test data as merivo-solve prepares it
// (synthetic database of 250 funds, 3,000 returns, lag 60: an exact path of
// about 250 turning points): the whole path, a 1,000-point frontier with its
// path, the optimal point with its tangency, and a minimum-variance
// portfolio. Preparing the data is not timed.
//
// Counters: turning_points of the path. bench/side_by_side.sh runs it
// beside the same program of another build.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "analysis/analysis.h"
#include "model/definition.h"
#include "optimiser/portfolio_problem.h"
#include "support/funddb_fixture.h"
#include "support/synthetic_db.h"

namespace {

using namespace merivo;

constexpr int kFunds = 250, kReturns = 3000, kLag = 60, kWeekdays = 3100;

const PortfolioProblem& Base() {
    static const PortfolioProblem base = [] {
        test::TempDir dir;
        const std::string path = dir.File("sintetica.db");
        db::WriteFundDb(test::SyntheticFundData(kFunds, kWeekdays), path);
        Definition d{Definition::NoBind{}};
        d.BindDatabase(SourceType::File, path);
        d.parameters.last_date = test::SyntheticLastDay(kWeekdays);
        d.parameters.return_count = kReturns;
        d.parameters.lag = kLag;
        d.parameters.problem_type = kProblemFrontier;
        d.parameters.point_count = 1000;
        Analysis s;
        if (!s.PrepareAnalysis(d) || s.problem.solution.error_count > 0)
            std::fprintf(stderr, "the test data did not prepare\n");
        PortfolioProblem p = s.problem;
        p.solution.error_count = 0;
        return p;
    }();
    return base;
}

void Fresh(PortfolioProblem& p, ProblemType type) {
    p = Base();
    p.parameters.problem_type = type;
    p.parameters.point_count = 1000;
    p.ResetSolverState();
}

void Report(benchmark::State& state, const PortfolioProblem& p) {
    state.counters["turning_points"] = static_cast<double>(p.solution.path.turns.size());
    if (p.solution.error_count != 0) state.SkipWithError("the solve failed");
}

// Times solve on a fresh copy of the data of the given type.
template <class Solve>
void Measure(benchmark::State& state, ProblemType type, Solve solve) {
    PortfolioProblem p;
    for (auto _ : state) {
        state.PauseTiming();
        Fresh(p, type);
        state.ResumeTiming();
        solve(p);
    }
    Report(state, p);
}

void BM_Path(benchmark::State& state) {
    Measure(state, kProblemFrontier, [](PortfolioProblem& p) {
        Portfolio vmin, emax;
        bool ok = false;
        p.FindExtremes(vmin, emax, ok);
        benchmark::DoNotOptimize(vmin.annual_risk);
    });
}

void BM_Frontier1000(benchmark::State& state) {
    Measure(state, kProblemFrontier, [](PortfolioProblem& p) {
        p.EfficientFrontier();
        benchmark::DoNotOptimize(p.solution.frontier_points.data());
    });
}

// The optimal point at a rate of 0 and at 3 % a year.
void BM_Tangency(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    Measure(state, kProblemOptimalPoint, [rate](PortfolioProblem& p) {
        p.parameters.rate = rate;
        p.OptimalPoint();
        benchmark::DoNotOptimize(p.solution.path.tangency_ratio);
    });
}

void BM_MinRisk(benchmark::State& state) {
    Measure(state, kProblemMinRisk, [](PortfolioProblem& p) {
        p.MinRisk();
        benchmark::DoNotOptimize(p.solution.annual_risk);
    });
}

BENCHMARK(BM_Path)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frontier1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tangency)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinRisk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
