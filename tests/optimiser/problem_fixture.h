#pragma once
// Small optimisation problems built in the tests: bounds, the user's rows, the
// budget row, expected returns and a covariance scaled the way the analysis
// object scales it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "optimiser/portfolio_problem.h"
#include "optimiser/qp_solver.h"

namespace merivo::test {

inline LinearRestriction Row(const std::string& name, std::vector<double> coef, double min, double max) {
    LinearRestriction r;
    r.name = name;
    r.min = min;
    r.max = max;
    r.coef = std::move(coef);
    return r;
}

struct ProblemCase {
    std::vector<double> expected_returns;  // per period
    std::vector<std::vector<double>> cov;  // unscaled, per period
    std::vector<double> min_weights, max_weights;  // default 0 ... 1
    std::vector<LinearRestriction> rows;  // the user's rows, before the budget row
    double lag = 5;
};

// Scales the covariance like the analysis object (largest entry 1000).
inline void SetCovariance(PortfolioProblem& p, const std::vector<std::vector<double>>& cov) {
    const size_t n = cov.size();
    double big = 0;
    for (const auto& r : cov)
        for (double x : r) big = std::max(big, std::fabs(x));
    p.statistics.factor = big > 0 ? 1000.0 / big : 1.0;
    p.statistics.covariance.assign(n * n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) p.statistics.covariance[i * n + j] = cov[i][j] * p.statistics.factor;
}

inline void Load(PortfolioProblem& p, const ProblemCase& s) {
    const size_t n = s.expected_returns.size();
    p.ResetSolverState();
    p.fund_count = static_cast<int16_t>(n);
    p.parameters.lag = s.lag;
    p.statistics.expected_returns = s.expected_returns;
    SetCovariance(p, s.cov);
    p.min_weights = s.min_weights.empty() ? std::vector<double>(n, 0.0) : s.min_weights;
    p.max_weights = s.max_weights.empty() ? std::vector<double>(n, 1.0) : s.max_weights;
    p.solution.weights.assign(n, 0.0);
    p.restriction_rows = s.rows;
    p.user_restriction_count = static_cast<int16_t>(s.rows.size());
    p.restriction_rows.push_back(PortfolioProblem::BudgetRow(static_cast<int16_t>(n)));
    p.restriction_row_count = static_cast<int16_t>(p.restriction_rows.size());
    p.solution.frontier_points.clear();
    p.solution.errors.clear();
    p.solution.error_count = 0;
    p.SetOutcome(SolveOutcome::Optimal);
}

// Expected returns and sample covariance of the returns ret (one row per
// period), every fund within 0 ... 1 but fund `pinned` (0-based) held at
// `at` by equal bounds.
inline ProblemCase FromReturns(const std::vector<std::vector<double>>& ret, size_t pinned, double at) {
    ProblemCase s;
    const size_t n = ret.front().size(), T = ret.size();
    s.expected_returns.assign(n, 0.0);
    for (const auto& r : ret)
        for (size_t i = 0; i < n; ++i) s.expected_returns[i] += r[i] / static_cast<double>(T);
    s.cov.assign(n, std::vector<double>(n, 0.0));
    for (const auto& r : ret)
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                s.cov[i][j] +=
                    (r[i] - s.expected_returns[i]) * (r[j] - s.expected_returns[j]) / static_cast<double>(T - 1);
    s.min_weights.assign(n, 0.0);
    s.max_weights.assign(n, 1.0);
    s.min_weights[pinned] = s.max_weights[pinned] = at;
    return s;
}

// Seven funds over three returns: a covariance of rank 2 (more funds than
// returns), fund 4 held at 9 %. The highest return is fund 5's alone.
inline ProblemCase SevenFundsThreeReturns() {
    return FromReturns({{0.0125, 0.0014, -0.0169, -0.0012, 0.0109, 0.0016, -0.0021},
                        {-0.0142, -0.0001, -0.0037, 0.006, -0.0064, -0.0132, -0.0136},
                        {-0.0058, -0.0037, -0.0119, 0.0043, 0.0052, -0.0006, 0.0225}},
                       3, 0.09);
}

// The same shape with funds 2 and 6 sharing the highest return (0.0064) and
// fund 4 held at 15 %: the maximum is an edge, not a vertex.
inline ProblemCase SevenFundsTiedAtTheTop() {
    return FromReturns({{0.0061, 0.0041, -0.0046, -0.004, -0.0126, 0.0068, -0.0062},
                        {0.0112, 0.0083, 0.0016, 0.0136, 0.0042, -0.0049, -0.0071},
                        {-0.0125, 0.0068, 0.0008, -0.0065, 0.0105, 0.0173, -0.0012}},
                       3, 0.15);
}

// Both ends of the frontier of s, as FindExtremes gives them (per period);
// false when it failed.
inline bool Extremes(const ProblemCase& s, Portfolio& vmin, Portfolio& emax) {
    PortfolioProblem probe;
    Load(probe, s);
    bool ok = false;
    probe.FindExtremes(vmin, emax, ok);
    return ok && probe.solution.error_count == 0;
}

// A fault injector in front of the real solver: every call is solved, then
// the answer of the call numbered `at` (from 1) is spoiled as `kind` says.
struct Fault {
    enum Kind { None, Status, NanObjective, NanWeight } kind = None;
    int at = 0;
    qp::Status status = qp::Status::Infeasible;  // what a Status fault answers
};

class FaultySolver {
public:
    explicit FaultySolver(Fault f, int* calls = nullptr) : f_(f), calls_(calls) {}
    qp::QpResult operator()(const qp::QpProblem& p, const qp::Options& options, qp::WarmState* warm) {
        qp::QpResult r = qp::Solve(p, options, warm);
        const int call = calls_ ? ++*calls_ : ++own_;
        if (call != f_.at) return r;
        switch (f_.kind) {
            case Fault::Status: r.status = f_.status; break;
            case Fault::NanObjective: r.obj = std::nan(""); break;
            case Fault::NanWeight: r.x[0] = std::nan(""); break;
            case Fault::None: break;
        }
        return r;
    }

private:
    Fault f_;
    int* calls_;
    int own_ = 0;
};

inline std::vector<std::vector<double>> Diagonal(const std::vector<double>& var) {
    std::vector<std::vector<double>> c(var.size(), std::vector<double>(var.size(), 0.0));
    for (size_t i = 0; i < var.size(); ++i) c[i][i] = var[i];
    return c;
}

inline double MaxDiff(const std::vector<double>& a, const std::vector<double>& b) {
    double d = a.size() == b.size() ? 0.0 : 1e300;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

}  // namespace merivo::test
