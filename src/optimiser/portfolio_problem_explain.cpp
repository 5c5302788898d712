// Why a restriction set admits no portfolio, in words a user can act on: the
// fund bounds against the budget, each row's reachable range against its
// limits, and failing those the smallest group of rows that clash.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/regional.h"
#include "optimiser/portfolio_problem.h"
#include "optimiser/problem_internal.h"
#include "optimiser/qp_solver.h"

namespace merivo {

namespace {
using problem_detail::kReturnRowShownAs;

constexpr size_t kMaxFundLines = 10;
// Solves the search for a clashing group may take, however many rows there are.
constexpr int kMaxGroupSolves = 40;

std::string Pct(double v, int decimals = 2) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e29) return v < 0 ? "-∞ %" : "∞ %";
    return regional().FormatFixed(v * 100.0, decimals) + " %";
}
// A fund's bounds as page 3 shows them ("##0.0##").
constexpr int kBoundDecimals = 3;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

bool Close(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}); }

// Smallest and largest a'w over lo <= w <= hi with sum w = b (b reachable),
// filling the budget left after the lower bounds greedily.
void BudgetRange(const std::vector<double>& a, const std::vector<double>& lo, const std::vector<double>& hi, double b,
                 double& vmin, double& vmax) {
    const size_t n = a.size();
    double base = 0, left = b;
    for (size_t i = 0; i < n; ++i) {
        base += a[i] * lo[i];
        left -= lo[i];
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return a[x] > a[y]; });
    auto fill = [&](auto first, auto last) {
        double v = base, rem = left;
        for (auto it = first; it != last && rem > 0; ++it) {
            const double take = std::min(hi[*it] - lo[*it], rem);
            v += a[*it] * take;
            rem -= take;
        }
        return v;
    };
    vmax = fill(order.begin(), order.end());
    vmin = fill(order.rbegin(), order.rend());
}

std::string ShownName(const LinearRestriction& r) { return r.role == RowRole::Return ? kReturnRowShownAs : r.name; }

std::string JoinNames(const std::vector<std::string>& names) {
    std::string s;
    for (size_t k = 0; k < names.size(); ++k) {
        if (k > 0) s += k + 1 == names.size() ? " i " : ", ";
        s += Quoted(names[k]);
    }
    return s;
}
}  // namespace

std::optional<std::string> CrossedBoundsReason(const std::string& fund, double min, double max) {
    if (!(min > max)) return std::nullopt;
    return fund + ": el pes mínim (" + Pct(min, kBoundDecimals) + ") és superior al pes màxim (" +
           Pct(max, kBoundDecimals) + ")";
}

