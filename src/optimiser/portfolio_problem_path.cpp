// The exact efficient path of the problem: traced once by the solver from the
// maximum-return portfolio down to the minimum variance, then read at any
// return target in closed form (weights affine between turning points).
#include <algorithm>
#include <cmath>

#include "optimiser/path_reading.h"
#include "optimiser/path_segments.h"
#include "optimiser/portfolio_problem.h"
#include "optimiser/qp_solver.h"

namespace merivo {

namespace {

// Variance along a segment: v(s) = va + 2 g s + h s^2 for w = wa + s (wb - wa).
struct Segment {
    double va = 0, g = 0, h = 0;
};

}  // namespace

bool PortfolioProblem::PathUsable() const {
    if (!use_path || !solver_memory.warm_start) return false;
    const auto* f = solver.target<SolveFunction*>();
    return f && *f == &qp::Solve;
}

bool PortfolioProblem::TracePath(const std::vector<double>& top, double stop_variance) {
    solution.path = FrontierPath{};
    const int n = fund_count, m = restriction_row_count;
    const size_t nn = static_cast<size_t>(n > 0 ? n : 0);
    if (n < 1 || m < 0 || restriction_rows.size() < static_cast<size_t>(m) || statistics.covariance.size() < nn * nn ||
        statistics.expected_returns.size() < nn || min_weights.size() < nn || max_weights.size() < nn ||
        top.size() < nn) {
        solution.path.declined = "the problem is incomplete";
        return false;
    }
    qp::QpProblem p;
    p.n = n;
    p.m = m + 1;
    p.A.assign(static_cast<size_t>(p.m) * nn, 0.0);
    p.rlo.resize(static_cast<size_t>(p.m));
    p.rhi.resize(static_cast<size_t>(p.m));
    for (int j = 0; j < m; ++j) {
        const LinearRestriction& r = restriction_rows[static_cast<size_t>(j)];
        for (size_t i = 0; i < nn && i < r.coef.size(); ++i) p.A[static_cast<size_t>(j) * nn + i] = r.coef[i];
        p.rlo[static_cast<size_t>(j)] = r.min;
        p.rhi[static_cast<size_t>(j)] = r.max;
    }
    for (size_t i = 0; i < nn; ++i) p.A[static_cast<size_t>(m) * nn + i] = statistics.expected_returns[i];
    p.lo.assign(min_weights.begin(), min_weights.begin() + n);
    p.hi.assign(max_weights.begin(), max_weights.begin() + n);
    p.c.assign(nn, 0.0);
    // Twice the stored covariance from its upper triangle, as the assembly lays it.
    p.Q.assign(nn * nn, 0.0);
    bool any = false;
    for (size_t i = 0; i < nn; ++i)
        for (size_t j = i; j < nn; ++j) {
            const double v = 2 * statistics.covariance[i * nn + j];
            p.Q[i * nn + j] = p.Q[j * nn + i] = v;
            any = any || v != 0;
        }
    if (!any) p.Q.clear();
    // The solver's objective is w'Cw, factor times the variance.
    const qp::PathResult r =
        qp::TracePath(p, std::vector<double>(top.begin(), top.begin() + n), stop_variance * statistics.factor);
    if (!r.ok) {
        solution.path.declined = r.why;
        return false;
    }
    solution.path.complete = r.complete;

    auto fundEvent = [&](int i, int8_t below, int8_t above) -> std::string {
        const std::string name = FundName(static_cast<size_t>(i));
        const bool zeroMin = min_weights[static_cast<size_t>(i)] == 0;
        if (above == 2) return name + " reaches its maximum";
        if (above == 0)
            return name + (below == 1 ? (zeroMin ? " enters" : " leaves its minimum") : " leaves its maximum");
        return name + (zeroMin ? " leaves" : " reaches its minimum");
    };
    solution.path.turns.resize(r.turns.size());
    for (size_t k = 0; k < r.turns.size(); ++k) {
        const qp::PathTurn& t = r.turns[k];
        PathTurn& out = solution.path.turns[k];
        out.target = t.t;
        out.weights = t.x;
        out.y = t.y;
        out.z = t.z;
        out.y_above = t.y_above;
        out.z_above = t.z_above;
        for (auto* v : {&out.y, &out.z, &out.y_above, &out.z_above})
            for (double& x : *v) x /= statistics.factor;
        out.annual_return = AnnualReturn(PortfolioReturn(statistics.expected_returns, out.weights));
        // The solver's Q is twice the stored covariance, which is factor times the true one.
        const double scale = 0.5 / statistics.factor;
        out.variance = qp::QuadraticForm(t.x, t.qx, scale);
        if (k > 0) out.curvature = qp::SegmentCurvature(r.turns[k - 1].x, r.turns[k - 1].qx, t.x, t.qx, scale);
        out.annual_risk = AnnualRisk(out.variance);
        if (t.col_below.empty() || t.col_above.empty()) continue;
        for (size_t i = 0; i < nn; ++i)
            if (t.col_below[i] != t.col_above[i])
                out.events.push_back(fundEvent(static_cast<int>(i), t.col_below[i], t.col_above[i]));
        for (int j = 0; j < m; ++j) {  // the return row (m) is pinned throughout
            const bool was = t.row_below[static_cast<size_t>(j)] != 0, is = t.row_above[static_cast<size_t>(j)] != 0;
            if (was != is)
                out.events.push_back(restriction_rows[static_cast<size_t>(j)].name + (is ? " binds" : " releases"));
        }
    }
    return true;
}

std::vector<double> PortfolioProblem::PathWeights(double target) const {
    std::vector<double> w;
    double v = 0;
    ReadPath(solution.path, target, w, v);
    return w;
}

Portfolio PortfolioProblem::PathPoint(double target) const {
    Portfolio c;
    c.weights = PathWeights(target);
    if (c.weights.empty()) return c;
    c.annual_return = AnnualReturn(PortfolioReturn(statistics.expected_returns, c.weights));
    c.annual_risk = AnnualRisk(PortfolioVariance(c.weights));
    return c;
}

bool PortfolioProblem::FrontierAt(double target, std::vector<double>& weights, double& variance) {
    // A path stopped early holds no returns below its lowest turn.
    if (solution.path.ok() && solution.path.complete) {
        ReadPath(solution.path, target, weights, variance);
        return true;
    }
    SetReturnRestriction(target, target);
    int32_t mode = 0;
    bool ok = false;
    SolveQP(variance, weights, mode, ok);
    return ok;
}

namespace {

// The variance of wa + s (wb - wa) as a quadratic in s, unscaled.
Segment SegmentOf(const PortfolioProblem& p, const std::vector<double>& wa, const std::vector<double>& wb) {
    const size_t n = wa.size();
    std::vector<double> d(n);
    for (size_t i = 0; i < n; ++i) d[i] = wb[i] - wa[i];
    Segment s;
    s.va = p.PortfolioVariance(wa);
    double g = 0, h = 0;
    for (size_t i = 0; i < n; ++i) {
        if (d[i] == 0) continue;
        const double* row = &p.statistics.covariance[i * n];
        double qa = 0, qd = 0;
        for (size_t j = 0; j < n; ++j) {
            qa += row[j] * wa[j];
            qd += row[j] * d[j];
        }
        g += d[i] * qa;
        h += d[i] * qd;
    }
    s.g = g / p.statistics.factor;
    s.h = h / p.statistics.factor;
    return s;
}

}  // namespace

bool PortfolioProblem::PathReturnAtVariance(double v, double& target) const {
    const auto& T = solution.path.turns;
    if (T.empty() || !(v >= PortfolioVariance(T.front().weights))) return false;
    // The variance rises along the path: the segment is the first whose upper
    // end reaches v, judged on the turning points' own variances so that
    // rounding in a segment's quadratic leaves no gap between two of them.
    for (size_t k = 1; k < T.size(); ++k) {
        const PathTurn &a = T[k - 1], &b = T[k];
        if (!(v <= PortfolioVariance(b.weights))) continue;
        const Segment s = SegmentOf(*this, a.weights, b.weights);
        // h s^2 + 2 g s + (va - v) = 0, the root in [0, 1].
        double x;
        if (s.h > 0) {
            const double disc = std::max(0.0, s.g * s.g - s.h * (s.va - v));
            x = (-s.g + std::sqrt(disc)) / s.h;
        } else {
            x = s.g != 0 ? (v - s.va) / (2 * s.g) : 0.0;
        }
        x = std::clamp(x, 0.0, 1.0);
        target = a.target + x * (b.target - a.target);
        return true;
    }
    if (T.size() == 1 && v == PortfolioVariance(T[0].weights)) {
        target = T[0].target;
        return true;
    }
    return false;
}

void PortfolioProblem::FindTangency() {
    const auto& T = solution.path.turns;
    solution.path.has_tangency = false;
    if (T.empty()) return;
    const double P = AnnualReturn(1.0);  // annual percent per unit of per-period return
    auto consider = [&](const std::vector<double>& w) {
        const double r = AnnualReturn(PortfolioReturn(statistics.expected_returns, w)),
                     risk = AnnualRisk(PortfolioVariance(w));
        if (!(risk > 0)) return;  // no ratio without risk
        const double ratio = (r - parameters.rate) / risk;
        if (solution.path.has_tangency && !(ratio > solution.path.tangency_ratio)) return;
        solution.path.has_tangency = true;
        solution.path.tangency_ratio = ratio;
        solution.path.tangency = Portfolio{r, risk, w};
    };
    // The candidates in the order of the walk over the path: the first turn,
    // then each segment's upper turn and the stationary point of the ratio
    // on it, at share x of the segment from turn k - 1 to turn k.
    struct Candidate {
        std::vector<double> w;
        double v;  // closed-form variance
        size_t k;  // its segment's upper turn
    };
    const ClosedFormErrors errors(*this);
    std::vector<Candidate> cands;
    cands.push_back({T[0].weights, T[0].variance, 0});
    for (size_t k = 1; k < T.size(); ++k) {
        const PathTurn &a = T[k - 1], &b = T[k];
        cands.push_back({b.weights, b.variance, k});
        // (alpha + beta x) / sqrt(v(x)) has one stationary point: beta v = (alpha + beta x) v' / 2,
        // with v(x) = va + 2 g x + h x^2. Where the closed form is all
        // rounding (a variance near zero) the weights' own terms place it.
        double va = a.variance, h = b.curvature, g = (b.variance - va - h) / 2;
        if (!(errors.OfSegment(k, std::min(va, b.variance)) <= qp::kClosedFormLimit)) {
            const Segment s = SegmentOf(*this, a.weights, b.weights);
            va = s.va;
            g = s.g;
            h = s.h;
        }
        const double alpha = P * a.target - parameters.rate, beta = P * (b.target - a.target);
        const double den = beta * g - alpha * h;
        if (den == 0) continue;
        const double x = (alpha * g - beta * va) / den;
        if (!(x > 0 && x < 1)) continue;
        std::vector<double> w(a.weights.size());
        for (size_t i = 0; i < w.size(); ++i) w[i] = a.weights[i] + x * (b.weights[i] - a.weights[i]);
        cands.push_back({std::move(w), qp::SegmentValue(va, b.variance, h, x), k});
    }
    // The best ratio on the closed forms; w'Cw then judges, in the walk's
    // order, only the candidates that may be the best on it (see
    // qp::RatiosDecided): one surely below the best is never the answer of
    // a walk that keeps the first of the largest, so leaving it out changes
    // nothing.
    std::vector<double> ratio(cands.size(), 0.0), error(cands.size(), 0.0);
    std::vector<char> own(cands.size(), 0);
    size_t best = cands.size();
    for (size_t c = 0; c < cands.size(); ++c) {
        const double e = errors.OfSegment(cands[c].k, cands[c].v);
        if (!(e <= qp::kClosedFormLimit)) {
            own[c] = 1;
            continue;
        }
        ratio[c] = (AnnualReturn(PortfolioReturn(statistics.expected_returns, cands[c].w)) - parameters.rate) /
                   AnnualRisk(cands[c].v);
        error[c] = qp::RatioError(ratio[c], e);
        if (best == cands.size() || ratio[c] > ratio[best]) best = c;
    }
    for (size_t c = 0; c < cands.size(); ++c)
        if (own[c] || c == best || !qp::RatiosDecided(ratio[c], error[c], ratio[best], error[best]))
            consider(cands[c].w);
}

}  // namespace merivo
