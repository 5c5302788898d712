#include "reporting/chart_figures.h"

#include <algorithm>
#include <cmath>

#include "analysis/classMyData2.h"
#include "core/host.h"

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
        f.pes = s.tproblem == kProblemFrontier ? 0.0 : At(s.pessos, i);
        out.push_back(std::move(f));
    }
    return out;
}

int16_t PicturePoints(const Problem& p) {
    // The bounds the input checks accept for the frontier types.
    return p.npunts >= 5 && p.npunts <= 1000 ? p.npunts : int16_t{100};
}

std::vector<Cartera> TraceFrontier(const Problem& p, int16_t points) {
    if (p.nfons <= 0) return {};
    Problem copy = p;
    copy.npunts = points;
    copy.punts.clear();
    // A finished solve keeps only the collective rows; the solve had the
    // budget row after them.
    if (copy.rests.size() > static_cast<size_t>(std::max<int16_t>(copy.nR2, 0)))
        copy.rests.resize(static_cast<size_t>(std::max<int16_t>(copy.nR2, 0)));
    copy.rests.push_back(Problem::BudgetRow(copy.nfons));
    copy.nrests = static_cast<int16_t>(copy.rests.size());
    QuietHost quiet;
    if (!copy.EfficientFrontier()) return {};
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
    if (s.tproblem == kProblemOptimalPoint) {
        if (!(s.risc > 0) || !std::isfinite(s.rend)) return std::nullopt;
        line.x1 = s.risc;
        line.y1 = s.rend;
        return line;
    }
    if (s.tproblem != kProblemFrontier || s.tint == 0) return std::nullopt;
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
                      [](const auto& a, const auto& b) { return a.second > b.second || (a.second == b.second && a.first < b.first); });
    held.resize(m);
    return held;
}

}  // namespace merivo
