// The solver on portfolio problems as the LP and QP assembly gives them: one cold minimum-
// variance QP, and whole frontier sweeps along the return row (the maximum-
// return LP, the minimum-variance QP, then one QP per point, the last point
// pinning the maximum return itself), warm and cold.
//
// Data: returns from a one-factor model (3,000 days), their sample covariance
// scaled to a largest entry of 1000, the budget row plus two collective rows
// ("at most 40 % / 50 % in this group"), bounds 0 ... 30 %.
//
// Counters: warm_share = frontier points answered by the warm path;
// max_weight_diff = largest weight difference between the warm and the cold
// path over the frontier (computed once, outside the timing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "optimiser/qp_solver.h"
#include "support/synthetic_funds.h"

namespace {

struct Data {
    int n = 0;
    std::vector<double> mean, cov;  // cov row-major, scaled
    std::vector<std::vector<double>> rows;
    std::vector<double> rmin, rmax;
};

Data MakeData(int n, int T = 3000) {
    const merivo::test::SyntheticFunds f = merivo::test::MakeSyntheticFunds(n, T, 20260 + n);
    Data d;
    d.n = n;
    d.mean = f.mean;
    d.cov = f.cov;
    for (int g = 0; g < 2; ++g) {
        std::vector<double> coef(n, 0.0);
        for (int i = g; i < n; i += 3) coef[i] = 1;
        d.rows.push_back(coef);
        d.rmin.push_back(0);
        d.rmax.push_back(0.4 + 0.1 * g);
    }
    d.rows.push_back(std::vector<double>(n, 1.0));
    d.rmin.push_back(1);
    d.rmax.push_back(1);
    return d;
}

// What the calls of one sequence keep, as the assembly keeps it: the
// solver's warm start, its switch, the problem with its Q laid out once for
// the data q_for, and the counts.
struct Sequence {
    merivo::qp::WarmState warm;
    bool warm_start = true;
    long calls = 0, warm_answers = 0;
    merivo::qp::QpProblem p;
    const Data* q_for = nullptr;
};
Sequence& Seq() {
    static Sequence s;
    return s;
}

// One dense problem as the LP and QP assembly builds it; ok and weights as
// the assembly reads them back.
bool Call(const Data& d, bool qp, bool maximise, const std::vector<std::vector<double>>& rows,
          const std::vector<double>& rmin, const std::vector<double>& rmax, std::vector<double>& w, double& opt) {
    const int n = d.n, m = static_cast<int>(rows.size());
    Sequence& s = Seq();
    merivo::qp::QpProblem& p = s.p;
    p.n = n;
    p.m = m;
    p.A.resize(static_cast<size_t>(n) * m);
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) p.A[static_cast<size_t>(j) * n + i] = rows[j][i];
    p.rlo.resize(m);
    p.rhi.resize(m);
    for (int j = 0; j < m; ++j) {
        p.rlo[j] = rmin[j];
        p.rhi[j] = rmin[j] + (rmax[j] - rmin[j]);
    }
    p.lo.assign(n, 0.0);
    p.hi.assign(n, 0.3);
    p.c.assign(n, 0.0);
    const bool same_q = qp && s.q_for == &d;
    if (qp && !same_q) {
        p.Q.resize(static_cast<size_t>(n) * n);
        for (size_t k = 0; k < p.Q.size(); ++k) p.Q[k] = 2 * d.cov[k];
        s.q_for = &d;
    } else if (!qp) {
        p.Q.clear();
        s.q_for = nullptr;
        for (int i = 0; i < n; ++i) p.c[i] = maximise ? -d.mean[i] : d.mean[i];
    }
    merivo::qp::Options o;
    o.warm_start = s.warm_start;
    o.same_q_as_previous = same_q;
    ++s.calls;
    const merivo::qp::QpResult r = merivo::qp::Solve(p, o, &s.warm);
    if (r.status != merivo::qp::Status::Optimal) return false;
    s.warm_answers += r.warm;
    opt = r.obj;
    w = r.x;
    return true;
}

