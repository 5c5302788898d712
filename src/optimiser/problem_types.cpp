// The six problem types: their table, the two extremes, the fixed return, the
// fixed risk (bisection then secant along the frontier), the frontier and the
// optimal point.
#include "optimiser/problem_types.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "core/host.h"
#include "core/string_ids.h"
#include "optimiser/problem.h"
#include "optimiser/qp_solver.h"

namespace merivo {

namespace {
using R = ProblemResult;
using F = FixedParam;
// clang-format off
constexpr std::array<ProblemTypeRow, kProblemTypeCount> kTypes = {{
    // type, caption, fixed-value label, fixed value, report text,
    //   routine, result, walks points, traces path, best ratio, fixed is a risk
    {kProblemFixedRisk, sid::kFixedRiskCaption, sid::kRiskPercent, F::Rvalue,
        "optimització de la rendibilitat fixat el risc",
        &Problem::MaxReturnFixedRisk, R::Portfolio, false, true, false, true},
    {kProblemFixedReturn, sid::kFixedReturnCaption, sid::kReturnPercent, F::Rvalue,
        "optimització del risc fixada la rendibilitat",
        &Problem::MinRiskFixedReturn, R::Portfolio, false, true, false, false},
    {kProblemMaxReturn, sid::kMaxReturnCaption, sid::kRiskPercent, F::None,
        "optimizació de la rendibilitat",
        &Problem::MaxReturn, R::Portfolio, false, false, false, false},
    {kProblemMinRisk, sid::kMinRiskCaption, sid::kReturnPercent, F::None,
        "optimització del risc",
        &Problem::MinRisk, R::Portfolio, false, false, false, false},
    {kProblemFrontier, sid::kFrontierCaption, sid::kFrontierPointsLabel, F::Npunts,
        "recerca frontera eficient",
        &Problem::EfficientFrontier, R::Frontier, true, true, false, false},
    {kProblemOptimalPoint, sid::kOptimalPointCaption, sid::kInterestRateLabel, F::Tint,
        "recerca punt óptim",
        &Problem::OptimalPoint, R::Portfolio, true, true, true, false},
}};
// clang-format on

constexpr bool InTypeOrder() {
    for (size_t i = 0; i < kTypes.size(); ++i)
        if (kTypes[i].type != static_cast<int32_t>(i)) return false;
    return true;
}
static_assert(InTypeOrder(), "row i of the problem-type table is type i");

// Progress of point i of n, truncated towards zero.
std::string Percent(int i, int n) { return std::to_string(static_cast<int64_t>(i) * 100 / n) + " %"; }
}  // namespace

const std::array<ProblemTypeRow, kProblemTypeCount>& ProblemTypes() { return kTypes; }

const ProblemTypeRow* FindProblemType(int32_t t) {
    return t >= 0 && t < kProblemTypeCount ? &kTypes[static_cast<size_t>(t)] : nullptr;
}

const char* ParamName(FixedParam f) {
    switch (f) {
        case FixedParam::Rvalue: return "rvalue";
        case FixedParam::Npunts: return "npunts";
        case FixedParam::Tint: return "tint";
        case FixedParam::None: break;
    }
    return nullptr;
}

std::optional<double> FixedValue(const Parametres& p) {
    const ProblemTypeRow* t = FindProblemType(p.tproblem);
    switch (t ? t->fixed : FixedParam::None) {
        case FixedParam::Rvalue: return p.rvalue;
        case FixedParam::Npunts: return p.npunts;
        case FixedParam::Tint: return p.tint;
        case FixedParam::None: break;
    }
    return std::nullopt;
}

bool GivesFrontier(int32_t t) {
    const ProblemTypeRow* row = FindProblemType(t);
    return row && row->result == ProblemResult::Frontier;
}

void Problem::TakeAnnual(double r, double v) {
    rend = AnnualReturn(r);
    risc = AnnualRisk(v);
}

// An extreme of FindExtremes (per-period figures) as the result.
void Problem::TakeExtreme(const Cartera& c) {
    TakeAnnual(c.rend, c.risc);
    pessos = c.pessos;
}

void Problem::SolveResult(bool quadratic, const char* failure) {
    int32_t mode = quadratic ? 0 : 1;
    bool ok = false;
    double objective = 0;
    if (quadratic)
        SolveQP(objective, pessos, mode, ok);
    else
        SolveLP(objective, pessos, mode, ok);
    if (!ok)
        add_error(failure);
    else if (quadratic)
        TakeAnnual(PortfolioReturn(rendesp, pessos), objective);
    else
        TakeAnnual(objective, PortfolioVariance(pessos));
}

void Problem::FindExtremes(Cartera& vmin, Cartera& emax, bool& ok, double stop_variance) {
    const size_t n = static_cast<size_t>(nfons > 0 ? nfons : 0);
    vmin.pessos.assign(n, 0.0);
    emax.pessos.assign(n, 0.0);
    RemoveReturnRestriction();
    path = FrontierPath{};

    int32_t mode = 1;
    bool lpOk = false;
    SolveLP(emax.rend, emax.pessos, mode, lpOk);
    if (lpOk)
        emax.risc = PortfolioVariance(emax.pessos);
    else
        add_error("error PL en recerca emax");

    // The path ends at the minimum-variance portfolio: one walk down from the
    // maximum return instead of the cold quadratic solve.
    if (lpOk && PathUsable() && TracePath(emax.pessos, stop_variance)) {
        vmin.pessos = path.turns.front().pessos;
        vmin.risc = PortfolioVariance(vmin.pessos);
        vmin.rend = PortfolioReturn(rendesp, vmin.pessos);
        ok = true;
        return;
    }

    mode = 0;
    bool qpOk = false;
    SolveQP(vmin.risc, vmin.pessos, mode, qpOk);
    if (qpOk) {
        vmin.rend = PortfolioReturn(rendesp, vmin.pessos);
        ok = true;
    } else {
        add_error("error QP en recerca vmin");
        ok = false;
    }
}

bool Problem::MaxReturn() {
    RemoveReturnRestriction();
    SolveResult(false, "error PL al resoldre problema maxima rendibilitat");
    return true;
}

bool Problem::MinRisk() {
    RemoveReturnRestriction();
    SolveResult(true, "error QP al resoldre problema minim risc");
    return true;
}

bool Problem::MinRiskFixedReturn() {
    Cartera vmin, emax;
    bool ok = false;
    FindExtremes(vmin, emax, ok);
    if (!ok) return false;
    const double target = ReturnToPeriod(rvalue);
    if (target < vmin.rend) {
        TakeExtreme(vmin);
        SetOutcome(SolveOutcome::BelowMinimumReturn);
        return true;
    }
    if (target > emax.rend) {
        TakeExtreme(emax);
        SetOutcome(SolveOutcome::AboveMaximumReturn);
        return true;
    }
    AddReturnRestriction();
    double v = 0;
    if (FrontierAt(target, pessos, v)) {
        TakeAnnual(PortfolioReturn(rendesp, pessos), v);
    } else {
        add_error("error QP al resoldre problema minim risc fixada la rendibilitat");
    }
    RemoveReturnRestriction();
    return true;
}

bool Problem::MaxReturnFixedRisk() {
    const double targetvar = RiskToVariance(rvalue);
    std::vector<double> w(static_cast<size_t>(nfons > 0 ? nfons : 0), 0.0);
    Cartera vmin, emax;
    bool ok = false;
    // Only the segment that holds the target is needed: the walk down from
    // the maximum return stops once it is below it.
    FindExtremes(vmin, emax, ok, targetvar);
    if (!ok) return false;
    // A risk typed as an end's own figure comes back from its square a
    // rounding off: within the solver's tolerance it is that end.
    auto at = [&](double v) { return std::fabs(targetvar - v) <= qp::kAcceptTol * v; };
    const bool atTop = at(emax.risc), atBottom = at(vmin.risc);
    if (targetvar > emax.risc && !atTop) {
        TakeExtreme(emax);
        SetOutcome(SolveOutcome::AboveMaximumRisk);
        return true;
    }
    if (targetvar < vmin.risc && !atBottom) {
        TakeExtreme(vmin);
        SetOutcome(SolveOutcome::BelowMinimumRisk);
        return true;
    }
    if (atBottom) {
        TakeExtreme(vmin);
        return true;
    }
    // On the path, the root of the segment's quadratic; a target between the
    // path's top and the linear solve's (a face of maxima) takes the top.
    if (path.ok()) {
        double target = path.turns.back().target;
        PathReturnAtVariance(targetvar, target);
        pessos = PathWeights(target);
        TakeAnnual(PortfolioReturn(rendesp, pessos), PortfolioVariance(pessos));
        return true;
    }
    // The maximum return's own risk is that portfolio: a search would close
    // in on the face of maxima, which has no interior to solve in.
    if (atTop) {
        TakeExtreme(emax);
        return true;
    }

    struct Pt {
        double r, v;  // per-period return and variance
    };
    Pt lo{vmin.rend, vmin.risc}, hi{emax.rend, emax.risc};
    double cur = vmin.risc, mid = vmin.rend;
    AddReturnRestriction();
    const double targetRisk = AnnualRisk(targetvar);
    auto gap = [&] { return std::fabs(targetRisk - AnnualRisk(cur)); };

    int16_t k = 0;
    while ((k < 100 && lo.r != hi.r && gap() > 0.001) || k < 3) {
        mid = (hi.r + lo.r) / 2;
        if (!FrontierAt(mid, w, cur)) {
            add_error("error QP al resoldre el problema maxima rendibilitat fixat el risc (biseccio)");
            return false;
        }
        if (cur - targetvar > 0)
            hi = {mid, cur};
        else
            lo = {mid, cur};
        ++k;
        SolvePause();
    }

    k = 0;
    while (k < 20 && lo.v != hi.v && gap() > 1E-11) {
        mid = hi.r - (hi.r - lo.r) * (hi.v - targetvar) / (hi.v - lo.v);
        // The secant may step past an end of the frontier, where no portfolio
        // has that return; the end itself is the nearest answer there.
        if (mid > emax.rend) mid = emax.rend;
        if (mid < vmin.rend) mid = vmin.rend;
        if (!FrontierAt(mid, w, cur)) {
            add_error("error QP al resoldre el problema maxima rendibilitat fixat el risc (secant)");
            return false;
        }
        lo = hi;
        hi = {mid, cur};
        ++k;
        SolvePause();
    }

    TakeAnnual(mid, cur);
    pessos = w;
    RemoveReturnRestriction();
    return true;
}

// Shared by the frontier and the optimal point: sizes punts, fills point 0
// with the minimum-variance portfolio in annual figures, adds the return row
// and gives the step of per-period return between points.
void Problem::StartFrontier(const Cartera& vmin, const Cartera& emax, double& step) {
    const int np = npunts > 0 ? npunts : 0;
    const size_t n = static_cast<size_t>(nfons > 0 ? nfons : 0);
    punts.assign(static_cast<size_t>(np) + 1, Cartera{});
    for (auto& p : punts) p.pessos.assign(n, 0.0);
    punts[0].rend = AnnualReturn(PortfolioReturn(rendesp, vmin.pessos));
    punts[0].risc = AnnualRisk(PortfolioVariance(vmin.pessos));
    punts[0].pessos = vmin.pessos;
    AddReturnRestriction();
    host().SetStatus("0 %");
    step = np > 0 ? std::fabs(vmin.rend - emax.rend) / np : 0.0;
}

// Point i of the frontier: status text, the return row pinned to its target,
// the solve, and its figures recomputed from its weights.
bool Problem::SolveFrontierPoint(int i, double target) {
    host().SetStatus(Percent(i, npunts));
    Cartera& p = punts[static_cast<size_t>(i)];
    double v = 0;
    const bool solved = FrontierAt(target, p.pessos, v);
    if (solved) {
        p.rend = AnnualReturn(PortfolioReturn(rendesp, p.pessos));
        p.risc = AnnualRisk(PortfolioVariance(p.pessos));
    }
    return solved;
}

bool Problem::EfficientFrontier() {
    Cartera vmin, emax;
    bool ok = false;
    FindExtremes(vmin, emax, ok);
    if (!ok) return false;
    double step = 0;
    StartFrontier(vmin, emax, step);
    for (int i = 1; i <= npunts; ++i) {
        SolveFrontierPoint(i, i * step + vmin.rend);  // a failed point stays at zero
        SolvePause();
    }
    RemoveReturnRestriction();
    return true;
}

bool Problem::OptimalPoint() {
    Cartera vmin, emax;
    bool ok = false;
    FindExtremes(vmin, emax, ok);
    if (!ok) return false;
    TakeExtreme(emax);
    double step = 0;
    StartFrontier(vmin, emax, step);

    // The ratio of a point without risk is undefined: such a point takes no
    // part in the comparison. best starts at point 0's ratio.
    bool haveBest = punts[0].risc > 0;
    double best = haveBest ? (punts[0].rend - tint) / punts[0].risc : 0.0;
    int bestPoint = 0;
    bool result = true;
    for (int i = 1; i <= npunts; ++i) {
        if (!SolveFrontierPoint(i, i * step + vmin.rend)) {
            add_error("error QP al resoldre el problema well point");
            result = false;
            break;
        }
        const Cartera& p = punts[static_cast<size_t>(i)];
        if (p.risc > 0) {
            const double ratio = (p.rend - tint) / p.risc;
            if (haveBest && ratio < best) {
                const Cartera& a = punts[static_cast<size_t>(bestPoint)];
                rend = a.rend;
                risc = a.risc;
                pessos = a.pessos;
                break;
            }
            best = ratio;
            haveBest = true;
            bestPoint = i;
        }
        SolvePause();
    }
    RemoveReturnRestriction();
    punts.clear();
    punts.shrink_to_fit();
    FindTangency();
    return result;
}

}  // namespace merivo
