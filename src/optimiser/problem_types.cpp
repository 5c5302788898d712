// The six problem types: the two extremes, the fixed return, the fixed risk
// (bisection then secant along the frontier), the frontier and the optimal point.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/host.h"
#include "optimiser/problem.h"

namespace merivo {

namespace {
// Progress of point i of n, truncated towards zero.
std::string Percent(int i, int n) { return std::to_string(static_cast<int64_t>(i) * 100 / n) + " %"; }
}  // namespace

// An extreme of FindExtremes (per-period figures) as the result.
void Problem::TakeExtreme(const Cartera& c) {
    rend = AnnualReturn(c.rend);
    risc = AnnualRisk(c.risc);
    pessos = c.pessos;
}

void Problem::FindExtremes(Cartera& vmin, Cartera& emax, bool& ok) {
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
    if (lpOk && PathUsable() && TracePath(emax.pessos)) {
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
    int32_t mode = 1;
    bool ok = false;
    double r = 0;
    SolveLP(r, pessos, mode, ok);
    if (ok) {
        rend = AnnualReturn(r);
        risc = AnnualRisk(PortfolioVariance(pessos));
    } else {
        add_error("error PL al resoldre problema maxima rendibilitat");
    }
    return true;
}

bool Problem::MinRisk() {
    RemoveReturnRestriction();
    int32_t mode = 0;
    bool ok = false;
    double v = 0;
    SolveQP(v, pessos, mode, ok);
    if (ok) {
        rend = AnnualReturn(PortfolioReturn(rendesp, pessos));
        risc = AnnualRisk(v);
    } else {
        add_error("error QP al resoldre problema minim risc");
    }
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
        info = "rendibilitat inferior a la minima rendibilitat asolible, es proporciona minima risc";
        return true;
    }
    if (target > emax.rend) {
        TakeExtreme(emax);
        info = "rendibilitat superior a la maxima rendibilitat asolible, es proporciona maxima rendibilitat";
        return true;
    }
    AddReturnRestriction();
    double v = 0;
    if (FrontierAt(target, pessos, v)) {
        rend = AnnualReturn(PortfolioReturn(rendesp, pessos));
        risc = AnnualRisk(v);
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
    FindExtremes(vmin, emax, ok);
    if (!ok) return false;
    if (targetvar > emax.risc) {
        TakeExtreme(emax);
        info = "risc superior al màxim risc asolible, es proporciona la rendibilitat mes alta que es pot asolir";
        return true;
    }
    if (targetvar < vmin.risc) {
        TakeExtreme(vmin);
        info = "risc inferior al minim risc asolible, es proporciona el risc mes baix que es pot asolir";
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

    rend = AnnualReturn(mid);
    risc = AnnualRisk(cur);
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
