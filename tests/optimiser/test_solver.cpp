// The dense LP/QP solver: every answer meets the optimality conditions, the
// closed forms come out, infeasible sets are refused, the problem's LP and QP
// are laid out as it holds them, and the warm path gives the cold optimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "optimiser/portfolio_problem.h"
#include "optimiser/qp_solver.h"
#include "support/synthetic_funds.h"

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
    // Multipliers are also measured against the objective's own size: with a
    // zero objective any multiplier left is noise next to 1.
    double data = 0, xmax = 1;
    for (int i = 0; i < n; ++i) {
        data = std::max(data, std::fabs(p.c[i]));
        xmax = std::max(xmax, std::fabs(x[i]));
    }
    double qmax = 0;
    for (double q : p.Q) qmax = std::max(qmax, std::fabs(q));
    data += qmax * xmax;
    S = std::max(S, data > 0 ? data : 1.0);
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

using Funds = merivo::test::SyntheticFunds;
Funds MakeFunds(int n, int T, unsigned seed, int duplicates = 0) {
    return merivo::test::MakeSyntheticFunds(n, T, seed, 1, duplicates);
}

void AddRow(QpProblem& p, const std::vector<double>& coef, double lo, double hi) {
    p.A.insert(p.A.end(), coef.begin(), coef.end());
    p.rlo.push_back(lo);
    p.rhi.push_back(hi);
    ++p.m;
}