std::string PortfolioProblem::ExplainInfeasibility() const {
    const int n = fund_count;
    if (n < 1 || min_weights.size() < static_cast<size_t>(n) || max_weights.size() < static_cast<size_t>(n)) return "";
    const size_t nn = static_cast<size_t>(n);
    const int m = std::min<int>(restriction_row_count, static_cast<int>(restriction_rows.size()));
    std::vector<double> lo(min_weights.begin(), min_weights.begin() + n),
        hi(max_weights.begin(), max_weights.begin() + n);
    auto coefs = [&](const LinearRestriction& r) {
        std::vector<double> a(nn, 0.0);
        for (size_t i = 0; i < nn && i < r.coef.size(); ++i) a[i] = r.coef[i];
        return a;
    };

    std::vector<std::string> lines;
    bool boundsOk = true;

    // Funds whose own bounds cross.
    size_t crossed = 0;
    for (int i = 1; i <= n; ++i) {
        if (!(lo[i - 1] > hi[i - 1])) continue;
        boundsOk = false;
        if (++crossed <= kMaxFundLines)
            lines.push_back(*CrossedBoundsReason(FundName(static_cast<size_t>(i - 1)), lo[i - 1], hi[i - 1]));
    }
    if (crossed > kMaxFundLines)
        lines.push_back("i " + std::to_string(crossed - kMaxFundLines) +
                        " fons més amb el pes mínim superior al pes màxim");

    bool finite = true;
    for (size_t i = 0; i < nn; ++i)
        finite = finite && std::isfinite(lo[i]) && std::isfinite(hi[i]) && std::fabs(lo[i]) < qp::kInf &&
                 std::fabs(hi[i]) < qp::kInf;

    // The budget row against the sums of the bounds.
    int budget = 0;
    double b = 1;
    for (int j = 1; j <= m && !budget; ++j) {
        const LinearRestriction& r = restriction_rows[static_cast<size_t>(j - 1)];
        if (r.role != RowRole::Budget || r.min != r.max || r.coef.size() < nn) continue;
        if (std::all_of(r.coef.begin(), r.coef.begin() + n, [](double c) { return c == 1.0; })) {
            budget = j;
            b = r.min;
        }
    }
    bool budgetOk = true;
    if (budget && finite) {
        const double slo = std::accumulate(lo.begin(), lo.end(), 0.0);
        const double shi = std::accumulate(hi.begin(), hi.end(), 0.0);
        if (slo > b && !Close(slo, b)) {
            budgetOk = false;
            lines.push_back("la suma dels pesos mínims dels fons és del " + Pct(slo) + ", per sobre del " + Pct(b));
        }
        if (shi < b && !Close(shi, b)) {
            budgetOk = false;
            lines.push_back("la suma dels pesos màxims dels fons és del " + Pct(shi) + ", per sota del " + Pct(b));
        }
    }

    // Each row on its own.
    std::vector<int> candidates;  // rows that may clash only together
    for (int j = 1; j <= m; ++j) {
        if (j == budget) continue;
        const LinearRestriction& r = restriction_rows[static_cast<size_t>(j - 1)];
        const std::string name = ShownName(r);
        if (r.min > r.max && !Close(r.min, r.max)) {
            lines.push_back("la restricció " + Quoted(name) + " té el mínim (" + Pct(r.min) +
                            ") per sobre del màxim (" + Pct(r.max) + ")");
            continue;
        }
        candidates.push_back(j);
        if (!boundsOk || !budgetOk || !finite) continue;
        const std::vector<double> a = coefs(r);
        double vmin = 0, vmax = 0;
        if (budget) {
            BudgetRange(a, lo, hi, b, vmin, vmax);
        } else {
            for (size_t i = 0; i < nn; ++i) {
                vmin += a[i] * (a[i] >= 0 ? lo[i] : hi[i]);
                vmax += a[i] * (a[i] >= 0 ? hi[i] : lo[i]);
            }
        }
        if ((vmax < r.min && !Close(vmax, r.min)) || (vmin > r.max && !Close(vmin, r.max))) {
            lines.push_back("la restricció " + Quoted(name) + " només pot valer entre " + Pct(vmin) + " i " +
                            Pct(vmax) + " amb els límits de pes dels fons, fora del seu interval de " + Pct(r.min) +
                            " a " + Pct(r.max));
            candidates.pop_back();
        }
    }

    // No row is impossible alone: name a smallest group that is.
    if (lines.empty() && !candidates.empty()) {
        std::vector<std::string> names;
        for (int j : ClashingGroup(candidates, budget))
            names.push_back(ShownName(restriction_rows[static_cast<size_t>(j - 1)]));
        if (names.size() == 1)
            lines.push_back("la restricció " + JoinNames(names) + " no es pot complir amb els límits de pes dels fons");
        else if (names.size() > 1)
            lines.push_back("les restriccions " + JoinNames(names) +
                            " no es poden complir alhora amb els límits de pes dels fons");
    }

    std::string text;
    for (const auto& l : lines) {
        if (!text.empty()) text += "\n";
        text += l;
    }
    return text;
}

