#include "reporting/chart_figures.h"

#include <algorithm>
#include <cmath>

#include "analysis/classMyData2.h"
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

std::vector<FundFigure> FundFigures(const classMyData2& s) {
    std::vector<FundFigure> out;
    const int n = s.nfons;
    if (n <= 0 || s.covar.size() < static_cast<size_t>(n) * static_cast<size_t>(n)) return out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        FundFigure f;
        f.nom = s.FundName(i);
        f.rend = s.AnnualReturn(At(s.rendesp, i));
        f.risc = s.AnnualRisk(s.cov(i, i) / s.factor);
        f.pmin = At(s.pmin, i);
        f.pmax = At(s.pmax, i);
        f.pes = GivesFrontier(s.tproblem) ? 0.0 : At(s.pessos, i);
        out.push_back(std::move(f));
    }
    return out;
}

int16_t PicturePoints(const Problem& p) {
    // The bounds the input checks accept for the frontier types.
    return p.npunts >= 5 && p.npunts <= 1000 ? p.npunts : int16_t{100};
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
    explicit Quadratic(const Problem& p) : p_(p), n_(static_cast<size_t>(p.nfons)) {}
    // Keeps C w for the next Cross.
    double Variance(const std::vector<double>& w) {
        cw_.assign(n_, 0.0);
        for (size_t j = 0; j < n_; ++j) {
            if (w[j] == 0.0) continue;
            const double* row = &p_.covar[j * n_];  // C is symmetric: row j is column j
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
        return s / p_.factor;
    }
    const Problem& p_;
    size_t n_;
    std::vector<double> cw_;
};
}  // namespace

PathFigure PathCurve(const Problem& p) {
    PathFigure out;
    out.declined = p.path.declined;
    const std::vector<PathTurn>& T = p.path.turns;
    const size_t n = static_cast<size_t>(std::max<int16_t>(p.nfons, 0));
    if (T.empty() || n == 0 || p.covar.size() < n * n) return out;
    for (const PathTurn& t : T)
        if (t.pessos.size() != n) return out;
    out.turns.reserve(T.size());
    double lo = T.front().risc, hi = lo;
    for (const PathTurn& t : T) {
        out.turns.push_back({t.target, t.rend, t.risc, t.pessos, t.events});
        lo = std::min(lo, t.risc);
        hi = std::max(hi, t.risc);
    }
    const double span = hi - lo;

    out.curve.push_back({T.front().target, T.front().rend, T.front().risc});
    Quadratic q(p);
    double va = q.Variance(T.front().pessos);
    for (size_t k = 1; k < T.size(); ++k) {
        const PathTurn &a = T[k - 1], &b = T[k];
        // Along the segment w(s) = (1 - s) wa + s wb, so the variance is
        // (1 - s)^2 va + 2 s (1 - s) vab + s^2 vb and the return is affine.
        const double vb = q.Variance(b.pessos), vab = q.Cross(a.pessos);
        auto at = [&](double s) {
            const double r = 1 - s;
            return CurvePoint{a.target + s * (b.target - a.target), a.rend + s * (b.rend - a.rend),
                              p.AnnualRisk(r * r * va + 2 * s * r * vab + s * s * vb)};
        };
        // The chord's error falls with the square of the number of pieces.
        int pieces = 1;
        if (span > 0 && b.target > a.target) {
            const double bulge = std::fabs(at(0.5).risc - 0.5 * (a.risc + b.risc)) / span;
            pieces = std::clamp(static_cast<int>(std::ceil(std::sqrt(bulge / kChordError))), 1, kMaxPieces);
        }
        for (int j = 1; j < pieces; ++j) out.curve.push_back(at(static_cast<double>(j) / pieces));
        out.curve.push_back({b.target, b.rend, b.risc});
        va = vb;
    }
    return out;
}

NamedProblem::NamedProblem(const Problem& p) : Problem(p) {
    names_.reserve(static_cast<size_t>(std::max<int16_t>(p.nfons, 0)));
    for (int i = 1; i <= p.nfons; ++i) names_.push_back(p.FundName(i));
}

std::string NamedProblem::FundName(int i) const {
    return i >= 1 && static_cast<size_t>(i) <= names_.size() ? names_[static_cast<size_t>(i - 1)]
                                                             : Problem::FundName(i);
}

std::vector<Cartera> TraceFrontier(const Problem& p, int16_t points, PathFigure* path) {
    if (p.nfons <= 0) return {};
    NamedProblem copy(p);
    copy.npunts = points;
    copy.punts.clear();
    // A finished solve keeps only the collective rows; the solve had the
    // budget row after them.
    if (copy.rests.size() > static_cast<size_t>(std::max<int16_t>(copy.nR2, 0)))
        copy.rests.resize(static_cast<size_t>(std::max<int16_t>(copy.nR2, 0)));
    copy.rests.push_back(Problem::BudgetRow(copy.nfons));
    copy.nrests = static_cast<int16_t>(copy.rests.size());
    QuietHost quiet;
    const bool traced = copy.EfficientFrontier();
    if (path) *path = PathCurve(copy);
    if (!traced) return {};
    return std::move(copy.punts);
}

bool HoldsPortfolio(const Cartera& c) {
    double sum = 0;
    for (double w : c.pessos) sum += std::fabs(w);
    return sum > 1e-9;
}

std::optional<RateLine> CapitalLine(const Problem& s, const std::vector<Cartera>& frontier) {
    RateLine line;
    line.y0 = s.tint;
    const ProblemTypeRow* type = FindProblemType(s.tproblem);
    if (type && type->best_ratio) {
        if (!(s.risc > 0) || !std::isfinite(s.rend)) return std::nullopt;
        line.x1 = s.risc;
        line.y1 = s.rend;
        return line;
    }
    if (!type || type->result != ProblemResult::Frontier || s.tint == 0) return std::nullopt;
    // The frontier's point of the best excess return per unit of risk: where
    // the line from the rate touches the frontier.
    double best = 0;
    for (size_t i = 0; i < frontier.size(); ++i) {
        const Cartera& c = frontier[i];
        if (!(c.risc > 0) || !HoldsPortfolio(c)) continue;
        const double ratio = (c.rend - s.tint) / c.risc;
        if (line.point < 0 || ratio > best) {
            best = ratio;
            line.point = static_cast<int>(i);
            line.x1 = c.risc;
            line.y1 = c.rend;
        }
    }
    if (line.point < 0) return std::nullopt;
    return line;
}

std::vector<std::pair<int, double>> LargestWeights(const std::vector<double>& pessos, size_t k) {
    std::vector<std::pair<int, double>> held;
    for (size_t i = 0; i < pessos.size(); ++i)
        if (pessos[i] > 1e-6) held.emplace_back(static_cast<int>(i) + 1, pessos[i]);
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
