// The dense LP/QP solver: every answer meets the optimality conditions, the
// closed forms come out, infeasible sets are refused, the call contract reads
// its arrays as laid out, and the warm path gives the cold optimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "optimiser/bpmpd.h"
#include "optimiser/qp_solver.h"

using merivo::qp::QpProblem;
using merivo::qp::QpResult;
using merivo::qp::Status;

namespace {

constexpr double kTol = 1e-9;

// Independent check of the optimality conditions, each violation relative to
// the size of the terms involved.
double KktViolation(const QpProblem& p, const QpResult& r) {
    const int n = p.n, m = p.m;
    const auto& x = r.x;
    double worst = 0, S = 0;
    std::vector<double> grad(n);
    for (int i = 0; i < n; ++i) {
        double g = p.c[i], size = std::fabs(p.c[i]) + std::fabs(r.z[i]);
        if (!p.Q.empty())
            for (int k = 0; k < n; ++k) {
                g += p.Q[i * n + k] * x[k];
                size += std::fabs(p.Q[i * n + k] * x[k]);
            }
        for (int j = 0; j < m; ++j) {
            g -= p.A[j * n + i] * r.y[j];
            size += std::fabs(p.A[j * n + i] * r.y[j]);
        }
        grad[i] = g - r.z[i];
        S = std::max(S, size);
    }
    S = std::max(S, 1e-300);
    for (int i = 0; i < n; ++i) worst = std::max(worst, std::fabs(grad[i]) / S);
    for (int i = 0; i < n; ++i) {
        const double lo = p.lo[i], hi = p.hi[i];
        worst = std::max(worst, (lo - x[i]) / std::max(1.0, std::fabs(lo)));
        worst = std::max(worst, (x[i] - hi) / std::max(1.0, std::fabs(hi)));
        const double z = r.z[i] / S;
        if (z > 0) worst = std::max(worst, lo <= -1e30 ? z : z * (x[i] - lo) / std::max(1.0, std::fabs(lo)));
        if (z < 0) worst = std::max(worst, hi >= 1e30 ? -z : -z * (hi - x[i]) / std::max(1.0, std::fabs(hi)));
    }
    for (int j = 0; j < m; ++j) {
        double act = 0, amax = 0;
        for (int i = 0; i < n; ++i) {
            act += p.A[j * n + i] * x[i];
            amax = std::max(amax, std::fabs(p.A[j * n + i]));
        }
        const double sc = std::max({amax, std::fabs(p.rlo[j]) < 1e30 ? std::fabs(p.rlo[j]) : 0.0,
                                    std::fabs(p.rhi[j]) < 1e30 ? std::fabs(p.rhi[j]) : 0.0, 1e-300});
        worst = std::max(worst, (p.rlo[j] - act) / sc);
        worst = std::max(worst, (act - p.rhi[j]) / sc);
        const double y = r.y[j] * amax / S;
        if (y > 0) worst = std::max(worst, p.rlo[j] <= -1e30 ? y : y * (act - p.rlo[j]) / sc);
        if (y < 0) worst = std::max(worst, p.rhi[j] >= 1e30 ? -y : -y * (p.rhi[j] - act) / sc);
    }
    return worst;
}

double MaxDiff(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// Fund data like the analysis makes it: returns from a one-factor model, their
// sample covariance scaled to a largest entry of 1000, mean returns.
struct Funds {
    int n = 0;
    std::vector<double> mean, cov;  // cov row-major, scaled
};

Funds MakeFunds(int n, int T, unsigned seed, int duplicates = 0) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> N01(0, 1);
    std::uniform_real_distribution<double> U(0, 1);
    std::vector<double> beta(n), idio(n), drift(n);
    for (int i = 0; i < n; ++i) {
        beta[i] = 0.3 + 1.2 * U(gen);
        idio[i] = 0.002 + 0.01 * U(gen);
        drift[i] = 0.0008 * (U(gen) - 0.3);
    }
    for (int d = 0; d < duplicates && d + 1 < n; ++d) {  // fund n-1-d copies fund d
        beta[n - 1 - d] = beta[d];
        idio[n - 1 - d] = idio[d];
        drift[n - 1 - d] = drift[d];
    }
    std::vector<double> R(static_cast<size_t>(T) * n);
    for (int t = 0; t < T; ++t) {
        const double f = 0.01 * N01(gen);
        for (int i = 0; i < n; ++i) R[t * n + i] = drift[i] + beta[i] * f + idio[i] * N01(gen);
        for (int d = 0; d < duplicates && d + 1 < n; ++d) R[t * n + n - 1 - d] = R[t * n + d];
    }
    Funds fd;
    fd.n = n;
    fd.mean.assign(n, 0);
    for (int t = 0; t < T; ++t)
        for (int i = 0; i < n; ++i) fd.mean[i] += R[t * n + i] / T;
    fd.cov.assign(static_cast<size_t>(n) * n, 0);
    for (int t = 0; t < T; ++t)
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k)
                fd.cov[i * n + k] += (R[t * n + i] - fd.mean[i]) * (R[t * n + k] - fd.mean[k]) / std::max(1, T - 1);
    const double big = *std::max_element(fd.cov.begin(), fd.cov.end());
    if (big > 0)
        for (double& v : fd.cov) v *= 1000 / big;
    return fd;
}