std::vector<int> PortfolioProblem::ClashingGroup(const std::vector<int>& candidates, int budget) const {
    const int n = fund_count;
    const size_t nn = static_cast<size_t>(n);
    int solves = 0;
    const std::vector<double> ones(nn, 1.0);  // any bounded objective decides feasibility
    auto feasible = [&](const std::vector<int>& keep) {
        ++solves;
        std::vector<LinearRestriction> rows;
        for (int j : keep) rows.push_back(restriction_rows[static_cast<size_t>(j - 1)]);
        if (budget) rows.push_back(restriction_rows[static_cast<size_t>(budget - 1)]);
        double objective = 0;
        std::vector<double> w(nn, 0.0);
        return CallSolver(rows, static_cast<int>(rows.size()), false, objective, w, 0, &ones) == qp::Status::Optimal;
    };
    if (feasible(candidates)) return {};

    // One LP narrows the search: the portfolio whose largest violation of any
    // candidate row (rows scaled to a largest coefficient of 1) is least. The
    // rows at that violation clash: were they met together, a step towards
    // that point would lower it.
    auto scale = [&](const LinearRestriction& r) {
        double s = 0;
        for (size_t i = 0; i < nn && i < r.coef.size(); ++i) s = std::max(s, std::fabs(r.coef[i]));
        return s > 0 ? s : 1.0;
    };
    auto coefs = [&](const LinearRestriction& r, double s, double t) {
        std::vector<double> a(nn + 1, 0.0);
        for (size_t i = 0; i < nn && i < r.coef.size(); ++i) a[i] = r.coef[i] / s;
        a[nn] = t;
        return a;
    };
    // Each side of a row as a lower limit with an open upper one:
    // a x / s + t >= min / s and -a x / s + t >= -max / s.
    std::vector<LinearRestriction> rows;
    if (budget) {
        LinearRestriction b = restriction_rows[static_cast<size_t>(budget - 1)];
        b.coef = coefs(b, 1.0, 0.0);
        rows.push_back(std::move(b));
    }
    for (int j : candidates) {
        const LinearRestriction& r = restriction_rows[static_cast<size_t>(j - 1)];
        const double s = scale(r);
        LinearRestriction side;
        if (r.min > -qp::kInf) {
            side.coef = coefs(r, s, 1.0);
            side.min = r.min / s;
            side.max = qp::kInf;
            rows.push_back(side);
        }
        if (r.max < qp::kInf) {
            side.coef = coefs(r, -s, 1.0);
            side.min = -r.max / s;
            side.max = qp::kInf;
            rows.push_back(side);
        }
    }
    std::vector<double> lo(min_weights.begin(), min_weights.begin() + n),
        hi(max_weights.begin(), max_weights.begin() + n), c(nn + 1, 0.0);
    lo.push_back(0.0);
    hi.push_back(qp::kInf);
    c[nn] = 1.0;
    std::vector<double> x(nn + 1, 0.0);
    double t = 0;
    ++solves;
    std::vector<int> group = candidates;
    if (CallSolver(rows, static_cast<int>(rows.size()), false, t, x, 0, &c, &lo, &hi) == qp::Status::Optimal) {
        t = x[nn];
        for (double widen : {1e-9, 1e-7, 1e-5}) {
            std::vector<int> tight;
            for (int j : candidates) {
                const LinearRestriction& r = restriction_rows[static_cast<size_t>(j - 1)];
                const double s = scale(r);
                double act = 0;
                for (size_t i = 0; i < nn && i < r.coef.size(); ++i) act += r.coef[i] * x[i];
                const double violation = std::max(r.min > -qp::kInf ? (r.min - act) / s : -1e300,
                                                  r.max < qp::kInf ? (act - r.max) / s : -1e300);
                if (violation >= t - widen * std::max(1.0, t)) tight.push_back(j);
            }
            if (tight.size() < group.size() && !tight.empty() && !feasible(tight)) {
                group = std::move(tight);
                break;
            }
        }
    }

    // Drop rows while the rest still clash, in chunks that halve down to
    // single rows; the group is one that clashes at every step, and a
    // smallest one when the last pass ends within the solves allowed.
    for (size_t chunk = std::max<size_t>(1, group.size() / 2);; chunk = std::max<size_t>(1, chunk / 2)) {
        for (size_t pos = 0; pos < group.size() && solves < kMaxGroupSolves;) {
            std::vector<int> without(group.begin(), group.begin() + static_cast<long>(pos));
            without.insert(without.end(), group.begin() + static_cast<long>(std::min(group.size(), pos + chunk)),
                           group.end());
            if (!feasible(without))
                group = std::move(without);
            else
                pos += chunk;
        }
        if (chunk == 1 || solves >= kMaxGroupSolves) break;
    }
    return group;
}

}  // namespace merivo
