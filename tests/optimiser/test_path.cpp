// The exact efficient path: turning points and events on problems with known
// answers, and on a seeded family of random problems every turning point and
// segment midpoint against the cold interior-point solve at the same target.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/precondition.h"
#include "optimiser/portfolio_problem.h"
#include "optimiser/qp_solver.h"
#include "problem_fixture.h"
#include "support/recording_host.h"
#include "support/synthetic_funds.h"

namespace merivo {
namespace {

using test::Diagonal;
using test::MaxDiff;
using test::ProblemCase;
using test::Row;

// Loads s into p and finds both ends, tracing the path as the problem types do.
bool Traced(const ProblemCase& s, PortfolioProblem& p) {
    test::Load(p, s);
    Portfolio vmin, emax;
    bool ok = false;
    p.FindExtremes(vmin, emax, ok);
    return ok;
}

// The path of s as the problem types trace it.
FrontierPath PathOf(const ProblemCase& s, PortfolioProblem& p) {
    EXPECT_TRUE(Traced(s, p));
    return p.solution.path;
}

// The problem's rows and bounds with the return row pinned at target, the
// objective q_scale times the stored covariance.
qp::QpProblem Pinned(const PortfolioProblem& p, double target, double q_scale) {
    qp::QpProblem q;
    q.n = p.fund_count;
    for (int j = 0; j < p.restriction_row_count; ++j) {
        const LinearRestriction& r = p.restriction_rows[static_cast<size_t>(j)];
        q.A.insert(q.A.end(), r.coef.begin(), r.coef.end());
        q.rlo.push_back(r.min);
        q.rhi.push_back(r.max);
    }
    q.A.insert(q.A.end(), p.statistics.expected_returns.begin(), p.statistics.expected_returns.end());
    q.rlo.push_back(target);
    q.rhi.push_back(target);
    q.m = p.restriction_row_count + 1;
    q.lo = p.min_weights;
    q.hi = p.max_weights;
    q.c.assign(static_cast<size_t>(q.n), 0.0);
    q.Q = p.statistics.covariance;
    for (double& v : q.Q) v *= q_scale;
    return q;
}

// How far w breaks a bound or row (relative, as the optimality check measures).
double Infeasibility(const qp::QpProblem& q, const std::vector<double>& w) {
    return qp::CheckKkt(q, w, std::vector<double>(static_cast<size_t>(q.m), 0.0),
                        std::vector<double>(static_cast<size_t>(q.n), 0.0))
        .primal;
}

// The cold answer finished in long double by a small active-set method of
// the test's own: start from the bounds and rows the point is within reach
// of, solve with them held as equations, take on what that breaks, let go of
// what pulls the wrong way, until neither happens. Empty when it does not
// settle (the cold answer then stays the reference).
std::vector<double> Finished(const qp::QpProblem& q, const std::vector<double>& x) {
    using Mat = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
    using Vec = Eigen::Matrix<long double, Eigen::Dynamic, 1>;
    const int n = q.n, m = q.m;
    constexpr double kNear = 1e-8, kOff = 1e-13;
    auto a = [&](int j, int i) -> long double { return q.A[static_cast<size_t>(j) * n + i]; };
    auto lo = [&](int i) { return q.lo[static_cast<size_t>(i)]; };
    auto hi = [&](int i) { return q.hi[static_cast<size_t>(i)]; };
    // States: 0 free, 1 on the lower limit, 2 on the upper one.
    std::vector<int> col(static_cast<size_t>(n), 0), row(static_cast<size_t>(m), 0);
    for (int i = 0; i < n; ++i) {
        const double xi = x[static_cast<size_t>(i)];
        col[static_cast<size_t>(i)] = std::fabs(xi - lo(i)) <= kNear ? 1 : std::fabs(xi - hi(i)) <= kNear ? 2 : 0;
    }
    for (int j = 0; j < m; ++j) {
        long double act = 0;
        for (int i = 0; i < n; ++i) act += a(j, i) * x[static_cast<size_t>(i)];
        const double rl = q.rlo[static_cast<size_t>(j)], rh = q.rhi[static_cast<size_t>(j)];
        row[static_cast<size_t>(j)] = std::fabs(static_cast<double>(act) - rl) <= kNear   ? 1
                                      : std::fabs(static_cast<double>(act) - rh) <= kNear ? 2
                                                                                          : 0;
    }
    Mat Q(n, n);
    for (int u = 0; u < n; ++u)
        for (int v = 0; v < n; ++v) Q(u, v) = q.Q[static_cast<size_t>(u) * n + v];
    for (int round = 0; round < 4 * (n + m); ++round) {
        std::vector<int> F, R;
        Vec w = Vec::Zero(n);
        for (int i = 0; i < n; ++i) {
            const int c = col[static_cast<size_t>(i)];
            if (c == 0)
                F.push_back(i);
            else
                w(i) = c == 1 ? lo(i) : hi(i);
        }
        for (int j = 0; j < m; ++j)
            if (row[static_cast<size_t>(j)]) R.push_back(j);
        const int k = static_cast<int>(F.size()), r = static_cast<int>(R.size());
        // Q_FF x_F - A_RF' y = -Q_FB x_B, A_RF x_F = b_R - A_RB x_B; least
        // squares with the smallest norm where rows depend on each other.
        Mat K = Mat::Zero(k + r, k + r);
        Vec rhs = Vec::Zero(k + r);
        const Vec qb = Q * w;
        for (int u = 0; u < k; ++u) {
            for (int v = 0; v < k; ++v) K(u, v) = Q(F[u], F[v]);
            rhs(u) = -qb(F[u]);
            for (int c = 0; c < r; ++c) K(u, k + c) = -a(R[c], F[u]), K(k + c, u) = a(R[c], F[u]);
        }
        for (int c = 0; c < r; ++c) {
            const int j = R[c];
            const size_t u = static_cast<size_t>(j);
            long double b = row[u] == 1 ? q.rlo[u] : q.rhi[u];
            for (int i = 0; i < n; ++i) b -= a(j, i) * w(i);
            rhs(k + c) = b;
        }
        Vec y = Vec::Zero(m);
        if (k + r > 0) {
            Eigen::CompleteOrthogonalDecomposition<Mat> cod(K);
            cod.setThreshold(1e-16L);
            Vec d = cod.solve(rhs);
            d += cod.solve(rhs - K * d);
            for (int u = 0; u < k; ++u) w(F[u]) = d(u);
            for (int c = 0; c < r; ++c) y(R[c]) = d(k + c);
        }
        // What the solve broke joins the set (the worst first) ...
        int worst = -1;
        double by = kOff;
        for (int i = 0; i < n; ++i) {
            if (col[static_cast<size_t>(i)]) continue;
            const double below = lo(i) - static_cast<double>(w(i)), above = static_cast<double>(w(i)) - hi(i);
            if (std::max(below, above) > by) {
                by = std::max(below, above);
                worst = i;
            }
        }
        int worstRow = -1;
        for (int j = 0; j < m; ++j) {
            if (row[static_cast<size_t>(j)]) continue;
            long double act = 0;
            for (int i = 0; i < n; ++i) act += a(j, i) * w(i);
            const double below = q.rlo[static_cast<size_t>(j)] - static_cast<double>(act);
            const double above = static_cast<double>(act) - q.rhi[static_cast<size_t>(j)];
            if (std::max(below, above) > by) {
                by = std::max(below, above);
                worstRow = j;
                worst = -1;
            }
        }
        if (worstRow >= 0) {
            long double act = 0;
            for (int i = 0; i < n; ++i) act += a(worstRow, i) * w(i);
            row[static_cast<size_t>(worstRow)] = act < q.rlo[static_cast<size_t>(worstRow)] ? 1 : 2;
            continue;
        }
        if (worst >= 0) {
            col[static_cast<size_t>(worst)] = w(worst) < lo(worst) ? 1 : 2;
            continue;
        }
        // ... else what pulls the wrong way leaves it (the strongest first).
        const Vec z = Q * w - [&] {
            Vec t = Vec::Zero(n);
            for (int j : R)
                for (int i = 0; i < n; ++i) t(i) += a(j, i) * y(j);
            return t;
        }();
        long double size = 1e-300L;
        for (int i = 0; i < n; ++i) size = std::max(size, std::fabs(static_cast<long double>((Q.row(i) * w)(0))));
        int leave = -1, leaveRow = -1;
        long double pull = kOff * size;
        for (int i = 0; i < n; ++i) {
            const int c = col[static_cast<size_t>(i)];
            if (c == 0 || lo(i) == hi(i)) continue;
            const long double wrong = c == 1 ? -z(i) : z(i);
            if (wrong > pull) pull = wrong, leave = i, leaveRow = -1;
        }
        for (int j : R) {
            if (q.rlo[static_cast<size_t>(j)] == q.rhi[static_cast<size_t>(j)]) continue;
            const long double wrong = row[static_cast<size_t>(j)] == 1 ? -y(j) : y(j);
            if (wrong > pull) pull = wrong, leaveRow = j, leave = -1;
        }
        if (leave >= 0) {
            col[static_cast<size_t>(leave)] = 0;
            continue;
        }
        if (leaveRow >= 0) {
            row[static_cast<size_t>(leaveRow)] = 0;
            continue;
        }
        if (!w.allFinite()) return {};
        std::vector<double> out(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = static_cast<double>(w(i));
        // Held where it should be, and no worse than where it started.
        if (Infeasibility(q, out) > 1e-12) return {};
        auto objective = [&](const std::vector<double>& v) {
            long double s = 0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    s += static_cast<long double>(v[static_cast<size_t>(i)]) * Q(i, j) * v[static_cast<size_t>(j)];
            return s;
        };
        if (objective(out) > objective(x) * (1 + 1e-12L)) return {};
        return out;
    }
    return {};
}

// The cold interior-point answer at a return target, no warm start. Given
// the path's weights there, where the two differ past the seventh digit
// (weights) or the tenth (variance), the cold weights are finished on their
// own face first (finishing costs more than the solve).
qp::QpResult Cold(const PortfolioProblem& p, double target, const std::vector<double>* path = nullptr) {
    qp::Options o;
    o.warm_start = false;
    const qp::QpProblem q = Pinned(p, target, 2);
    qp::QpResult r = qp::Solve(q, o);
    if (path && r.status == qp::Status::Optimal) {
        const double vc = p.PortfolioVariance(r.x), vp = p.PortfolioVariance(*path);
        if (MaxDiff(r.x, *path) > 1e-8 || std::fabs(vp - vc) > 1e-10 * vc) {
            std::vector<double> x = Finished(q, r.x);
            if (!x.empty()) r.x = std::move(x);
        }
    }
    return r;
}

// ---------------------------------------------------------------- known answers

struct Known {
    const char* what;
    ProblemCase problem;
    std::vector<double> targets;  // of the turning points, per period
    std::map<size_t, std::vector<std::string>> events;  // by turning point
    std::map<size_t, std::vector<double>> weights;
    bool unique = true;  // one portfolio at each target
};

ProblemCase Funds(std::vector<double> r, std::vector<double> var) {
    ProblemCase s;
    s.expected_returns = std::move(r);
    s.cov = Diagonal(var);
    return s;
}

std::vector<Known> KnownCases() {
    std::vector<Known> k;
    // Two funds: the minimum variance 80/20, then straight to fund 2.
    // At the top fund 1 reaches zero and fund 2 its 100 %: the maximum names both.
    k.push_back({"two funds",
                 Funds({0.001, 0.002}, {1e-4, 4e-4}),
                 {0.0012, 0.002},
                 {{0, {}}, {1, {"fons 1 leaves", "fons 2 reaches its maximum"}}},
                 {{0, {0.8, 0.2}}, {1, {0, 1}}}});
    // Three funds of equal variance: w = 1/3 + b (r - 2e-3) until fund 1 leaves
    // at b = 1/3 (return 8/3e-3), then funds 2 and 3 up to fund 3 alone.
    k.push_back({"three funds",
                 Funds({0.001, 0.002, 0.003}, {1e-4, 1e-4, 1e-4}),
                 {0.002, 0.008 / 3, 0.003},
                 {{1, {"fons 1 leaves"}}, {2, {"fons 2 leaves", "fons 3 reaches its maximum"}}},
                 {{0, {1.0 / 3, 1.0 / 3, 1.0 / 3}}, {1, {0, 1.0 / 3, 2.0 / 3}}, {2, {0, 0, 1}}}});
    // A tie: funds 1 and 2 alike leave at one target, one turning point.
    k.push_back({"two funds leave at once",
                 Funds({0.001, 0.001, 0.002, 0.003}, {1e-4, 1e-4, 1e-4, 1e-4}),
                 {0.00175, 0.002 + 0.002 / 3, 0.003},
                 {{1, {"fons 1 leaves", "fons 2 leaves"}}},
                 {{1, {0, 0, 1.0 / 3, 2.0 / 3}}}});
    {
        // Fund 3 pinned at 20 % by equal bounds: the other two share 80 %.
        ProblemCase s = Funds({0.001, 0.002, 0.003}, {1e-4, 4e-4, 1e-4});
        s.min_weights = {0, 0, 0.2};
        s.max_weights = {1, 1, 0.2};
        k.push_back(
            {"a fund pinned by equal bounds", s, {0.00156, 0.0022}, {}, {{0, {0.64, 0.16, 0.2}}, {1, {0, 0.8, 0.2}}}});
    }
    {
        // Funds 1 and 2 together exactly 50 %: two two-fund problems side by
        // side, tilting at one rate, so funds 1 and 3 leave together at the top.
        ProblemCase s = Funds({0.001, 0.002, 0.003, 0.004}, {1e-4, 1e-4, 1e-4, 1e-4});
        s.rows = {Row("Financeres", {1, 1, 0, 0}, 0.5, 0.5)};
        k.push_back({"an equality restriction",
                     s,
                     {0.0025, 0.003},
                     {{1, {"fons 1 leaves", "fons 3 leaves"}}},
                     {{0, {0.25, 0.25, 0.25, 0.25}}, {1, {0, 0.5, 0, 0.5}}}});
    }
    {
        // At most 35 % in fund 2: it binds as fund 1 fades and releases when
        // fund 3 takes over.
        ProblemCase s = Funds({0.001, 0.002, 0.003}, {1e-4, 1e-4, 4e-4});
        s.rows = {Row("Financeres", {0, 1, 0}, 0, 0.45)};
        k.push_back({"a restriction that binds then releases", s, {}, {}, {}});
    }
    {
        // Rank n - 1: fund 3 is fund 1 again. The split between the two is
        // free; the path holds the copy at zero, and every variance is the
        // cold one.
        ProblemCase s;
        s.expected_returns = {0.001, 0.002, 0.001};
        s.cov = {{1e-4, 0, 1e-4}, {0, 4e-4, 0}, {1e-4, 0, 1e-4}};
        k.push_back({"a singular covariance of rank n - 1", s, {0.0012, 0.002}, {}, {{1, {0, 1, 0}}}, false});
    }
    {
        // Fund 3 is fund 1 twice over (its returns double fund 1's): rank
        // n - 1, but the direction the covariance does not see changes the
        // budget and the return, so each target has one portfolio.
        ProblemCase s;
        s.expected_returns = {0.001, 0.002, 0.0015};
        s.cov = {{1e-4, 0, 2e-4}, {0, 4e-4, 0}, {2e-4, 0, 4e-4}};
        k.push_back({"a fund that is another one twice over", s, {}, {}, {{3, {0, 1, 0}}}});
        // Two such pairs: rank n - 2.
        s.expected_returns = {0.001, 0.002, 0.0025, 0.003};
        s.cov = {{1e-4, 2e-4, 0, 0}, {2e-4, 4e-4, 0, 0}, {0, 0, 1e-4, 3e-4}, {0, 0, 3e-4, 9e-4}};
        k.push_back({"two funds that are others two and three times over", s, {}, {}, {}});
    }
    return k;
}

TEST(Path, KnownTurningPointsEventsAndWeights) {
    for (const Known& c : KnownCases()) {
        SCOPED_TRACE(c.what);
        test::RecordingHost host;
        PortfolioProblem p;
        const FrontierPath path = PathOf(c.problem, p);
        ASSERT_TRUE(path.ok()) << path.declined;
        EXPECT_TRUE(path.declined.empty());
        if (!c.targets.empty()) {
            ASSERT_EQ(path.turns.size(), c.targets.size());
            for (size_t k = 0; k < c.targets.size(); ++k) EXPECT_NEAR(path.turns[k].target, c.targets[k], 1e-12) << k;
        }
        for (const auto& [k, ev] : c.events) EXPECT_EQ(path.turns.at(k).events, ev) << k;
        for (const auto& [k, w] : c.weights) EXPECT_LT(MaxDiff(path.turns.at(k).weights, w), 1e-9) << k;
        // Every turning point and midpoint is the cold answer at its target.
        for (size_t k = 0; k < path.turns.size(); ++k) {
            std::vector<double> at = {path.turns[k].target};
            if (k > 0) at.push_back((path.turns[k - 1].target + path.turns[k].target) / 2);
            for (double t : at) {
                const qp::QpResult r = Cold(p, t);
                ASSERT_EQ(r.status, qp::Status::Optimal) << t;
                const std::vector<double> w = p.PathWeights(t);
                if (c.unique) {
                    EXPECT_LT(MaxDiff(w, r.x), 1e-7) << t;
                }
                EXPECT_NEAR(p.PortfolioVariance(w), p.PortfolioVariance(r.x), 1e-9 * p.PortfolioVariance(r.x)) << t;
            }
        }
        // Ascending returns and variances.
        for (size_t k = 1; k < path.turns.size(); ++k) {
            EXPECT_GT(path.turns[k].target, path.turns[k - 1].target);
            EXPECT_GE(path.turns[k].annual_risk, path.turns[k - 1].annual_risk - 1e-9);
        }
    }
}

// The maximum-return programme answers a vertex up to rounding: the walk
// still starts there (its first turn knows what holds above the maximum)
// rather than falling back to walking up from a cold minimum.
TEST(Path, ATopARoundingOffItsVertexIsWhereTheWalkStarts) {
    qp::QpProblem q;
    q.n = 3;
    q.m = 2;
    q.A = {1, 1, 1, 0.001, 0.002, 0.003};
    q.rlo = {1, 0};
    q.rhi = {1, 0};
    q.lo.assign(3, 0.0);
    q.hi.assign(3, 1.0);
    q.c.assign(3, 0.0);
    q.Q = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    for (const double off : {0.0, 1e-10, 4e-10}) {
        SCOPED_TRACE(off);
        const qp::PathResult r = qp::TracePath(q, {off, off, 1 - 2 * off});
        ASSERT_TRUE(r.ok) << r.why;
        ASSERT_EQ(r.turns.size(), 3u);
        const std::vector<double> targets = {0.002, 0.008 / 3, 0.003};
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(r.turns[k].t, targets[k], 1e-15) << k;
        EXPECT_EQ(r.turns.back().col_above, (std::vector<int8_t>{1, 1, 2}));
        EXPECT_EQ(r.turns.back().x, (std::vector<double>{0, 0, 1}));
    }
}

TEST(Path, ARestrictionBindsThenReleases) {
    test::RecordingHost host;
    PortfolioProblem p;
    ProblemCase s = Funds({0.001, 0.002, 0.003}, {1e-4, 1e-4, 4e-4});
    s.rows = {Row("Financeres", {0, 1, 0}, 0, 0.45)};
    const FrontierPath path = PathOf(s, p);
    ASSERT_TRUE(path.ok()) << path.declined;
    std::vector<std::string> all;
    for (const auto& t : path.turns) all.insert(all.end(), t.events.begin(), t.events.end());
    const auto binds = std::find(all.begin(), all.end(), "Financeres binds");
    const auto releases = std::find(all.begin(), all.end(), "Financeres releases");
    ASSERT_NE(binds, all.end());
    ASSERT_NE(releases, all.end());
    EXPECT_LT(binds, releases);
    // While it binds, fund 2 holds its 45 %.
    int held = 0;
    for (size_t k = 1; k < path.turns.size(); ++k) {
        if (path.turns[k].weights[1] < 0.45 - 1e-12 || path.turns[k - 1].weights[1] < 0.45 - 1e-12) continue;
        ++held;
        EXPECT_NEAR(p.PathWeights((path.turns[k].target + path.turns[k - 1].target) / 2)[1], 0.45, 1e-12);
    }
    EXPECT_GT(held, 0);
}

TEST(Path, ReadsBetweenTurningPointsAndAtVarianceInClosedForm) {
    test::RecordingHost host;
    PortfolioProblem p;
    const FrontierPath path = PathOf(Funds({0.001, 0.002, 0.003}, {1e-4, 1e-4, 1e-4}), p);
    ASSERT_EQ(path.turns.size(), 3u);
    // Beyond either end: that end.
    EXPECT_EQ(p.PathWeights(-1), path.turns.front().weights);
    EXPECT_EQ(p.PathWeights(1), path.turns.back().weights);
    // On the first segment w = 1/3 + b (r - 2e-3) with b = (t - 2e-3) / 2e-6.
    const double t = 0.0024, b = (t - 0.002) / 2e-6;
    const std::vector<double> w = {1.0 / 3 - b * 1e-3, 1.0 / 3, 1.0 / 3 + b * 1e-3};
    EXPECT_LT(MaxDiff(p.PathWeights(t), w), 1e-12);
    const Portfolio c = p.PathPoint(t);
    EXPECT_NEAR(c.annual_return, p.AnnualReturn(t), 1e-9);
    EXPECT_NEAR(c.annual_risk, p.AnnualRisk(p.PortfolioVariance(w)), 1e-9);
    // The return of a given variance, on either segment.
    for (double r : {0.0021, 0.0024, 0.0028, 0.00295}) {
        double found = 0;
        ASSERT_TRUE(p.PathReturnAtVariance(p.PortfolioVariance(p.PathWeights(r)), found)) << r;
        EXPECT_NEAR(found, r, 1e-12) << r;
    }
    double none = 0;
    EXPECT_FALSE(p.PathReturnAtVariance(1, none));
    // A new problem starts without the last one's path (the chart draws it).
    p.ResetSolverState();
    EXPECT_FALSE(p.solution.path.ok());
    EXPECT_TRUE(p.PathWeights(0.0024).empty());
}

// The optimal point keeps the walk's answer; the tangency over the whole path
// is at least as good as every point of the walk and meets the closed form of
// two uncorrelated funds: weights proportional to C^-1 (r - rf).
TEST(Path, TangencyIsTheBestRatioOverThePath) {
    test::RecordingHost host;
    PortfolioProblem p;
    test::Load(p, Funds({0.001, 0.002}, {1e-4, 4e-4}));
    p.parameters.point_count = 5;
    p.parameters.rate = 0;
    ASSERT_TRUE(p.OptimalPoint());
    ASSERT_TRUE(p.solution.path.has_tangency);
    const double ratio = (p.solution.annual_return - p.parameters.rate) / p.solution.annual_risk;
    EXPECT_GE(p.solution.path.tangency_ratio, ratio - 1e-12);
    // C^-1 r = (10, 5) x 1e-4 scale: 2/3 and 1/3.
    EXPECT_LT(MaxDiff(p.solution.path.tangency.weights, {2.0 / 3, 1.0 / 3}), 1e-9);
    EXPECT_NEAR(p.solution.path.tangency_ratio,
                p.solution.path.tangency.annual_return / p.solution.path.tangency.annual_risk, 1e-12);
}

TEST(Path, AnotherSolverOrNoWarmStartMeansPointByPoint) {
    test::RecordingHost host;
    const ProblemCase s = Funds({0.001, 0.002, 0.003}, {1e-4, 1e-4, 1e-4});
    {
        PortfolioProblem p;
        test::Load(p, s);
        int calls = 0;
        p.solver = test::FaultySolver({}, &calls);
        p.parameters.point_count = 5;
        ASSERT_TRUE(p.EfficientFrontier());
        EXPECT_FALSE(p.solution.path.ok());
        EXPECT_EQ(calls, 7);  // the two extremes and five points
    }
    {
        PortfolioProblem p;
        test::Load(p, s);
        p.solver_memory.warm_start = false;
        Portfolio vmin, emax;
        bool ok = false;
        p.FindExtremes(vmin, emax, ok);
        EXPECT_TRUE(ok);
        EXPECT_FALSE(p.solution.path.ok());
    }
}

// A problem whose covariance is all zero has no path to trace: it is declined
// with its reason, and the frontier comes point by point as before.
TEST(Path, ADeclinedPathSaysWhyAndTheFrontierStillComes) {
    test::RecordingHost host;
    PortfolioProblem p;
    test::Load(p, Funds({0.001, 0.002, 0.003}, {0, 0, 0}));
    p.parameters.point_count = 5;
    ASSERT_TRUE(p.EfficientFrontier());
    EXPECT_FALSE(p.solution.path.ok());
    EXPECT_EQ(p.solution.path.declined, "no risk to trade against the return");
    ASSERT_EQ(p.solution.frontier_points.size(), 6u);
    EXPECT_NEAR(p.solution.frontier_points.back().annual_return, p.AnnualReturn(0.003), 1e-9);
}

// ---------------------------------------------------------------- random family

struct Family {
    int problems = 0, declined = 0, declinedFullRank = 0, turns = 0, checked = 0, coldFailed = 0;
    std::map<std::string, int> reasons;
    double worstWeight = 0, worstObjective = 0, worstKkt = 0, worstFeasibility = 0;
};

// One random problem: n funds, bounds (some pinned, some capped), up to 30
// collective rows around equal weights, ties (repeated returns and variances)
// when tied, a singular covariance (fewer returns than funds) when short.
ProblemCase RandomCase(std::mt19937& gen, bool tied, bool shortHistory) {
    std::uniform_real_distribution<double> U(0, 1);
    const int n = 2 + static_cast<int>(U(gen) * 12);
    ProblemCase s;
    const int T = shortHistory ? std::max(2, n / 2) : 3 * n + 10;
    const int levels = tied ? 3 : 1000000;
    std::vector<std::vector<double>> ret(static_cast<size_t>(T), std::vector<double>(static_cast<size_t>(n)));
    std::normal_distribution<double> N(0, 1);
    std::vector<double> market(static_cast<size_t>(T));
    for (double& m : market) m = N(gen);
    for (int i = 0; i < n; ++i) {
        const double beta = tied ? 0 : U(gen), noise = tied ? 1 : 0.5 + U(gen);
        for (int t = 0; t < T; ++t)
            ret[static_cast<size_t>(t)][static_cast<size_t>(i)] =
                0.01 * (beta * market[static_cast<size_t>(t)] + noise * N(gen));
        s.expected_returns.push_back(1e-3 * std::floor(U(gen) * levels) / levels);
    }
    s.cov.assign(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
    if (tied) {
        // Equal variances, no correlation: ties among equal returns are exact.
        for (int i = 0; i < n; ++i) s.cov[static_cast<size_t>(i)][static_cast<size_t>(i)] = 1e-4;
    } else {
        std::vector<double> mean(static_cast<size_t>(n), 0.0);
        for (const auto& r : ret)
            for (int i = 0; i < n; ++i) mean[static_cast<size_t>(i)] += r[static_cast<size_t>(i)] / T;
        for (const auto& r : ret)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    s.cov[static_cast<size_t>(i)][static_cast<size_t>(j)] +=
                        (r[static_cast<size_t>(i)] - mean[static_cast<size_t>(i)]) *
                        (r[static_cast<size_t>(j)] - mean[static_cast<size_t>(j)]) / (T - 1);
    }
    s.min_weights.assign(static_cast<size_t>(n), 0.0);
    s.max_weights.assign(static_cast<size_t>(n), 1.0);
    double room = 0;
    for (int i = 0; i < n; ++i) {
        const double u = U(gen);
        if (u < 0.3) s.max_weights[static_cast<size_t>(i)] = 0.2 + 0.5 * U(gen);
        if (u > 0.95 && room < 0.5) {
            s.min_weights[static_cast<size_t>(i)] = s.max_weights[static_cast<size_t>(i)] = 0.05;  // pinned
            room += 0.05;
        }
        if (u > 0.85 && u <= 0.95) s.min_weights[static_cast<size_t>(i)] = 0.02;
    }
    double capacity = 0;
    for (double h : s.max_weights) capacity += h;
    if (capacity < 1.05)
        for (double& h : s.max_weights) h = 1;
    const int rows = static_cast<int>(U(gen) * 31);
    const double w0 = 1.0 / n;
    for (int r = 0; r < rows; ++r) {
        std::vector<double> coef(static_cast<size_t>(n), 0.0);
        double at = 0, size = 0;
        for (int i = 0; i < n; ++i) {
            if (U(gen) < 0.4) coef[static_cast<size_t>(i)] = U(gen) < 0.3 ? 2 * U(gen) - 1 : 1.0;
            at += coef[static_cast<size_t>(i)] * w0;
            size += std::fabs(coef[static_cast<size_t>(i)]) * w0;
        }
        if (U(gen) < 0.2)
            s.rows.push_back(Row("fila " + std::to_string(r + 1), coef, at, at));  // an equality
        else
            s.rows.push_back(Row("fila " + std::to_string(r + 1), coef, at - (0.02 + 0.3 * U(gen)) * size,
                                 at + (0.02 + 0.3 * U(gen)) * size));
    }
    return s;
}

void CheckPath(const ProblemCase& s, bool unique, Family& fam) {
    test::RecordingHost host;
    PortfolioProblem p;
    if (!Traced(s, p)) return;  // an impossible set: nothing to trace
    ++fam.problems;
    if (!p.solution.path.ok()) {
        ++fam.declined;
        ++fam.reasons[p.solution.path.declined];
        if (unique) ++fam.declinedFullRank;
        EXPECT_FALSE(p.solution.path.declined.empty());
        return;
    }
    fam.turns += static_cast<int>(p.solution.path.turns.size());
    const auto& T = p.solution.path.turns;
    {
        // The first turning point is the minimum variance itself.
        PortfolioProblem cold;
        test::Load(cold, s);
        cold.use_path = false;
        Portfolio vmin, emax;
        bool ok = false;
        cold.FindExtremes(vmin, emax, ok);
        const double vc = cold.PortfolioVariance(vmin.weights), vp = p.PortfolioVariance(T.front().weights);
        if (ok)
            fam.worstObjective = std::max(fam.worstObjective, (vp - vc) / std::max(vc, 1e-300));
        else
            ++fam.coldFailed;
    }
    for (size_t k = 0; k < T.size(); ++k) {
        struct At {
            double t;
            std::vector<double> y, z;
        };
        std::vector<At> at = {{T[k].target, T[k].y, T[k].z}};
        if (k > 0) at.push_back({(T[k - 1].target + T[k].target) / 2, {}, {}});
        for (const At& a : at) {
            const std::vector<double> w = p.PathWeights(a.t);
            const qp::QpResult cold = Cold(p, a.t, &w);
            // The path's point is feasible to rounding, so a variance below the
            // cold one is nearer the minimum than the cold answer is: only a
            // higher one counts against it.
            fam.worstFeasibility = std::max(fam.worstFeasibility, Infeasibility(Pinned(p, a.t, 2), w));
            if (cold.status == qp::Status::Optimal) {
                const double vc = p.PortfolioVariance(cold.x), vp = p.PortfolioVariance(w);
                fam.worstObjective = std::max(fam.worstObjective, (vp - vc) / std::max(vc, 1e-300));
                if (unique) fam.worstWeight = std::max(fam.worstWeight, MaxDiff(w, cold.x));
            } else {
                ++fam.coldFailed;  // the oracle gave up: the conditions below still judge the point
            }
            // The conditions there: at a turning point with the path's own
            // multipliers; between two with the cold answer's (which hold for
            // the path's weights only if these are optimal too).
            const bool turn = a.t == T[k].target;
            const qp::QpProblem q = Pinned(p, a.t, turn ? 2 / p.statistics.factor : 2);  // the units of the multipliers
            if (turn)
                fam.worstKkt = std::max(fam.worstKkt, qp::CheckKkt(q, w, a.y, a.z).worst());
            else if (cold.status == qp::Status::Optimal)
                fam.worstKkt = std::max(fam.worstKkt, qp::CheckKkt(q, w, cold.y, cold.z).worst());
            ++fam.checked;
        }
    }
}

// The fixed risk walks down from the maximum return only until it passes the
// target's segment. At every target (each turning point's variance, each
// segment's middle, both ends, beyond both) the answer is the whole path's
// root, with the point-by-point solve's messages beyond the ends.
TEST(Path, FixedRiskStopsBelowItsSegmentWithTheWholePathsAnswer) {
    std::vector<ProblemCase> problems = {Funds({0.001, 0.002, 0.003}, {1e-4, 1e-4, 1e-4})};
    {
        ProblemCase s = Funds({0.001, 0.002, 0.003}, {1e-4, 1e-4, 4e-4});
        s.rows = {Row("Financeres", {0, 1, 0}, 0, 0.45)};
        problems.push_back(s);
    }
    std::mt19937 gen(31u);
    while (problems.size() < 8) {
        ProblemCase s = RandomCase(gen, false, false);
        test::RecordingHost host;
        PortfolioProblem whole;
        if (Traced(s, whole) && whole.solution.path.turns.size() >= 4) problems.push_back(s);
    }
    int stoppedEarly = 0;
    for (size_t c = 0; c < problems.size(); ++c) {
        test::RecordingHost host;
        PortfolioProblem whole;
        const FrontierPath full = PathOf(problems[c], whole);
        ASSERT_TRUE(full.ok() && full.complete) << c << ": " << full.declined;
        const auto& T = full.turns;
        const double vmin = whole.PortfolioVariance(T.front().weights),
                     vtop = whole.PortfolioVariance(T.back().weights);
        std::vector<double> targets = {vmin / 2, vmin, vtop, 2 * vtop};
        for (size_t k = 0; k < T.size(); ++k) {
            targets.push_back(whole.PortfolioVariance(T[k].weights));
            if (k > 0)
                targets.push_back(whole.PortfolioVariance(whole.PathWeights((T[k - 1].target + T[k].target) / 2)));
        }
        for (const double v : targets) {
            const std::string at = std::to_string(c) + " at " + std::to_string(v / vtop) + " of the top";
            PortfolioProblem p, cold;
            for (PortfolioProblem* q : {&p, &cold}) {
                test::Load(*q, problems[c]);
                q->parameters.fixed_value = q->AnnualRisk(v);
            }
            cold.use_path = false;
            ASSERT_TRUE(p.MaxReturnFixedRisk()) << at;
            ASSERT_TRUE(cold.MaxReturnFixedRisk()) << at;
            ASSERT_EQ(p.solution.error_count, 0) << at;
            ASSERT_TRUE(p.solution.path.ok()) << at << ": " << p.solution.path.declined;
            const double tv = p.RiskToVariance(p.parameters.fixed_value);
            double r = tv < vmin ? T.front().target : T.back().target;
            if (tv >= vmin && tv <= vtop) {
                ASSERT_TRUE(whole.PathReturnAtVariance(tv, r)) << at;
            }
            const std::vector<double> expected = whole.PathWeights(r);
            EXPECT_LT(MaxDiff(p.solution.weights, expected), 1e-12) << at;
            EXPECT_NEAR(p.solution.annual_risk, p.AnnualRisk(whole.PortfolioVariance(expected)), 1e-12) << at;
            // Beyond the ends the messages are the point-by-point solve's; inside,
            // its bisection comes within its own tolerance of the root (at an
            // end itself, rounding decides which side either is on).
            const bool beyond = tv > vtop * (1 + 1e-9) || tv < vmin * (1 - 1e-9);
            const bool inside = tv < vtop * (1 - 1e-9) && tv > vmin * (1 + 1e-9);
            if (beyond) {
                EXPECT_EQ(p.solution.info, cold.solution.info) << at;
                EXPECT_LT(MaxDiff(p.solution.weights, cold.solution.weights), 1e-7) << at;
            } else if (inside) {
                EXPECT_EQ(p.solution.info, cold.solution.info) << at;
                EXPECT_NEAR(p.solution.annual_risk, cold.solution.annual_risk, 1e-6) << at;
                EXPECT_NEAR(p.solution.annual_return, cold.solution.annual_return, 1e-5) << at;
            }
            // The walk goes on below the lowest segment only when the target is
            // in it (or when the walk down failed and the path was walked up:
            // some random problems here).
            const bool lowest = T.size() < 2 || tv <= whole.PortfolioVariance(T[1].weights) * (1 + 1e-9);
            if (!lowest && tv <= vtop) {
                if (c < 2) {
                    EXPECT_FALSE(p.solution.path.complete) << at;
                }
                EXPECT_EQ(p.solution.path.complete, p.solution.path.turns.size() == T.size()) << at;
                stoppedEarly += !p.solution.path.complete;
            }
            if (tv < vmin * (1 - 1e-12)) {
                EXPECT_TRUE(p.solution.path.complete) << at;
            }
            // What was walked is the whole path's top part, turn for turn.
            const size_t K = p.solution.path.turns.size();
            ASSERT_LE(K, T.size()) << at;
            for (size_t k = 1; k <= K; ++k) {
                EXPECT_NEAR(p.solution.path.turns[K - k].target, T[T.size() - k].target, 1e-12) << at;
                EXPECT_LT(MaxDiff(p.solution.path.turns[K - k].weights, T[T.size() - k].weights), 1e-12) << at;
            }
        }
    }
    EXPECT_GT(stoppedEarly, 10);
}

TEST(Path, ThousandRandomProblemsAgreeWithTheColdSolveEverywhere) {
    std::mt19937 gen(20261218u);
    Family fam;
    for (int k = 0; k < 1000; ++k) {
        const bool tied = k % 4 == 1, shortHistory = k % 4 == 3;
        const ProblemCase s = RandomCase(gen, tied, shortHistory);
        CheckPath(s, !shortHistory, fam);
        if (HasFatalFailure()) return;
    }
    std::string why;
    for (const auto& [r, c] : fam.reasons) why += "\n  " + std::to_string(c) + " x " + r;
    std::printf(
        "%d problems, %d declined, %d turning points, %d points checked (%d without a cold answer); "
        "worst weight %.2g, objective %.2g, conditions %.2g, feasibility %.2g%s\n",
        fam.problems, fam.declined, fam.turns, fam.checked, fam.coldFailed, fam.worstWeight, fam.worstObjective,
        fam.worstKkt, fam.worstFeasibility, why.c_str());
    // About a fifth of the sets are impossible (equalities the bounds cannot meet).
    EXPECT_GT(fam.problems, 750);
    // A covariance of rank about half the funds (the short histories) with
    // more rows than funds makes degenerate vertices common: those fall back
    // to the point-by-point solves. Every other problem, the tie-heavy ones
    // included, follows the path.
    EXPECT_LE(fam.declined, fam.problems / 5) << why;
    EXPECT_EQ(fam.declinedFullRank, 0) << why;
    // The conditions hold to rounding everywhere. The cold answers are
    // finished on their own active set first: as the interior point leaves
    // them (a fund a few 1e-9 short of its bound) the worst-conditioned
    // problems differ from the path in the seventh digit of a weight.
    EXPECT_LT(fam.worstKkt, 1e-10);
    EXPECT_LT(fam.worstFeasibility, 1e-12);
    EXPECT_LT(fam.worstWeight, 1e-7);
    EXPECT_LT(fam.worstObjective, 1e-9);
}

// The path's figures come from each segment's closed form: its turning
// points' variances, the variance at any target between them and the
// frontier's points must be those of their own weights, w'Cw, to rounding
// (12 digits; on a singular covariance w'Cw itself is only known to the
// size of its terms, |w|'|C||w|). On the random family and on 250 funds
// with 30 collective rows.
class ClosedFormProblem : public PortfolioProblem {
public:
    using PortfolioProblem::FrontierAt;
};

void CheckClosedForms(ClosedFormProblem& p, int& compared) {
    const auto& T = p.solution.path.turns;
    const size_t n = static_cast<size_t>(p.fund_count);
    auto close = [&](double closed, const std::vector<double>& w) {
        const double own = p.PortfolioVariance(w);
        double terms = 0;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) terms += std::fabs(w[i] * p.statistics.covariance[i * n + j] * w[j]);
        return std::fabs(closed - own) <= 1e-12 * std::max(own, 0.01 * terms / p.statistics.factor);
    };
    for (size_t k = 0; k < T.size(); ++k) {
        ++compared;
        EXPECT_TRUE(close(T[k].variance, T[k].weights)) << k;
        EXPECT_EQ(T[k].annual_risk, p.AnnualRisk(T[k].variance)) << k;
        if (k == 0) continue;
        for (double s : {0.125, 0.5, 0.875}) {
            const double t = T[k - 1].target + s * (T[k].target - T[k - 1].target);
            const Portfolio c = p.PathPoint(t);
            std::vector<double> w;
            double v = 0;
            ASSERT_TRUE(p.FrontierAt(t, w, v));
            EXPECT_EQ(w, c.weights);
            EXPECT_TRUE(close(v, w)) << k << " at " << s << ": " << v;
        }
    }
    p.parameters.point_count = 97;
    ASSERT_TRUE(p.EfficientFrontier());
    for (size_t i = 0; i < p.solution.frontier_points.size(); ++i) {
        const Portfolio& c = p.solution.frontier_points[i];
        EXPECT_EQ(c.annual_return,
                  p.AnnualReturn(PortfolioProblem::PortfolioReturn(p.statistics.expected_returns, c.weights)))
            << i;
        EXPECT_TRUE(close(p.RiskToVariance(c.annual_risk), c.weights)) << i;
    }
}

// 250 funds of three market factors, at most 30 % each, 30 collective rows.
ProblemCase Funds250() {
    const test::SyntheticFunds f = test::MakeSyntheticFunds(250, 3000, 20261248u, 3);
    ProblemCase big;
    big.expected_returns = f.mean;
    big.cov.assign(250, std::vector<double>(250));
    for (size_t i = 0; i < 250; ++i)
        for (size_t j = 0; j < 250; ++j) big.cov[i][j] = f.cov[i * 250 + j] / f.factor;
    big.max_weights.assign(250, 0.3);
    std::mt19937 pick(7u);
    for (int r = 0; r < 30; ++r) {
        std::vector<double> coef(250, 0.0);
        for (double& c : coef) c = pick() % 10 < 3 ? 1.0 : 0.0;
        big.rows.push_back(Row("grup " + std::to_string(r + 1), coef, r % 3 == 0 ? 0.05 : 0.0, 0.25 + 0.05 * (r % 10)));
    }
    return big;
}

TEST(Path, EverySegmentsClosedFormIsItsWeightsOwnVariance) {
    test::RecordingHost host;
    std::mt19937 gen(20270105u);
    int compared = 0;
    for (int k = 0; k < 300; ++k) {
        ClosedFormProblem p;
        if (!Traced(RandomCase(gen, k % 4 == 1, k % 4 == 3), p) || !p.solution.path.ok()) continue;
        SCOPED_TRACE(k);
        CheckClosedForms(p, compared);
        if (HasFatalFailure()) return;
    }
    ClosedFormProblem p;
    ASSERT_TRUE(Traced(Funds250(), p));
    ASSERT_TRUE(p.solution.path.ok()) << p.solution.path.declined;
    EXPECT_GT(p.solution.path.turns.size(), 40u);
    CheckClosedForms(p, compared);
    EXPECT_GT(compared, 1000);
}

// The optimal point's walk and the tangency as they were computed from every
// point's own w'Cw: the walk over point_count points stops at the first that
// lowers the ratio and answers the one before; the tangency is the best of
// the turning points and each segment's stationary point.
struct OwnAnswer {
    Portfolio walk;
    bool walked_to_the_end = false;
    Portfolio tangency;
    double ratio = -1e300;
};

OwnAnswer OwnVariances(const PortfolioProblem& p, double vmin_rend, double step) {
    OwnAnswer a;
    auto figures = [&](const std::vector<double>& w) {
        return Portfolio{p.AnnualReturn(PortfolioProblem::PortfolioReturn(p.statistics.expected_returns, w)),
                         p.AnnualRisk(p.PortfolioVariance(w)), w};
    };
    const auto& T = p.solution.path.turns;
    Portfolio best = figures(T.front().weights);
    bool have = best.annual_risk > 0;
    a.walked_to_the_end = true;
    for (int i = 1; i <= p.parameters.point_count; ++i) {
        const Portfolio c = figures(p.PathWeights(i * step + vmin_rend));
        if (!(c.annual_risk > 0)) continue;
        if (have && (c.annual_return - p.parameters.rate) / c.annual_risk <
                        (best.annual_return - p.parameters.rate) / best.annual_risk) {
            a.walk = best;
            a.walked_to_the_end = false;
            break;
        }
        best = c;
        have = true;
    }
    auto consider = [&](const std::vector<double>& w) {
        const Portfolio c = figures(w);
        if (c.annual_risk > 0 && (c.annual_return - p.parameters.rate) / c.annual_risk > a.ratio) {
            a.ratio = (c.annual_return - p.parameters.rate) / c.annual_risk;
            a.tangency = c;
        }
    };
    consider(T.front().weights);
    const size_t n = static_cast<size_t>(p.fund_count);
    for (size_t k = 1; k < T.size(); ++k) {
        consider(T[k].weights);
        std::vector<double> d(n);
        for (size_t i = 0; i < n; ++i) d[i] = T[k].weights[i] - T[k - 1].weights[i];
        double g = 0, h = 0;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) {
                g += d[i] * p.statistics.covariance[i * n + j] * T[k - 1].weights[j] / p.statistics.factor;
                h += d[i] * p.statistics.covariance[i * n + j] * d[j] / p.statistics.factor;
            }
        const double P = p.AnnualReturn(1.0), va = p.PortfolioVariance(T[k - 1].weights);
        const double alpha = P * T[k - 1].target - p.parameters.rate, beta = P * (T[k].target - T[k - 1].target);
        const double x = (alpha * g - beta * va) / (beta * g - alpha * h);
        if (!(x > 0 && x < 1)) continue;
        std::vector<double> w(n);
        for (size_t i = 0; i < n; ++i) w[i] = T[k - 1].weights[i] + x * d[i];
        consider(w);
    }
    return a;
}

TEST(Path, TheOptimalPointIsThatOfThePointsOwnVariances) {
    test::RecordingHost host;
    std::mt19937 gen(20270106u);
    std::uniform_real_distribution<double> U(0, 1);
    int compared = 0, interior = 0;
    // First a riskless fund beside risky ones at the riskless rate: the
    // ratio is flat along the first segment, so only rounding ends the walk
    // there, and it must be the rounding of the points' own variances.
    std::vector<std::pair<ProblemCase, bool>> cases;
    cases.push_back({Funds({0.001, 0.002}, {0, 1e-4}), true});
    cases.push_back({Funds({0.001, 0.002, 0.003}, {0, 1e-4, 4e-4}), true});
    cases.push_back({Funds({0.0005, 0.002, 0.003, 0.0025}, {0, 1e-4, 2e-4, 3e-4}), true});
    for (int k = 0; k < 400; ++k) cases.push_back({RandomCase(gen, k % 4 == 1, k % 4 == 3), false});
    for (size_t k = 0; k < cases.size(); ++k) {
        const ProblemCase& s = cases[k].first;
        PortfolioProblem p;
        if (!Traced(s, p) || !p.solution.path.ok()) continue;
        SCOPED_TRACE(k);
        const double lo = p.solution.path.turns.front().annual_return, hi = p.solution.path.turns.back().annual_return;
        // Rates below, inside and above the frontier's returns.
        std::vector<double> rates = {0.0, lo - 1, lo + (hi - lo) * U(gen), hi + 1};
        if (cases[k].second) rates = {lo};
        for (const double rate : rates) {
            test::Load(p, s);
            p.parameters.point_count = static_cast<int16_t>(k % 3 == 0 ? 1000 : 5 + static_cast<int>(U(gen) * 200));
            if (cases[k].second) p.parameters.point_count = 1000;
            p.parameters.rate = rate;
            ASSERT_TRUE(p.OptimalPoint());
            ASSERT_TRUE(p.solution.path.ok());
            const double vmin_rend =
                PortfolioProblem::PortfolioReturn(p.statistics.expected_returns, p.solution.path.turns.front().weights);
            PortfolioProblem emax = p;
            Portfolio vmin, top;
            bool ok = false;
            emax.FindExtremes(vmin, top, ok);
            ASSERT_TRUE(ok);
            const OwnAnswer own = OwnVariances(
                p, vmin_rend, std::fabs(vmin.annual_return - top.annual_return) / p.parameters.point_count);
            ++compared;
            if (!own.walked_to_the_end) {
                ++interior;
                EXPECT_EQ(p.solution.weights, own.walk.weights) << rate;
                EXPECT_EQ(p.solution.annual_return, own.walk.annual_return) << rate;
                EXPECT_EQ(p.solution.annual_risk, own.walk.annual_risk) << rate;
            }
            ASSERT_EQ(p.solution.path.has_tangency, own.ratio > -1e300) << rate;
            if (!p.solution.path.has_tangency) continue;
            EXPECT_NEAR(p.solution.path.tangency_ratio, own.ratio, 1e-12 * std::fabs(own.ratio)) << rate;
            EXPECT_LT(MaxDiff(p.solution.path.tangency.weights, own.tangency.weights), 1e-12) << rate;
            EXPECT_NEAR(p.solution.path.tangency.annual_risk, own.tangency.annual_risk,
                        1e-12 * own.tangency.annual_risk)
                << rate;
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(compared, 800);
    EXPECT_GT(interior, 200);
}

// The walk down keeps its factorisation through the turning points by
// updates (a fund entering or leaving, a row binding or releasing), laying
// it anew only where an update's accuracy check fails; every turning point
// still meets the optimality conditions on both sides.
TEST(Path, TheWalkUpdatesItsFactorisationAndEveryTurnHolds) {
    test::RecordingHost host;
    for (const bool rows : {false, true}) {
        SCOPED_TRACE(rows);
        ProblemCase s = Funds250();
        if (!rows) s.rows.clear();
        PortfolioProblem p;
        test::Load(p, s);
        const qp::QpProblem q = Pinned(p, 0, 2);
        qp::QpProblem lp = q;
        lp.m -= 1;
        lp.A.resize(static_cast<size_t>(lp.m) * 250);
        lp.rlo.pop_back();
        lp.rhi.pop_back();
        lp.Q.clear();
        for (size_t i = 0; i < 250; ++i) lp.c[i] = -p.statistics.expected_returns[i];
        const qp::QpResult top = qp::Solve(lp);
        ASSERT_EQ(top.status, qp::Status::Optimal);
        const qp::PathResult r = qp::TracePath(q, top.x);
        ASSERT_TRUE(r.ok) << r.why;
        EXPECT_GT(r.turns.size(), rows ? 40u : 20u);
        EXPECT_GE(r.refactored, 1);
        EXPECT_LE(r.refactored, 2);
        for (const qp::PathTurn& t : r.turns) {
            qp::QpProblem at = q;
            at.rlo.back() = at.rhi.back() = t.t;
            EXPECT_LE(qp::CheckKkt(at, t.x, t.y, t.z).worst(), 1e-10) << t.t;
            EXPECT_LE(qp::CheckKkt(at, t.x, t.y_above, t.z_above).worst(), 1e-10) << t.t;
        }
    }
}

TEST(Path, RowsThatDoNotFitTheColumnsAreTheCallersFault) {
    qp::QpProblem good;
    good.n = 2;
    good.m = 1;
    good.A = {1, 1};
    good.rlo = good.rhi = {1};
    good.lo = {0, 0};
    good.hi = {1, 1};
    good.Q = {1, 0, 0, 1};
    good.c = {0, 0};
    struct Case {
        const char* name;
        void (*spoil)(qp::QpProblem&);
        const char* came;
    };
    const std::vector<Case> cases = {
        {"a coefficient short", [](qp::QpProblem& p) { p.A.pop_back(); }, "1 coefficients, 1 and 1 limits"},
        {"no lower row limits", [](qp::QpProblem& p) { p.rlo.clear(); }, "2 coefficients, 0 and 1 limits"},
        {"a row more than the matrix", [](qp::QpProblem& p) { p.m = 2; }, "2 coefficients, 1 and 1 limits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qp::QpProblem p = good;
        c.spoil(p);
        try {
            qp::TracePath(p, {0.5, 0.5});
            ADD_FAILURE() << "no error";
        } catch (const PreconditionError& e) {
            EXPECT_NE(e.Function().find("TracePath"), std::string::npos) << e.Function();
            EXPECT_EQ(e.Expected(), "an m x n row matrix and m row limits");
            EXPECT_NE(e.Came().find(c.came), std::string::npos) << e.Came();
        }
    }
}

}  // namespace
}  // namespace merivo