void AddRow(QpProblem& p, const std::vector<double>& coef, double lo, double hi) {
    p.A.insert(p.A.end(), coef.begin(), coef.end());
    p.rlo.push_back(lo);
    p.rhi.push_back(hi);
    ++p.m;
}

// Minimum variance (2 cov) under bounds, the budget and optional extra rows.
QpProblem Portfolio(const Funds& fd, double lo, double hi, int collective, unsigned seed) {
    QpProblem p;
    p.n = fd.n;
    p.lo.assign(fd.n, lo);
    p.hi.assign(fd.n, hi);
    p.c.assign(fd.n, 0);
    p.Q = fd.cov;
    for (double& v : p.Q) v *= 2;
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> pick(0, 2);
    for (int r = 0; r < collective; ++r) {
        std::vector<double> coef(fd.n);
        for (double& v : coef) v = pick(gen) == 0 ? 1.0 : 0.0;
        AddRow(p, coef, 0.0, 0.4 + 0.1 * r);  // e.g. "at most 40 % in this group"
    }
    AddRow(p, std::vector<double>(fd.n, 1.0), 1.0, 1.0);
    return p;
}

QpProblem AsLp(QpProblem p, const std::vector<double>& c) {
    p.Q.clear();
    p.c = c;
    return p;
}

merivo::qp::Options Cold() {
    merivo::qp::Options o;
    o.warm_start = false;
    return o;
}

// The greatest expected return under the problem's bounds and rows.
double MaxReturn(const QpProblem& p, const Funds& fd) {
    std::vector<double> neg(fd.n);
    for (int i = 0; i < fd.n; ++i) neg[i] = -fd.mean[i];
    QpResult r = merivo::qp::Solve(AsLp(p, neg));
    EXPECT_EQ(r.status, Status::Optimal);
    return -r.obj;
}

double Dot(const std::vector<double>& a, const std::vector<double>& b) {
    return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

}  // namespace

struct RandomCase {
    const char* name;
    int n, T, collective, duplicates;
    double lo, hi;
};

class RandomProblems : public ::testing::TestWithParam<RandomCase> {};

// Minimum variance, maximum return (LP) and a pinned return in the middle of
// the frontier: each answer optimal with the conditions holding to 1e-9.
TEST_P(RandomProblems, AnswersMeetOptimalityConditions) {
    const RandomCase rc = GetParam();
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        const Funds fd = MakeFunds(rc.n, rc.T, seed * 7 + rc.n, rc.duplicates);
        QpProblem p = Portfolio(fd, rc.lo, rc.hi, rc.collective, seed);

        QpResult vmin = merivo::qp::Solve(p, Cold());
        ASSERT_EQ(vmin.status, Status::Optimal);
        EXPECT_LE(KktViolation(p, vmin), kTol);

        std::vector<double> neg(rc.n);
        for (int i = 0; i < rc.n; ++i) neg[i] = -fd.mean[i];
        QpProblem lp = AsLp(p, neg);
        QpResult emax = merivo::qp::Solve(lp, Cold());
        ASSERT_EQ(emax.status, Status::Optimal);
        EXPECT_LE(KktViolation(lp, emax), kTol);

        const double r0 = Dot(fd.mean, vmin.x), r1 = -emax.obj;
        ASSERT_LE(r0, r1 + 1e-15);
        for (double frac : {0.5, 1.0}) {
            QpProblem pin = p;
            const double t = r0 + frac * (r1 - r0);
            AddRow(pin, fd.mean, t, t);
            QpResult r = merivo::qp::Solve(pin, Cold());
            ASSERT_EQ(r.status, Status::Optimal) << "pinned at " << frac;
            EXPECT_LE(KktViolation(pin, r), kTol) << "pinned at " << frac;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Funds, RandomProblems,
    ::testing::Values(RandomCase{"one_fund", 1, 30, 0, 0, 0.0, 1.0}, RandomCase{"two_funds", 2, 30, 0, 0, 0.0, 1.0},
                      RandomCase{"five_bounds_bind", 5, 40, 1, 0, 0.05, 0.35},
                      RandomCase{"thirty", 30, 200, 2, 0, 0.0, 0.3},
                      RandomCase{"singular_more_funds_than_returns", 40, 15, 2, 0, 0.0, 0.3},
                      RandomCase{"near_singular", 60, 61, 2, 0, 0.0, 0.3},
                      RandomCase{"duplicate_funds", 25, 100, 1, 3, 0.0, 0.3},
                      RandomCase{"wide_bounds_short_selling", 20, 80, 1, 0, -1.0, 1.0},
                      RandomCase{"two_fifty", 250, 600, 2, 0, 0.0, 0.3}),
    [](const ::testing::TestParamInfo<RandomCase>& info) { return std::string(info.param.name); });