// The frontier sequence; returns every point's weights (failed points empty).
std::vector<std::vector<double>> Frontier(const Data& d, int point_count, int& failures) {
    failures = 0;
    std::vector<double> emax, vmin;
    double opt = 0;
    if (!Call(d, false, true, d.rows, d.rmin, d.rmax, emax, opt)) ++failures;
    if (!Call(d, true, false, d.rows, d.rmin, d.rmax, vmin, opt)) ++failures;
    double r0 = 0, r1 = 0;
    for (int i = 0; i < d.n; ++i) {
        r0 += d.mean[i] * vmin[i];
        r1 += d.mean[i] * emax[i];
    }
    auto rows = d.rows;
    auto rmin = d.rmin, rmax = d.rmax;
    rows.push_back(d.mean);
    rmin.push_back(r0);
    rmax.push_back(r0);
    const double step = std::fabs(r0 - r1) / point_count;
    std::vector<std::vector<double>> points(point_count + 1);
    points[0] = vmin;
    for (int i = 1; i <= point_count; ++i) {
        rmin.back() = rmax.back() = i * step + r0;
        if (!Call(d, true, false, rows, rmin, rmax, points[i], opt)) ++failures;
    }
    return points;
}

const Data& Cached(int n) {
    static std::vector<Data> cache;
    for (const Data& d : cache)
        if (d.n == n) return d;
    cache.push_back(MakeData(n));
    return cache.back();
}

void BM_MinVarianceCold(benchmark::State& state) {
    const Data& d = Cached(static_cast<int>(state.range(0)));
    Seq().warm_start = false;
    std::vector<double> w;
    double opt = 0;
    for (auto _ : state) {
        if (!Call(d, true, false, d.rows, d.rmin, d.rmax, w, opt)) state.SkipWithError("not optimal");
        benchmark::DoNotOptimize(w.data());
    }
    Seq().warm_start = true;
}

void BM_Frontier(benchmark::State& state) {
    const Data& d = Cached(static_cast<int>(state.range(0)));
    const int point_count = static_cast<int>(state.range(1));
    const bool warm = state.range(2) != 0;
    int failures = 0;
    if (warm) {
        // Warm against cold over the same frontier, once, before the timing.
        Seq().warm_start = true;
        Seq().warm.reset();
        const auto w = Frontier(d, point_count, failures);
        Seq().warm_start = false;
        const auto c = Frontier(d, point_count, failures);
        double diff = 0;
        for (size_t p = 0; p < w.size(); ++p)
            for (size_t i = 0; i < w[p].size() && i < c[p].size(); ++i)
                diff = std::max(diff, std::fabs(w[p][i] - c[p][i]));
        state.counters["max_weight_diff"] = diff;
    }
    Seq().warm_start = warm;
    long warm_answers = 0, calls = 0;
    for (auto _ : state) {
        Seq().warm.reset();
        const long calls0 = Seq().calls, warm0 = Seq().warm_answers;
        auto points = Frontier(d, point_count, failures);
        warm_answers += Seq().warm_answers - warm0;
        calls += Seq().calls - calls0 - 2;  // the two extremes are cold by nature
        benchmark::DoNotOptimize(points.data());
        if (failures) state.SkipWithError("a frontier point was not optimal");
    }
    state.counters["warm_share"] = calls ? static_cast<double>(warm_answers) / calls : 0.0;
    Seq().warm_start = true;
}

}  // namespace

BENCHMARK(BM_MinVarianceCold)->Arg(10)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond);
// Args: funds, point_count, warm.
BENCHMARK(BM_Frontier)
    ->Args({10, 100, 1})
    ->Args({10, 1000, 1})
    ->Args({50, 100, 1})
    ->Args({50, 1000, 1})
    ->Args({250, 100, 1})
    ->Args({250, 1000, 1})
    ->Args({10, 100, 0})
    ->Args({50, 100, 0})
    ->Args({250, 100, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frontier)->Args({250, 1000, 0})->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
