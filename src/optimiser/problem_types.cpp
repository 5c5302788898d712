// The six problem types: their table, the two extremes, the fixed return, the
// fixed risk (bisection then secant along the frontier), the frontier and the
// optimal point.
#include "optimiser/problem_types.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "core/host.h"
#include "core/string_ids.h"
#include "optimiser/path_reading.h"
#include "optimiser/path_segments.h"
#include "optimiser/portfolio_problem.h"
#include "optimiser/qp_solver.h"

namespace merivo {

namespace {
using R = ProblemResult;
using F = FixedParam;
// clang-format off
constexpr std::array<ProblemTypeRow, kProblemTypeCount> kTypes = {{
    // type, caption, fixed-value label, fixed value, report text,
    //   routine, result, walks points, traces path, best ratio, fixed is a risk
    {kProblemFixedRisk, sid::kFixedRiskCaption, sid::kRiskPercent, F::FixedValue,
        "optimització de la rendibilitat fixat el risc",
        &PortfolioProblem::MaxReturnFixedRisk, R::Portfolio, false, true, false, true},
    {kProblemFixedReturn, sid::kFixedReturnCaption, sid::kReturnPercent, F::FixedValue,
        "optimització del risc fixada la rendibilitat",
        &PortfolioProblem::MinRiskFixedReturn, R::Portfolio, false, true, false, false},
    {kProblemMaxReturn, sid::kMaxReturnCaption, sid::kRiskPercent, F::None,
        "optimizació de la rendibilitat",
        &PortfolioProblem::MaxReturn, R::Portfolio, false, false, false, false},
    {kProblemMinRisk, sid::kMinRiskCaption, sid::kReturnPercent, F::None,
        "optimització del risc",
        &PortfolioProblem::MinRisk, R::Portfolio, false, false, false, false},
    {kProblemFrontier, sid::kFrontierCaption, sid::kFrontierPointsLabel, F::PointCount,
        "recerca frontera eficient",
        &PortfolioProblem::EfficientFrontier, R::Frontier, true, true, false, false},
    {kProblemOptimalPoint, sid::kOptimalPointCaption, sid::kInterestRateLabel, F::Rate,
        "recerca punt óptim",
        &PortfolioProblem::OptimalPoint, R::Portfolio, true, true, true, false},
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
        case FixedParam::FixedValue: return "rvalue";
        case FixedParam::PointCount: return "npunts";
        case FixedParam::Rate: return "tint";
        case FixedParam::None: break;
    }
    return nullptr;
}

std::optional<double> FixedValue(const AnalysisParameters& p) {
    const ProblemTypeRow* t = FindProblemType(p.problem_type);
    switch (t ? t->fixed : FixedParam::None) {
        case FixedParam::FixedValue: return p.fixed_value;
        case FixedParam::PointCount: return p.point_count;
        case FixedParam::Rate: return p.rate;
        case FixedParam::None: break;
    }
    return std::nullopt;
}

bool GivesFrontier(int32_t t) {
    const ProblemTypeRow* row = FindProblemType(t);
    return row && row->result == ProblemResult::Frontier;
}

void PortfolioProblem::TakeAnnual(double r, double v) {
    solution.annual_return = AnnualReturn(r);
    solution.annual_risk = AnnualRisk(v);
}

// An extreme of FindExtremes (per-period figures) as the result.
void PortfolioProblem::TakeExtreme(const Portfolio& c) {
    TakeAnnual(c.annual_return, c.annual_risk);
    solution.weights = c.weights;
}

void PortfolioProblem::SolveResult(bool quadratic, const char* failure) {
    int32_t mode = quadratic ? 0 : 1;
    bool ok = false;
    double objective = 0;
    if (quadratic)
        SolveQP(objective, solution.weights, mode, ok);
    else
        SolveLP(objective, solution.weights, mode, ok);
    if (!ok)
        add_error(failure);
    else if (quadratic)
        TakeAnnual(PortfolioReturn(statistics.expected_returns, solution.weights), objective);
    else
        TakeAnnual(objective, PortfolioVariance(solution.weights));
}

void PortfolioProblem::FindExtremes(Portfolio& vmin, Portfolio& emax, bool& ok, double stop_variance) {
    const size_t n = static_cast<size_t>(fund_count > 0 ? fund_count : 0);
    vmin.weights.assign(n, 0.0);
    emax.weights.assign(n, 0.0);
    RemoveReturnRestriction();
    solution.path = FrontierPath{};

    int32_t mode = 1;
    bool lpOk = false;
    SolveLP(emax.annual_return, emax.weights, mode, lpOk);
    if (lpOk)
        emax.annual_risk = PortfolioVariance(emax.weights);
    else
        add_error("error PL en recerca emax");

    // The path ends at the minimum-variance portfolio: one walk down from the
    // maximum return instead of the cold quadratic solve.
    if (lpOk && PathUsable() && TracePath(emax.weights, stop_variance)) {
        vmin.weights = solution.path.turns.front().weights;
        vmin.annual_risk = PortfolioVariance(vmin.weights);
        vmin.annual_return = PortfolioReturn(statistics.expected_returns, vmin.weights);
        ok = true;
        return;
    }

    mode = 0;
    bool qpOk = false;
    SolveQP(vmin.annual_risk, vmin.weights, mode, qpOk);
    if (qpOk) {
        vmin.annual_return = PortfolioReturn(statistics.expected_returns, vmin.weights);
        ok = true;
    } else {
        add_error("error QP en recerca vmin");
        ok = false;
    }
}

bool PortfolioProblem::MaxReturn() {
    RemoveReturnRestriction();
    SolveResult(false, "error PL al resoldre problema maxima rendibilitat");
    return true;
}

bool PortfolioProblem::MinRisk() {
    RemoveReturnRestriction();
    SolveResult(true, "error QP al resoldre problema minim risc");
    return true;
}

bool PortfolioProblem::MinRiskFixedReturn() {
    Portfolio vmin, emax;
    bool ok = false;
    FindExtremes(vmin, emax, ok);
    if (!ok) return false;
    const double target = ReturnToPeriod(parameters.fixed_value);
    if (target < vmin.annual_return) {
        TakeExtreme(vmin);
        SetOutcome(SolveOutcome::BelowMinimumReturn);
        return true;
    }
    if (target > emax.annual_return) {
        TakeExtreme(emax);
        SetOutcome(SolveOutcome::AboveMaximumReturn);
        return true;
    }
    AddReturnRestriction();
    double v = 0;
    if (FrontierAt(target, solution.weights, v)) {
        TakeAnnual(PortfolioReturn(statistics.expected_returns, solution.weights), v);
    } else {
        add_error("error QP al resoldre problema minim risc fixada la rendibilitat");
    }
    RemoveReturnRestriction();
    return true;
}

bool PortfolioProblem::MaxReturnFixedRisk() {
    const double targetvar = RiskToVariance(parameters.fixed_value);
    std::vector<double> w(static_cast<size_t>(fund_count > 0 ? fund_count : 0), 0.0);
    Portfolio vmin, emax;
    bool ok = false;
    // Only the segment that holds the target is needed: the walk down from
    // the maximum return stops once it is below it.
    FindExtremes(vmin, emax, ok, targetvar);
    if (!ok) return false;
    // A risk typed as an end's own figure comes back from its square a
    // rounding off: within the solver's tolerance it is that end.
    auto at = [&](double v) { return std::fabs(targetvar - v) <= qp::kAcceptTol * v; };
    const bool atTop = at(emax.annual_risk), atBottom = at(vmin.annual_risk);
    if (targetvar > emax.annual_risk && !atTop) {
        TakeExtreme(emax);
        SetOutcome(SolveOutcome::AboveMaximumRisk);
        return true;
    }
    if (targetvar < vmin.annual_risk && !atBottom) {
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
    if (solution.path.ok()) {
        double target = solution.path.turns.back().target;
        PathReturnAtVariance(targetvar, target);
        solution.weights = PathWeights(target);
        TakeAnnual(PortfolioReturn(statistics.expected_returns, solution.weights), PortfolioVariance(solution.weights));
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
    Pt lo{vmin.annual_return, vmin.annual_risk}, hi{emax.annual_return, emax.annual_risk};
    double cur = vmin.annual_risk, mid = vmin.annual_return;
    AddReturnRestriction();
    const double targetRisk = AnnualRisk(targetvar);
    auto gap = [&] { return std::fabs(targetRisk - AnnualRisk(cur)); };

    int k = 0;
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
        if (mid > emax.annual_return) mid = emax.annual_return;
        if (mid < vmin.annual_return) mid = vmin.annual_return;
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
    solution.weights = w;
    RemoveReturnRestriction();
    return true;
}

// Shared by the frontier and the optimal point: sizes frontier_points, fills point 0
// with the minimum-variance portfolio in annual figures, adds the return row
// and gives the step of per-period return between points.
void PortfolioProblem::StartFrontier(const Portfolio& vmin, const Portfolio& emax, double& step) {
    const int np = parameters.point_count > 0 ? parameters.point_count : 0;
    const size_t n = static_cast<size_t>(fund_count > 0 ? fund_count : 0);
    solution.frontier_points.assign(static_cast<size_t>(np) + 1, Portfolio{});
    for (auto& p : solution.frontier_points) p.weights.assign(n, 0.0);
    solution.frontier_points[0].annual_return =
        AnnualReturn(PortfolioReturn(statistics.expected_returns, vmin.weights));
    solution.frontier_points[0].annual_risk = AnnualRisk(PortfolioVariance(vmin.weights));
    solution.frontier_points[0].weights = vmin.weights;
    AddReturnRestriction();
    host().SetStatus("0 %");
    host().SetProgress("Frontera", 0, np);
    step = np > 0 ? std::fabs(vmin.annual_return - emax.annual_return) / np : 0.0;
}

// Point i of the frontier: status text, the return row pinned to its target,
// the solve, and its figures recomputed from its weights.
bool PortfolioProblem::SolveFrontierPoint(int i, double target) {
    host().SetStatus(Percent(i, parameters.point_count));
    host().SetProgress("Frontera", i, parameters.point_count);
    Portfolio& p = solution.frontier_points[static_cast<size_t>(i)];
    double v = 0;
    const bool solved = FrontierAt(target, p.weights, v);
    if (solved) {
        p.annual_return = AnnualReturn(PortfolioReturn(statistics.expected_returns, p.weights));
        // On the path v is the segment's closed form; a solve's objective is
        // not w'Cw to the last digit.
        p.annual_risk = AnnualRisk(solution.path.ok() && solution.path.complete ? v : PortfolioVariance(p.weights));
    }
    return solved;
}

bool PortfolioProblem::EfficientFrontier() {
    Portfolio vmin, emax;
    bool ok = false;
    FindExtremes(vmin, emax, ok);
    if (!ok) return false;
    double step = 0;
    StartFrontier(vmin, emax, step);
    for (int i = 1; i <= parameters.point_count; ++i) {
        SolveFrontierPoint(i, i * step + vmin.annual_return);  // a failed point stays at zero
        SolvePause();
    }
    RemoveReturnRestriction();
    return true;
}

bool PortfolioProblem::OptimalPoint() {
    Portfolio vmin, emax;
    bool ok = false;
    FindExtremes(vmin, emax, ok);
    if (!ok) return false;
    TakeExtreme(emax);
    double step = 0;
    StartFrontier(vmin, emax, step);

    // The ratio of a point without risk is undefined: such a point takes no
    // part in the comparison. best starts at point 0's ratio.
    bool haveBest = solution.frontier_points[0].annual_risk > 0;
    double best = haveBest ? (solution.frontier_points[0].annual_return - parameters.rate) /
                                 solution.frontier_points[0].annual_risk
                           : 0.0;
    int bestPoint = 0;
    bool result = true;
    // Points read from the path carry closed-form risks; a point's own w'Cw
    // is taken only where that could decide otherwise (qp::RatiosDecided),
    // so every comparison, and so the point the walk stops after, is the one
    // the points' own figures give.
    const bool closed = solution.path.ok() && solution.path.complete;
    const ClosedFormErrors errors(*this);
    // Each point's variance error (relative), 0 once its risk is its own.
    std::vector<double> error(solution.frontier_points.size(), 0.0);
    auto ownRisk = [&](int i) {
        Portfolio& c = solution.frontier_points[static_cast<size_t>(i)];
        if (error[static_cast<size_t>(i)] != 0) c.annual_risk = AnnualRisk(PortfolioVariance(c.weights));
        error[static_cast<size_t>(i)] = 0;
    };
    auto ratioError = [&](int i, double ratio) { return qp::RatioError(ratio, error[static_cast<size_t>(i)]); };
    for (int i = 1; i <= parameters.point_count; ++i) {
        if (!SolveFrontierPoint(i, i * step + vmin.annual_return)) {
            add_error("error QP al resoldre el problema well point");
            result = false;
            break;
        }
        if (closed) {
            const double target = i * step + vmin.annual_return;
            error[static_cast<size_t>(i)] =
                errors.AtTarget(target, RiskToVariance(solution.frontier_points[static_cast<size_t>(i)].annual_risk));
            if (!(error[static_cast<size_t>(i)] <= qp::kClosedFormLimit)) ownRisk(i);
        }
        const Portfolio& p = solution.frontier_points[static_cast<size_t>(i)];
        if (p.annual_risk > 0) {
            double ratio = (p.annual_return - parameters.rate) / p.annual_risk;
            if (haveBest && !qp::RatiosDecided(ratio, ratioError(i, ratio), best, ratioError(bestPoint, best))) {
                ownRisk(i);
                ownRisk(bestPoint);
                const Portfolio& b = solution.frontier_points[static_cast<size_t>(bestPoint)];
                ratio = (p.annual_return - parameters.rate) / p.annual_risk;
                best = (b.annual_return - parameters.rate) / b.annual_risk;
            }
            if (haveBest && ratio < best) {
                ownRisk(bestPoint);
                const Portfolio& a = solution.frontier_points[static_cast<size_t>(bestPoint)];
                solution.annual_return = a.annual_return;
                solution.annual_risk = a.annual_risk;
                solution.weights = a.weights;
                break;
            }
            best = ratio;
            haveBest = true;
            bestPoint = i;
        }
        SolvePause();
    }
    RemoveReturnRestriction();
    solution.frontier_points.clear();
    solution.frontier_points.shrink_to_fit();
    FindTangency();
    return result;
}

}  // namespace merivo
