#include "reporting/chart_figures.h"

#include <algorithm>
#include <cmath>

#include "analysis/analysis.h"
#include "analysis/statistics.h"
#include "core/host.h"
#include "optimiser/problem_types.h"

namespace merivo {

namespace {
double At(const std::vector<double>& v, int i) {
    return i >= 1 && static_cast<size_t>(i) <= v.size() ? v[static_cast<size_t>(i - 1)] : 0.0;
}

// The status line and the window events stay out of a trace made for a
// picture: the status keeps the solve's word, and no event can reach the
// window that asked for it halfway.
class QuietHost {
public:
    QuietHost() : previous_(&host()) { SetHost(&quiet_); }
    ~QuietHost() { SetHost(previous_); }
    QuietHost(const QuietHost&) = delete;
    QuietHost& operator=(const QuietHost&) = delete;

private:
    Host* previous_;
    SilentHost quiet_;
};
}  // namespace

std::vector<FundFigure> FundFigures(const Analysis& s) {
    std::vector<FundFigure> out;
    const int n = s.problem.fund_count;
    if (n <= 0 || s.problem.statistics.covariance.size() < static_cast<size_t>(n) * static_cast<size_t>(n)) return out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        FundFigure f;
        f.name = s.problem.FundName(static_cast<size_t>(i - 1));
        f.annual_return = s.problem.AnnualReturn(At(s.problem.statistics.expected_returns, i));
        f.annual_risk = s.problem.AnnualRisk(s.problem.cov(size_t(i - 1), size_t(i - 1)) / s.problem.statistics.factor);
        f.min_weights = At(s.problem.min_weights, i);
        f.max_weights = At(s.problem.max_weights, i);
        f.weight = GivesFrontier(s.problem.parameters.problem_type) ? 0.0 : At(s.problem.solution.weights, i);
        out.push_back(std::move(f));
    }
    std::vector<double> w(static_cast<size_t>(n));
    double variance = 0;
    for (size_t i = 0; i < w.size(); ++i) w[i] = out[i].weight;
    for (size_t i = 0; i < w.size(); ++i)
        for (size_t j = 0; j < w.size(); ++j)
            variance += w[i] * s.problem.statistics.covariance[i * w.size() + j] * w[j];
    if (variance > 0) {
        const HoldingStatistics h =
            PortfolioHoldingStatistics(w, {s.problem.statistics.covariance.data(), w.size() * w.size()});
        for (size_t i = 0; i < w.size(); ++i) out[i].riskShare = h.riskShares[i];
    }
    return out;
}

int PicturePoints(const PortfolioProblem& p) {
    // The bounds the input checks accept for the frontier types.
    return p.parameters.point_count >= 5 && p.parameters.point_count <= 1000 ? p.parameters.point_count : int{100};
}

namespace {
// The chord between two samples strays from the curve by at most this share
// of the risk axis' span (a tenth of a pixel on a 700-pixel chart), and a
// segment gets at most kMaxPieces chords.
constexpr double kChordError = 1e-4;
constexpr int kMaxPieces = 64;

// Variances of path portfolios, one product C w per turning point; funds at
// weight 0 are skipped (a frontier portfolio holds few funds).
class Quadratic {
public:
    explicit Quadratic(const PortfolioProblem& p) : p_(p), n_(static_cast<size_t>(p.fund_count)) {}
    // Keeps C w for the next Cross.
    double Variance(const std::vector<double>& w) {
        cw_.assign(n_, 0.0);
        for (size_t j = 0; j < n_; ++j) {
            if (w[j] == 0.0) continue;
            const double* row = &p_.statistics.covariance[j * n_];  // C is symmetric: row j is column j
            for (size_t i = 0; i < n_; ++i) cw_[i] += row[i] * w[j];
        }
        return Dot(w);
    }
    // v' C w for the w of the last Variance.
    double Cross(const std::vector<double>& v) const { return Dot(v); }

private:
    double Dot(const std::vector<double>& v) const {
        double s = 0;
        for (size_t i = 0; i < n_; ++i) s += v[i] * cw_[i];
        return s / p_.statistics.factor;
    }
    const PortfolioProblem& p_;
    size_t n_;
    std::vector<double> cw_;
};
}  // namespace