// Minimum variance (2 cov) under bounds, the budget and optional extra rows.
QpProblem PortfolioQp(const Funds& fd, double lo, double hi, int collective, unsigned seed) {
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

// count more rows over random groups of funds (some with mixed signs), each
// with limits around its value at equal weights: still feasible, some bind.
void AddRowsAroundEqualWeights(QpProblem& p, int count, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> U(0, 1);
    const double w0 = 1.0 / p.n;
    for (int r = 0; r < count; ++r) {
        std::vector<double> coef(p.n, 0.0);
        const bool mixed = U(gen) < 0.3;
        double at = 0, size = 0;
        for (int i = 0; i < p.n; ++i) {
            if (U(gen) < 0.4) coef[i] = mixed ? 2 * U(gen) - 1 : 1.0;
            at += coef[i] * w0;
            size += std::fabs(coef[i]) * w0;
        }
        AddRow(p, coef, at - (0.02 + 0.3 * U(gen)) * size, at + (0.02 + 0.3 * U(gen)) * size);
    }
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

std::ostream& operator<<(std::ostream& os, const RandomCase& c) { return os << c.name; }

class RandomProblems : public ::testing::TestWithParam<RandomCase> {};

// Minimum variance, maximum return (LP) and a pinned return in the middle of
// the frontier: each answer optimal with the conditions holding to 1e-9.
TEST_P(RandomProblems, AnswersMeetOptimalityConditions) {
    const RandomCase rc = GetParam();
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        const Funds fd = MakeFunds(rc.n, rc.T, seed * 7 + rc.n, rc.duplicates);
        QpProblem p = PortfolioQp(fd, rc.lo, rc.hi, rc.collective, seed);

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

INSTANTIATE_TEST_SUITE_P(Funds, RandomProblems,
                         ::testing::Values(RandomCase{"one_fund", 1, 30, 0, 0, 0.0, 1.0},
                                           RandomCase{"two_funds", 2, 30, 0, 0, 0.0, 1.0},
                                           RandomCase{"five_bounds_bind", 5, 40, 1, 0, 0.05, 0.35},
                                           RandomCase{"thirty", 30, 200, 2, 0, 0.0, 0.3},
                                           RandomCase{"singular_more_funds_than_returns", 40, 15, 2, 0, 0.0, 0.3},
                                           RandomCase{"near_singular", 60, 61, 2, 0, 0.0, 0.3},
                                           RandomCase{"duplicate_funds", 25, 100, 1, 3, 0.0, 0.3},
                                           RandomCase{"wide_bounds_short_selling", 20, 80, 1, 0, -1.0, 1.0},
                                           RandomCase{"two_fifty", 250, 600, 2, 0, 0.0, 0.3}),
                         [](const ::testing::TestParamInfo<RandomCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Closed forms.

TEST(SolverClosedForms, TwoFundMinimumVariance) {
    // w1 = (s22 - s12) / (s11 + s22 - 2 s12) when the bounds do not bind.
    struct Case {
        double s11, s22, s12;
    };
    for (const Case cs : {Case{4, 1, 0.5}, Case{2, 3, -1}, Case{1, 1, 0.9}, Case{5, 2, 0}}) {
        QpProblem p;
        p.n = 2;
        p.Q = {2 * cs.s11, 2 * cs.s12, 2 * cs.s12, 2 * cs.s22};
        p.c = {0, 0};
        p.lo = {-5, -5};
        p.hi = {5, 5};
        AddRow(p, {1, 1}, 1, 1);
        const QpResult r = merivo::qp::Solve(p, Cold());
        ASSERT_EQ(r.status, Status::Optimal);
        const double w1 = (cs.s22 - cs.s12) / (cs.s11 + cs.s22 - 2 * cs.s12);
        EXPECT_NEAR(r.x[0], w1, 1e-12);
        EXPECT_NEAR(r.x[1], 1 - w1, 1e-12);
        EXPECT_NEAR(r.obj, cs.s11 * w1 * w1 + 2 * cs.s12 * w1 * (1 - w1) + cs.s22 * (1 - w1) * (1 - w1), 1e-12);
    }
}

TEST(SolverClosedForms, MinimumVarianceWithBudgetOnly) {
    // Bounds that never bind: w = inv(S) 1 / (1' inv(S) 1).
    for (int n : {3, 8, 40}) {
        const Funds fd = MakeFunds(n, 4 * n, 11 + n);
        QpProblem p = PortfolioQp(fd, -50, 50, 0, 1);
        const QpResult r = merivo::qp::Solve(p, Cold());
        ASSERT_EQ(r.status, Status::Optimal);
        // Solve S w = 1 by Gaussian elimination with partial pivoting.
        std::vector<double> M = fd.cov, b(n, 1.0);
        for (int k = 0; k < n; ++k) {
            int piv = k;
            for (int i = k + 1; i < n; ++i)
                if (std::fabs(M[i * n + k]) > std::fabs(M[piv * n + k])) piv = i;
            for (int j = 0; j < n; ++j) std::swap(M[k * n + j], M[piv * n + j]);
            std::swap(b[k], b[piv]);
            for (int i = k + 1; i < n; ++i) {
                const double f = M[i * n + k] / M[k * n + k];
                for (int j = k; j < n; ++j) M[i * n + j] -= f * M[k * n + j];
                b[i] -= f * b[k];
            }
        }
        std::vector<double> w(n);
        for (int i = n - 1; i >= 0; --i) {
            double v = b[i];
            for (int j = i + 1; j < n; ++j) v -= M[i * n + j] * w[j];
            w[i] = v / M[i * n + i];
        }
        const double sum = std::accumulate(w.begin(), w.end(), 0.0);
        for (double& v : w) v /= sum;
        EXPECT_LE(MaxDiff(r.x, w), 1e-9) << n << " funds";
        EXPECT_LE(KktViolation(p, r), kTol);
    }
}

TEST(SolverClosedForms, MaximumReturnFillsGreedily) {
    // Without other rows and with lower bounds 0 the LP fills the funds in
    // falling order of return, each up to its maximum, until the budget is met.
    const std::vector<double> ret = {0.004, 0.010, -0.002, 0.007, 0.010, 0.001, 0.006};
    const std::vector<double> cap = {0.5, 0.25, 1.0, 0.2, 0.3, 0.6, 0.1};
    QpProblem p;
    p.n = 7;
    p.lo.assign(7, 0);
    p.hi = cap;
    for (double r : ret) p.c.push_back(-r);
    AddRow(p, std::vector<double>(7, 1.0), 1, 1);
    const QpResult r = merivo::qp::Solve(p, Cold());
    ASSERT_EQ(r.status, Status::Optimal);
    // Funds 1 and 4 tie at 0.010 and fill completely (0.55), then fund 3
    // (0.007) takes 0.2, fund 6 (0.006) 0.1, fund 0 (0.004) the last 0.15.
    const std::vector<double> want = {0.15, 0.25, 0, 0.2, 0.3, 0, 0.1};
    EXPECT_LE(MaxDiff(r.x, want), 1e-12);
    EXPECT_NEAR(-r.obj, Dot(ret, want), 1e-15);
    EXPECT_LE(KktViolation(p, r), kTol);
}

TEST(SolverClosedForms, RowsWithEqualLimitsHold) {
    const Funds fd = MakeFunds(12, 60, 3);
    QpProblem p = PortfolioQp(fd, 0, 1, 0, 1);
    std::vector<double> group(12, 0.0);
    for (int i = 0; i < 4; ++i) group[i] = 1;
    AddRow(p, group, 0.4, 0.4);  // exactly 40 % in the first four funds
    const QpResult r = merivo::qp::Solve(p, Cold());
    ASSERT_EQ(r.status, Status::Optimal);
    EXPECT_NEAR(r.x[0] + r.x[1] + r.x[2] + r.x[3], 0.4, 1e-14);
    EXPECT_NEAR(std::accumulate(r.x.begin(), r.x.end(), 0.0), 1.0, 1e-14);
    EXPECT_LE(KktViolation(p, r), kTol);
}

TEST(SolverClosedForms, ZeroObjectiveTakesAnyFeasiblePoint) {
    // Riskless funds (covariance all zero) or a feasibility check: every
    // feasible point is optimal and must be answered as such.
    const Funds fd = MakeFunds(5, 30, 4);
    for (const bool with_q : {false, true}) {
        QpProblem p = PortfolioQp(fd, 0, 0.5, 1, 3);
        p.Q = with_q ? std::vector<double>(25, 0.0) : std::vector<double>{};
        const QpResult r = merivo::qp::Solve(p, Cold());
        ASSERT_EQ(r.status, Status::Optimal);
        EXPECT_LE(KktViolation(p, r), kTol);
        EXPECT_NEAR(r.obj, 0, 1e-300);
    }
}

// Random problems of every shape the contract allows: mixed bounds (some
// infinite, some fixed), equality, range and one-sided rows with coefficients
// from 1e-6 to 1e2, dependent rows, singular Q. Each is built around a known
// point, so it is feasible; half of them get two rows that contradict each
// other by a small margin (each row alone reachable), so they are infeasible.
// A random problem of every shape from seed it: bounds of every kind around a
// point x0, rows through it (some repeated, some equations) with
// coefficients from 1e-6 to 100, a Q of any rank or none; with contradict,
// two rows no point meets together. Funds 1 ... maxFunds; rows from
// minRows, spreadRows wide.
QpProblem RandomShape(unsigned it, int maxFunds, int minRows, int spreadRows, bool& contradict) {
    std::mt19937 g(it);
    std::uniform_real_distribution<double> U(0, 1);
    std::normal_distribution<double> G(0, 1);
    const int n = 1 + g() % maxFunds, rows = minRows + g() % spreadRows;
    const bool lp = g() % 4 == 0;
    contradict = g() % 2 == 0;
    QpProblem p;
    p.n = n;
    std::vector<double> x0(n);
    for (int i = 0; i < n; ++i) {
        x0[i] = G(g);
        const double w = 2 * U(g);
        double lo = x0[i] - w * U(g), hi = x0[i] + w * U(g);
        const int kind = g() % 6;
        if (kind == 0) lo = hi = x0[i];
        if (!lp && kind == 1) lo = -1e30;
        if (!lp && kind == 2) hi = 1e30;
        p.lo.push_back(lo);
        p.hi.push_back(hi);
    }
    for (int j = 0; j < rows; ++j) {
        std::vector<double> a(n);
        const double scale = std::pow(10.0, static_cast<int>(g() % 9) - 6);
        double act = 0;
        for (int i = 0; i < n; ++i) act += (a[i] = g() % 3 == 0 ? 0 : G(g) * scale) * x0[i];
        const int kind = g() % 4;
        AddRow(p, a,
               kind == 1   ? -1e30
               : kind == 0 ? act
                           : act - U(g) * scale,
               kind == 2   ? 1e30
               : kind == 0 ? act
                           : act + U(g) * scale);
        if (g() % 4 == 0) AddRow(p, a, p.rlo.back(), p.rhi.back());  // the same row again
    }
    if (contradict) {
        std::vector<double> a(n);
        double act = 0;
        for (int i = 0; i < n; ++i) act += (a[i] = G(g)) * x0[i];
        const double gap = 1e-3 * (1 + std::fabs(act));
        AddRow(p, a, act + gap, 1e30);
        for (double& v : a) v *= 2;
        AddRow(p, a, -1e30, 2 * act);
    }
    p.c.resize(n);
    for (double& v : p.c) v = G(g);
    if (!lp) {
        const int rank = 1 + g() % (n + 2);
        std::vector<double> F(static_cast<size_t>(rank) * n);
        for (double& v : F) v = G(g);
        p.Q.assign(static_cast<size_t>(n) * n, 0);
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                for (int k = 0; k < rank; ++k) p.Q[a * n + b] += F[k * n + a] * F[k * n + b];
        if (rank < n)  // a flat direction with open bounds would be unbounded
            for (int i = 0; i < n; ++i) {
                p.lo[i] = std::max(p.lo[i], x0[i] - 3);
                p.hi[i] = std::min(p.hi[i], x0[i] + 3);
            }
    }
    return p;
}

// Every shape, and rows far outnumbering the columns (the columns' side of
// the interior point, merged copies, dependent equations).
TEST(SolverRandomShapes, FeasibleAreOptimalAndContradictionsRefused) {
    struct Shape {
        const char* what;
        unsigned first, count;
        int maxFunds, minRows, spreadRows, atLeast;
    } shapes[] = {{"up to 30 funds, up to 5 rows", 0, 1500, 30, 0, 6, 600},
                  {"up to 8 funds, 12 to 91 rows", 100000, 400, 8, 12, 80, 150}};
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(sh.what);
        int optimal = 0, refused = 0;
        for (unsigned it = sh.first; it < sh.first + sh.count; ++it) {
            bool contradict = false;
            const QpProblem p = RandomShape(it, sh.maxFunds, sh.minRows, sh.spreadRows, contradict);
            const QpResult r = merivo::qp::Solve(p, Cold());
            if (contradict) {
                EXPECT_EQ(r.status, Status::Infeasible) << "problem " << it;
                refused += r.status == Status::Infeasible;
            } else {
                ASSERT_EQ(r.status, Status::Optimal) << "problem " << it;
                EXPECT_LE(KktViolation(p, r), kTol) << "problem " << it;
                ++optimal;
            }
        }
        EXPECT_GT(optimal, sh.atLeast);
        EXPECT_GT(refused, sh.atLeast);
    }
}

// Many rows that bind wherever the budget holds (copies of "all funds at
// most 100 %", as restrictions clipped to 0 ... 100 % give) among rows of
// random groups: the degenerate case where the slacks of dozens of rows press
// on their limits together.
TEST(SolverManyRows, CopiesOfTheBudgetAmongRandomGroups) {
    const Funds fd = MakeFunds(5, 250, 77);
    QpProblem p = PortfolioQp(fd, 0, 1, 0, 1);
    AddRowsAroundEqualWeights(p, 600, 8);
    for (int r = 0; r < 80; ++r) AddRow(p, std::vector<double>(5, 1.0), 0.9 - 0.001 * r, 1.0);
    for (int r = 0; r < 20; ++r) AddRow(p, {1, 1, 1, 0, 0}, 0.0, 1.0);
    for (const bool lp : {true, false}) {
        SCOPED_TRACE(lp ? "LP" : "QP");
        const QpProblem q = lp ? AsLp(p, std::vector<double>(5, 1.0)) : p;
        const QpResult r = merivo::qp::Solve(q, Cold());
        ASSERT_EQ(r.status, Status::Optimal);
        EXPECT_LE(KktViolation(q, r), kTol);
    }
}

// ---------------------------------------------------------------------------
// Sets no portfolio satisfies are refused, never reported optimal.

struct InfeasibleCase {
    const char* name;
    void (*make)(QpProblem&);
};

std::ostream& operator<<(std::ostream& os, const InfeasibleCase& c) { return os << c.name; }

class InfeasibleSets : public ::testing::TestWithParam<InfeasibleCase> {};

TEST_P(InfeasibleSets, AreRefused) {
    const Funds fd = MakeFunds(6, 40, 5);
    QpProblem p = PortfolioQp(fd, 0, 1, 0, 1);
    GetParam().make(p);
    EXPECT_EQ(merivo::qp::Solve(p, Cold()).status, Status::Infeasible);
    QpProblem lp = AsLp(p, std::vector<double>(6, 1.0));
    EXPECT_EQ(merivo::qp::Solve(lp, Cold()).status, Status::Infeasible);
}

INSTANTIATE_TEST_SUITE_P(
    Solver, InfeasibleSets,
    ::testing::Values(InfeasibleCase{"all_zero_row_0_2_to_1",
                                     [](QpProblem& p) { AddRow(p, std::vector<double>(p.n, 0.0), 0.2, 1); }},
                      InfeasibleCase{"row_max_below_min",
                                     [](QpProblem& p) {
                                         AddRow(p, {1, 1, 0, 0, 0, 0}, 0.5, 0.4);
                                     }},
                      InfeasibleCase{"budget_out_of_reach_of_bounds", [](QpProblem& p) { p.hi.assign(p.n, 0.15); }},
                      InfeasibleCase{"bound_min_above_max",
                                     [](QpProblem& p) {
                                         p.lo[2] = 0.6;
                                         p.hi[2] = 0.5;
                                     }},
                      InfeasibleCase{"two_rows_jointly",
                                     [](QpProblem& p) {
                                         AddRow(p, {1, 1, 1, 0, 0, 0}, 0.7, 1);
                                         AddRow(p, {0, 0, 0, 1, 1, 1}, 0.7, 1);
                                     }},
                      InfeasibleCase{"return_above_the_maximum",
                                     [](QpProblem& p) {
                                         // Mean returns on the last row, pinned 1 % above what the budget allows.
                                         std::vector<double> ret = {0.001, 0.002, 0.003, 0.004, 0.005, 0.006};
                                         AddRow(p, ret, 0.00606, 0.00606);
                                     }}),
    [](const ::testing::TestParamInfo<InfeasibleCase>& info) { return std::string(info.param.name); });

TEST(SolverInput, MalformedProblemsAreInvalid) {
    const Funds fd = MakeFunds(3, 20, 1);
    QpProblem base = PortfolioQp(fd, 0, 1, 0, 1);
    std::vector<QpProblem> bad(4, base);
    bad[0].A.pop_back();  // sizes disagree
    bad[1].c[1] = std::nan("");  // NaN objective
    bad[2].Q[4] = std::numeric_limits<double>::infinity();
    bad[3].n = 0;
    bad.push_back(base);
    for (double& v : bad.back().Q) v = -v;  // a variance to maximise: not convex
    for (const QpProblem& p : bad) EXPECT_EQ(merivo::qp::Solve(p, Cold()).status, Status::InvalidInput);
}

TEST(SolverInput, InfiniteLimitsAndBoundsAreNoLimits) {
    // min (x - 3)^2 over x >= 1 with no upper bound and a row x <= 1E30.
    QpProblem p;
    p.n = 1;
    p.Q = {2};
    p.c = {-6};
    p.lo = {1};
    p.hi = {1e30};
    AddRow(p, {1}, -1e30, 1e30);
    const QpResult r = merivo::qp::Solve(p, Cold());
    ASSERT_EQ(r.status, Status::Optimal);
    EXPECT_NEAR(r.x[0], 3, 1e-12);
}

// ---------------------------------------------------------------------------
// The LP and QP assembly: the problem's rows, bounds and scaled covariance
// laid out as the dense problem the solver is given.

namespace {

// The portfolio problem p (Q = 2 cov) as the analysis object holds it: the
// covariance as fd scales it, p's rows and bounds.
merivo::PortfolioProblem AsProblem(const QpProblem& p, const Funds& fd) {
    merivo::PortfolioProblem a;
    a.fund_count = static_cast<int16_t>(p.n);
    a.parameters.lag = 1;
    a.statistics.expected_returns = fd.mean;
    a.statistics.covariance = fd.cov;
    a.statistics.factor = fd.factor;
    a.min_weights = p.lo;
    a.max_weights = p.hi;
    a.solution.weights.assign(static_cast<size_t>(p.n), 0.0);
    for (int j = 0; j < p.m; ++j) {
        merivo::LinearRestriction r;
        r.name = "fila " + std::to_string(j + 1);
        r.coef.assign(p.A.begin() + static_cast<long>(j) * p.n, p.A.begin() + static_cast<long>(j + 1) * p.n);
        r.min = p.rlo[static_cast<size_t>(j)];
        r.max = p.rhi[static_cast<size_t>(j)];
        a.restriction_rows.push_back(r);
    }
    a.restriction_row_count = static_cast<int16_t>(p.m);
    a.solution.error_count = 0;
    return a;
}

struct Solved {
    bool ok = false;
    double objective = 7;  // what the solve left there
    std::vector<double> w;
};

// SolveQP or SolveLP of a in mode (1 maximises), the weights starting at start.
Solved SolveOf(merivo::PortfolioProblem& a, bool quadratic, int32_t mode, std::vector<double> start) {
    Solved s;
    s.w = std::move(start);
    if (quadratic)
        a.SolveQP(s.objective, s.w, mode, s.ok);
    else
        a.SolveLP(s.objective, s.w, mode, s.ok);
    return s;
}

}  // namespace

TEST(Assembly, SolvesTheQpAndLpOfTheProblem) {
    const Funds fd = MakeFunds(8, 50, 21);
    const QpProblem p = PortfolioQp(fd, 0, 0.4, 1, 2);
    merivo::PortfolioProblem a = AsProblem(p, fd);

    const Solved q = SolveOf(a, true, 0, std::vector<double>(8, 0.0));
    ASSERT_TRUE(q.ok);
    const std::vector<double>& w = q.w;
    const QpResult ref = merivo::qp::Solve(p, Cold());
    EXPECT_LE(MaxDiff(w, ref.x), 1e-12);
    // The objective is the unscaled variance w' (cov / factor) w.
    double var = 0;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 8; ++k) var += w[i] * fd.cov[i * 8 + k] * w[k];
    var /= fd.factor;
    EXPECT_NEAR(q.objective, var, 1e-12 * var);

    const Solved l = SolveOf(a, false, 1, w);
    ASSERT_TRUE(l.ok);
    EXPECT_NEAR(l.objective, Dot(fd.mean, l.w), 1e-15);
    EXPECT_NEAR(l.objective, MaxReturn(p, fd), 1e-15);
}

TEST(Assembly, FailuresLeaveTheWeightsAlone) {
    const Funds fd = MakeFunds(4, 30, 2);
    QpProblem crossed = PortfolioQp(fd, 0, 1, 0, 1);
    AddRow(crossed, {1, 1, 0, 0}, 0.6, 0.5);  // max below min
    const QpProblem fine = PortfolioQp(fd, 0, 1, 0, 1);
    struct Case {
        const char* what;
        const QpProblem& p;
        bool raises;  // a solver that throws
    } cases[] = {{"a row's max below its min", crossed, false}, {"the solver raises", fine, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        merivo::PortfolioProblem a = AsProblem(c.p, fd);
        if (c.raises)
            a.solver = [](const QpProblem&, const merivo::qp::Options&, merivo::qp::WarmState*) -> QpResult {
                throw std::runtime_error("no solver");
            };
        for (const bool quadratic : {false, true}) {
            const Solved r = SolveOf(a, quadratic, 1, {0.1, 0.2, 0.3, 0.4});
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.w, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
            EXPECT_EQ(r.objective, 0.0);
        }
    }
}

TEST(Assembly, ARowOpenOnOneSideKeepsItsOtherLimit) {
    // Fund 1 has the higher return: the maximum puts all it may there.
    struct Case {
        const char* what;
        std::vector<double> coef;
        double min, max;
        std::vector<double> want;
    } cases[] = {
        {"open below", {1, 0}, -1e30, 0.3, {0.3, 0.7}},
        {"open below, IEEE infinity", {1, 0}, -std::numeric_limits<double>::infinity(), 0.25, {0.25, 0.75}},
        {"open above", {0, 1}, 0.8, 1e30, {0.2, 0.8}},
        {"open on both sides: no limit", {1, 0}, -1e30, 1e30, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        merivo::PortfolioProblem a;
        a.fund_count = 2;
        a.statistics.expected_returns = {0.002, 0.001};
        a.statistics.covariance = {1, 0, 0, 1};
        a.min_weights = {0, 0};
        a.max_weights = {1, 1};
        merivo::LinearRestriction r;
        r.coef = c.coef;
        r.min = c.min;
        r.max = c.max;
        a.restriction_rows = {r, merivo::PortfolioProblem::BudgetRow(2)};
        a.restriction_row_count = 2;
        const Solved best = SolveOf(a, false, 1, {0, 0});
        ASSERT_TRUE(best.ok);
        EXPECT_LE(MaxDiff(best.w, c.want), 1e-12);
    }
}

// ---------------------------------------------------------------------------
// Warm path: a sequence along the return row gives the cold optimum at every
// point, and answers most points without a cold solve.

struct SweepCase {
    const char* name;
    int n, T, duplicates;
    bool random_order;  // the jumps of a bisection rather than a frontier's steps
    double min_warm_share;
    int many_rows = 0;  // rows around equal weights beyond the two collective ones
};

std::ostream& operator<<(std::ostream& os, const SweepCase& c) { return os << c.name; }

class WarmSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(WarmSweep, MatchesColdAlongTheReturnRow) {
    const SweepCase sc = GetParam();
    const Funds fd = MakeFunds(sc.n, sc.T, 100 + sc.n, sc.duplicates);
    QpProblem p = PortfolioQp(fd, 0, sc.many_rows ? 1 : 0.3, 2, 4);
    AddRowsAroundEqualWeights(p, sc.many_rows, 5);
    merivo::qp::WarmState warm;
    const QpResult vmin = merivo::qp::Solve(p, {}, &warm);
    ASSERT_EQ(vmin.status, Status::Optimal);
    const double r0 = Dot(fd.mean, vmin.x), r1 = MaxReturn(p, fd);

    QpProblem q = p;
    AddRow(q, fd.mean, r0, r0);
    const int points = 60;
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> U(0, 1);
    int warm_answers = 0;
    double worst_diff = 0;
    for (int i = 1; i <= points; ++i) {
        const double t = sc.random_order ? r0 + (r1 - r0) * U(gen) : r0 + i * (std::fabs(r1 - r0) / points);
        q.rlo.back() = q.rhi.back() = t;
        const QpResult w = merivo::qp::Solve(q, {}, &warm);
        const QpResult c = merivo::qp::Solve(q, Cold());
        ASSERT_EQ(w.status, Status::Optimal) << "point " << i;
        ASSERT_EQ(c.status, Status::Optimal) << "point " << i;
        EXPECT_LE(KktViolation(q, w), kTol) << "point " << i;
        EXPECT_LE(KktViolation(q, c), kTol) << "point " << i;
        // With duplicate funds only the pair's total is unique.
        std::vector<double> wx = w.x, cx = c.x;
        for (int d = 0; d < sc.duplicates; ++d) {
            wx[d] += wx[sc.n - 1 - d];
            cx[d] += cx[sc.n - 1 - d];
            wx[sc.n - 1 - d] = cx[sc.n - 1 - d] = 0;
        }
        worst_diff = std::max(worst_diff, MaxDiff(wx, cx));
        EXPECT_NEAR(w.obj, c.obj, 1e-12 * std::fabs(c.obj)) << "point " << i;
        warm_answers += w.warm;
    }
    EXPECT_LE(worst_diff, 1e-9);
    EXPECT_GE(warm_answers, sc.min_warm_share * points);

    // The maximum return itself, even a rounding past it, is answered; a
    // target clearly beyond it is refused, warm or cold.
    for (const double t : {r1, std::nextafter(r1, 1.0), r1 + 1e-6 * std::fabs(r1)}) {
        q.rlo.back() = q.rhi.back() = t;
        const Status want = t > r1 + 1e-12 * std::fabs(r1) ? Status::Infeasible : Status::Optimal;
        EXPECT_EQ(merivo::qp::Solve(q, {}, &warm).status, want) << t - r1;
        EXPECT_EQ(merivo::qp::Solve(q, Cold()).status, want) << t - r1;
    }
}

INSTANTIATE_TEST_SUITE_P(Solver, WarmSweep,
                         ::testing::Values(SweepCase{"ten_funds", 10, 100, 0, false, 0.9},
                                           SweepCase{"fifty_funds", 50, 300, 0, false, 0.9},
                                           SweepCase{"two_fifty_funds", 250, 1000, 0, false, 0.9},
                                           SweepCase{"bisection_jumps", 80, 400, 0, true, 0.9},
                                           SweepCase{"more_funds_than_returns", 60, 30, 0, false, 0.5},
                                           SweepCase{"duplicate_funds", 30, 100, 3, false, 0.9},
                                           SweepCase{"five_funds_four_hundred_rows", 5, 200, 0, false, 0.5, 400},
                                           SweepCase{"forty_funds_three_hundred_rows", 40, 300, 0, true, 0.5, 300}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

// The problem's warm start: a sequence along the return row is answered
// warm, and gives the cold optimum; off, reset or in a copy it starts cold.
TEST(Assembly, WarmStartCanBeTurnedOffResetAndIsNotCopied) {
    const Funds fd = MakeFunds(20, 100, 8);
    const QpProblem p = PortfolioQp(fd, 0, 0.3, 1, 1);
    QpProblem q = p;
    const double r0 = Dot(fd.mean, merivo::qp::Solve(p, Cold()).x), r1 = MaxReturn(p, fd);
    AddRow(q, fd.mean, r0, r0);
    // The minimum without the return row, then the row pinned at 10 targets.
    auto sweep = [&](merivo::PortfolioProblem& a) {
        const long calls = a.solver_memory.calls, warm = a.solver_memory.warm_answers;
        a.restriction_row_count = static_cast<int16_t>(p.m);
        EXPECT_TRUE(SolveOf(a, true, 0, std::vector<double>(20, 0.0)).ok);
        a.restriction_row_count = static_cast<int16_t>(q.m);
        for (int i = 1; i <= 10; ++i) {
            const double t = r0 + i * (r1 - r0) / 10;
            q.rlo.back() = q.rhi.back() = t;
            a.restriction_rows.back().min = a.restriction_rows.back().max = t;
            const Solved r = SolveOf(a, true, 0, std::vector<double>(20, 0.0));
            EXPECT_TRUE(r.ok) << i;
            EXPECT_LE(MaxDiff(r.w, merivo::qp::Solve(q, Cold()).x), 1e-9) << i;
        }
        EXPECT_EQ(a.solver_memory.calls - calls, 11);
        return a.solver_memory.warm_answers - warm;
    };
    merivo::PortfolioProblem a = AsProblem(q, fd);
    EXPECT_GE(sweep(a), 9);
    // A step back to the middle is answered warm unless the memory was
    // dropped or copied.
    q.rlo.back() = q.rhi.back() = r0 + 0.5 * (r1 - r0);
    a.restriction_rows.back().min = a.restriction_rows.back().max = q.rlo.back();
    auto warmAgain = [&](merivo::PortfolioProblem& b) {
        const long warm = b.solver_memory.warm_answers;
        EXPECT_TRUE(SolveOf(b, true, 0, std::vector<double>(20, 0.0)).ok);
        return b.solver_memory.warm_answers > warm;
    };
    merivo::PortfolioProblem copy = a;
    EXPECT_FALSE(warmAgain(copy));
    EXPECT_TRUE(warmAgain(a));
    EXPECT_TRUE(warmAgain(a));
    a.ResetSolverState();
    EXPECT_FALSE(warmAgain(a));

    merivo::PortfolioProblem off = AsProblem(q, fd);
    off.solver_memory.warm_start = false;
    EXPECT_EQ(sweep(off), 0);
}
