// Many collective restrictions: the optimiser's part of a solve when the rows
// far outnumber the funds (the PIM file allows 32,767 of them; 32,000 here, so the
// budget and the return row still fit the 16-bit row count).
//
//   RowsMinRisk      the feasibility check, then the minimum-risk QP
//   RowsFixedReturn  the feasibility check, both extremes, then the QP with the
//                    return pinned half-way between them
//   RowsInfeasible   the feasibility check on rows two of which clash, with
//                    the explanation naming them
//
// Data: a one-factor covariance (no returns needed), bounds 0 ... 100 % for 5
// funds and 0 ... 30 % for more; each row takes a random group of funds (some
// with mixed-sign coefficients) and limits around its value at equal weights,
// so the set is feasible by construction and some rows bind.
//
// Targets: 5 funds x 2,000 rows under 1 s, 250 funds x 1,000 rows under 5 s,
// memory linear in the rows.
//
// Counter peak_MB: the largest resident growth of one run, measured once in a
// child process outside the timing.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "optimiser/portfolio_problem.h"

namespace {

using merivo::LinearRestriction;
using merivo::PortfolioProblem;

PortfolioProblem MakeProblem(int n, int m, bool clash) {
    std::mt19937_64 rng(77001u + static_cast<unsigned>(n) * 7919u + static_cast<unsigned>(m));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const size_t nn = static_cast<size_t>(n);
    PortfolioProblem p;
    p.fund_count = static_cast<int16_t>(n);
    p.parameters.lag = 1;
    p.statistics.expected_returns.resize(nn);
    std::vector<double> beta(nn), idio(nn);
    for (size_t i = 0; i < nn; ++i) {
        p.statistics.expected_returns[i] = 0.0001 + 0.0006 * u(rng);
        beta[i] = 0.3 + 1.2 * u(rng);
        idio[i] = 0.002 + 0.01 * u(rng);
    }
    p.statistics.covariance.assign(nn * nn, 0.0);
    double big = 0;
    for (size_t i = 0; i < nn; ++i)
        for (size_t j = 0; j < nn; ++j) {
            double c = 3.6e-5 * beta[i] * beta[j] + (i == j ? idio[i] * idio[i] : 0.0);
            p.statistics.covariance[i * nn + j] = c;
            big = std::max(big, c);
        }
    p.statistics.factor = 1000.0 / big;
    for (double& c : p.statistics.covariance) c *= p.statistics.factor;
    p.min_weights.assign(nn, 0.0);
    p.max_weights.assign(nn, n <= 5 ? 1.0 : 0.3);
    p.solution.weights.assign(nn, 0.0);

    const double w0 = 1.0 / n;
    auto add = [&](const std::string& name, std::vector<double> coef, double lo, double hi) {
        LinearRestriction r;
        r.name = name;
        r.min = lo;
        r.max = hi;
        r.coef = std::move(coef);
        p.restriction_rows.push_back(std::move(r));
    };
    for (int k = 0; k < m - (clash ? 2 : 0); ++k) {
        std::vector<double> coef(nn, 0.0);
        const bool mixed = u(rng) < 0.3;
        double at = 0, size = 0;
        for (size_t i = 0; i < nn; ++i) {
            if (u(rng) < 0.4) coef[i] = mixed ? 2 * u(rng) - 1 : 1.0;
            at += coef[i] * w0;
            size += std::fabs(coef[i]) * w0;
        }
        add("restricció " + std::to_string(k + 1), std::move(coef), at - (0.02 + 0.3 * u(rng)) * size,
            at + (0.02 + 0.3 * u(rng)) * size);
    }
    if (clash) {
        // The first half of the funds: at least 60 % and at most 50 %.
        std::vector<double> half(nn, 0.0);
        for (size_t i = 0; i < nn / 2 + 1; ++i) half[i] = 1.0;
        add("mínim renda variable", half, 0.6, 1.0);
        add("màxim renda variable", half, 0.0, 0.5);
    }
    p.user_restriction_count = static_cast<int16_t>(p.restriction_rows.size());
    p.restriction_rows.push_back(PortfolioProblem::BudgetRow(p.fund_count));
    p.restriction_row_count = static_cast<int16_t>(p.restriction_rows.size());
    p.solution.error_count = 0;
    p.solution.info = "trobada solució óptima!";
    return p;
}

const PortfolioProblem& Base(int n, int m, bool clash) {
    static std::map<std::tuple<int, int, bool>, PortfolioProblem> cache;
    auto key = std::make_tuple(n, m, clash);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, MakeProblem(n, m, clash)).first;
    return it->second;
}

// One run as a solve does it; false when it did not give what it should.
bool MinRisk(PortfolioProblem& p) { return p.CheckRestrictions() && (p.MinRisk(), p.solution.error_count == 0); }

bool FixedReturn(PortfolioProblem& p) {
    if (!p.CheckRestrictions()) return false;
    merivo::Portfolio vmin, emax;
    bool ok = false;
    p.FindExtremes(vmin, emax, ok);
    if (!ok) return false;
    p.parameters.fixed_value = p.AnnualReturn((vmin.annual_return + emax.annual_return) / 2);
    return p.MinRiskFixedReturn() && p.solution.error_count == 0;
}

bool Infeasible(PortfolioProblem& p) {
    if (p.CheckRestrictions()) return false;
    const std::string why = p.ExplainInfeasibility();
    return why.find("mínim renda variable") != std::string::npos &&
           why.find("màxim renda variable") != std::string::npos;
}

// One figure of /proc/self/status, in kB.
long StatusKb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long v = 0;
    const size_t len = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, len) == 0) v = std::atol(line + len);
    std::fclose(f);
    return v;
}

// Peak resident growth of one run, in a child that first hands back the
// heap the parent left free and restarts its high-water mark from there.
double PeakMegabytes(const PortfolioProblem& base, bool (*run)(PortfolioProblem&)) {
    int fd[2];
    if (pipe(fd) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        PortfolioProblem p = base;
        p.ResetSolverState();
        malloc_trim(0);
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);  // VmHWM := VmRSS
            std::fclose(f);
        }
        const long start = StatusKb("VmRSS:");
        run(p);
        const long grown = StatusKb("VmHWM:") - start;
        (void)!write(fd[1], &grown, sizeof grown);
        _exit(0);
    }
    close(fd[1]);
    long grown = -1024;
    (void)!read(fd[0], &grown, sizeof grown);
    close(fd[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    return double(grown) / 1024.0;
}

template <bool (*Run)(PortfolioProblem&), bool Clash>
void BM_Rows(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
    const PortfolioProblem& base = Base(n, m, Clash);
    state.counters["peak_MB"] = PeakMegabytes(base, Run);
    PortfolioProblem p;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        p = base;
        p.ResetSolverState();
        state.ResumeTiming();
        ok = Run(p) && ok;
    }
    if (!ok) state.SkipWithError("the solve did not give its answer");
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({5, 250})->Args({5, 1000})->Args({5, 2000})->Args({5, 32000});
    b->Args({250, 250})->Args({250, 1000});
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Rows, MinRisk, false)->Name("RowsMinRisk")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Rows, FixedReturn, false)->Name("RowsFixedReturn")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Rows, Infeasible, true)->Name("RowsInfeasible")->Apply(Sizes);

BENCHMARK_MAIN();