PathFigure PathCurve(const PortfolioProblem& p) {
    PathFigure out;
    out.declined = p.solution.path.declined;
    const std::vector<PathTurn>& T = p.solution.path.turns;
    const size_t n = static_cast<size_t>(std::max<int>(p.fund_count, 0));
    if (T.empty() || n == 0 || p.statistics.covariance.size() < n * n) return out;
    for (const PathTurn& t : T)
        if (t.weights.size() != n) return out;
    out.turns.reserve(T.size());
    double lo = T.front().annual_risk, hi = lo;
    for (const PathTurn& t : T) {
        out.turns.push_back({t.target, t.annual_return, t.annual_risk, t.weights, t.events});
        lo = std::min(lo, t.annual_risk);
        hi = std::max(hi, t.annual_risk);
    }
    const double span = hi - lo;

    out.curve.push_back({T.front().target, T.front().annual_return, T.front().annual_risk});
    Quadratic q(p);
    double va = q.Variance(T.front().weights);
    for (size_t k = 1; k < T.size(); ++k) {
        const PathTurn &a = T[k - 1], &b = T[k];
        // Along the segment w(s) = (1 - s) wa + s wb, so the variance is
        // (1 - s)^2 va + 2 s (1 - s) vab + s^2 vb and the return is affine.
        const double vb = q.Variance(b.weights), vab = q.Cross(a.weights);
        auto at = [&](double s) {
            const double r = 1 - s;
            return CurvePoint{a.target + s * (b.target - a.target),
                              a.annual_return + s * (b.annual_return - a.annual_return),
                              p.AnnualRisk(r * r * va + 2 * s * r * vab + s * s * vb)};
        };
        // The chord's error falls with the square of the number of pieces.
        int pieces = 1;
        if (span > 0 && b.target > a.target) {
            const double bulge = std::fabs(at(0.5).annual_risk - 0.5 * (a.annual_risk + b.annual_risk)) / span;
            pieces = std::clamp(static_cast<int>(std::ceil(std::sqrt(bulge / kChordError))), 1, kMaxPieces);
        }
        for (int j = 1; j < pieces; ++j) out.curve.push_back(at(static_cast<double>(j) / pieces));
        out.curve.push_back({b.target, b.annual_return, b.annual_risk});
        va = vb;
    }
    return out;
}

std::vector<Portfolio> TraceFrontier(const PortfolioProblem& p, int points, PathFigure* path) {
    if (p.fund_count <= 0) return {};
    PortfolioProblem copy(p);
    copy.parameters.point_count = points;
    copy.solution.frontier_points.clear();
    // A finished solve keeps only the collective rows; the solve had the
    // budget row after them.
    if (copy.restriction_rows.size() > static_cast<size_t>(std::max<int>(copy.user_restriction_count, 0)))
        copy.restriction_rows.resize(static_cast<size_t>(std::max<int>(copy.user_restriction_count, 0)));
    copy.restriction_rows.push_back(PortfolioProblem::BudgetRow(copy.fund_count));
    copy.restriction_row_count = static_cast<int>(copy.restriction_rows.size());
    QuietHost quiet;
    const bool traced = copy.EfficientFrontier();
    if (path) *path = PathCurve(copy);
    if (!traced) return {};
    return std::move(copy.solution.frontier_points);
}

bool HoldsPortfolio(const Portfolio& c) {
    double sum = 0;
    for (double w : c.weights) sum += std::fabs(w);
    return sum > 1e-9;
}

std::optional<RateLine> CapitalLine(const PortfolioProblem& s, const std::vector<Portfolio>& frontier) {
    RateLine line;
    line.y0 = s.parameters.rate;
    const ProblemTypeRow* type = FindProblemType(s.parameters.problem_type);
    if (type && type->best_ratio) {
        if (!(s.solution.annual_risk > 0) || !std::isfinite(s.solution.annual_return)) return std::nullopt;
        line.x1 = s.solution.annual_risk;
        line.y1 = s.solution.annual_return;
        return line;
    }
    if (!type || type->result != ProblemResult::Frontier || s.parameters.rate == 0) return std::nullopt;
    // The frontier's point of the best excess return per unit of risk: where
    // the line from the rate touches the frontier.
    double best = 0;
    for (size_t i = 0; i < frontier.size(); ++i) {
        const Portfolio& c = frontier[i];
        if (!(c.annual_risk > 0) || !HoldsPortfolio(c)) continue;
        const double ratio = (c.annual_return - s.parameters.rate) / c.annual_risk;
        if (line.point < 0 || ratio > best) {
            best = ratio;
            line.point = static_cast<int>(i);
            line.x1 = c.annual_risk;
            line.y1 = c.annual_return;
        }
    }
    if (line.point < 0) return std::nullopt;
    return line;
}

std::vector<std::pair<int, double>> LargestWeights(const std::vector<double>& weights, size_t k) {
    std::vector<std::pair<int, double>> held;
    for (size_t i = 0; i < weights.size(); ++i)
        if (weights[i] > 1e-6) held.emplace_back(static_cast<int>(i) + 1, weights[i]);
    const size_t m = std::min(k, held.size());
    // Equal weights keep fund order, so the answer is the same every time.
    std::partial_sort(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(m), held.end(),
                      [](const auto& a, const auto& b) {
                          return a.second > b.second || (a.second == b.second && a.first < b.first);
                      });
    held.resize(m);
    return held;
}

}  // namespace merivo
