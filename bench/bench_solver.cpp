// The solver behind the bpmpd call on portfolio problems: one cold minimum-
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

#include "optimiser/bpmpd.h"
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

// One call laid out as the LP and QP assembly lays it; ok and weights as the
// assembly reads them back.
bool Call(const Data& d, bool qp, bool maximise, const std::vector<std::vector<double>>& rows,
          const std::vector<double>& rmin, const std::vector<double>& rmax, std::vector<double>& w, double& opt) {
    int32_t n = d.n, m = static_cast<int32_t>(rows.size()), nz = n * m;
    int32_t qn = qp ? n : 1, qnz = qp ? n * (n + 1) / 2 : 1;
    std::vector<int32_t> acolcnt(n, m), acolidx(nz), qcolcnt(n, 0), qcolidx(qnz);
    std::vector<double> acolnzs(nz), qcolnzs(qnz, 0.0), rhs(m), obj(n), lb(n + m, 0.0), ub(n + m, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            acolidx[i * m + j] = j + 1;
            acolnzs[i * m + j] = rows[j][i];
        }
    if (qp) {
        int k = 0;
        for (int i = 0; i < n; ++i) {
            qcolcnt[i] = n - i;
            for (int j = i; j < n; ++j, ++k) {
                qcolidx[k] = j + 1;
                qcolnzs[k] = 2 * d.cov[static_cast<size_t>(i) * n + j];
            }
        }
    } else {
        qcolcnt[0] = 1;
        qcolidx[0] = 1;
        for (int i = 0; i < n; ++i) obj[i] = maximise ? -d.mean[i] : d.mean[i];
    }
    for (int j = 0; j < m; ++j) {
        rhs[j] = rmin[j];
        ub[n + j] = rmax[j] - rmin[j];
    }
    for (int i = 0; i < n; ++i) ub[i] = 0.3;
    std::vector<double> primal(n + m), dual(n + m);
    std::vector<int32_t> status(n + m);
    double big = 1.0E30;
    int32_t code = 0, mem = 0;
    merivo::bpmpd(&m, &n, &nz, &qn, &qnz, acolcnt.data(), acolidx.data(), acolnzs.data(), qcolcnt.data(),
                  qcolidx.data(), qcolnzs.data(), rhs.data(), obj.data(), lb.data(), ub.data(), primal.data(),
                  dual.data(), status.data(), &big, &code, &opt, &mem);
    if (code != 2) return false;
    w.assign(primal.begin(), primal.begin() + n);
    return true;
}

// The frontier sequence; returns every point's weights (failed points empty).
std::vector<std::vector<double>> Frontier(const Data& d, int npunts, int& failures) {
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
    const double step = std::fabs(r0 - r1) / npunts;
    std::vector<std::vector<double>> points(npunts + 1);
    points[0] = vmin;
    for (int i = 1; i <= npunts; ++i) {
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
    merivo::BpmpdSetWarmStart(false);
    std::vector<double> w;
    double opt = 0;
    for (auto _ : state) {
        if (!Call(d, true, false, d.rows, d.rmin, d.rmax, w, opt)) state.SkipWithError("not optimal");
        benchmark::DoNotOptimize(w.data());
    }
    merivo::BpmpdSetWarmStart(true);
}

void BM_Frontier(benchmark::State& state) {
    const Data& d = Cached(static_cast<int>(state.range(0)));
    const int npunts = static_cast<int>(state.range(1));
    const bool warm = state.range(2) != 0;
    int failures = 0;
    if (warm) {
        // Warm against cold over the same frontier, once, before the timing.
        merivo::BpmpdSetWarmStart(true);
        merivo::BpmpdReset();
        const auto w = Frontier(d, npunts, failures);
        merivo::BpmpdSetWarmStart(false);
        const auto c = Frontier(d, npunts, failures);
        double diff = 0;
        for (size_t p = 0; p < w.size(); ++p)
            for (size_t i = 0; i < w[p].size() && i < c[p].size(); ++i)
                diff = std::max(diff, std::fabs(w[p][i] - c[p][i]));
        state.counters["max_weight_diff"] = diff;
    }
    merivo::BpmpdSetWarmStart(warm);
    long warm_answers = 0, calls = 0;
    for (auto _ : state) {
        merivo::BpmpdReset();
        const merivo::BpmpdCounts before = merivo::BpmpdCounters();
        auto points = Frontier(d, npunts, failures);
        const merivo::BpmpdCounts after = merivo::BpmpdCounters();
        warm_answers += after.warm - before.warm;
        calls += after.calls - before.calls - 2;  // the two extremes are cold by nature
        benchmark::DoNotOptimize(points.data());
        if (failures) state.SkipWithError("a frontier point was not optimal");
    }
    state.counters["warm_share"] = calls ? static_cast<double>(warm_answers) / calls : 0.0;
    merivo::BpmpdSetWarmStart(true);
}

}  // namespace

BENCHMARK(BM_MinVarianceCold)->Arg(10)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond);
// Args: funds, npunts, warm.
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
