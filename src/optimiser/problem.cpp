// The constraint model's accessors, the error list, the LP/QP assembly for the
// solver call and the conversions between per-period and annual figures.
#include "optimiser/problem.h"

#include <cmath>

#include "core/host.h"
#include "core/runerror.h"
#include "optimiser/problem_internal.h"
#include "optimiser/qp_solver.h"

using merivo::problem_detail::kBudgetRowName;
using merivo::problem_detail::kReturnRowName;

namespace merivo {

namespace {
constexpr double kTradingDays = 260.0;

bool InRange(int i, int n, size_t size) { return i >= 1 && i <= n && static_cast<size_t>(i) <= size; }
}  // namespace

// ---------------------------------------------------------------- error list

void Problem::add_error(const std::string& msg) {
    if (nerrors < 1) nerrors = 0;
    if (nerrors >= 100) return;
    ++nerrors;
    errors.resize(static_cast<size_t>(nerrors));
    errors.back() = nerrors == 100 ? "Too many errors!" : msg;
}

std::string Problem::get_errors(int i) const {
    if (!InRange(i, nerrors, errors.size())) return "";
    return errors[static_cast<size_t>(i - 1)];
}

std::string Problem::FundName(int i) const { return "fons " + std::to_string(i); }

// ---------------------------------------------------------------- constraint model

bool Problem::IsVoidRestriction(const Restriccio& row) {
    for (double c : row.coef)
        if (c != 0.0) return false;
    return row.min <= 0.0 && 0.0 <= row.max;
}

Restriccio Problem::BudgetRow(int16_t n) {
    Restriccio row;
    row.nom = kBudgetRowName;
    row.min = row.max = 1.0;
    row.coef.assign(static_cast<size_t>(n > 0 ? n : 0), 1.0);
    row.role = RowRole::Budget;
    return row;
}

double Problem::get_rendesp(int i) const { return InRange(i, nfons, rendesp.size()) ? rendesp[i - 1] : 0.0; }
void Problem::set_rendesp(int i, double v) {
    if (InRange(i, nfons, rendesp.size())) rendesp[i - 1] = v;
}

double Problem::get_covar(int i, int j) const {
    const size_t need = static_cast<size_t>(nfons) * static_cast<size_t>(nfons > 0 ? nfons : 0);
    if (i < 1 || i > nfons || j < 1 || j > nfons || covar.size() < need) return 0.0;
    return cov(i, j) / factor;
}
void Problem::set_covar(int i, int j, double v) {
    const size_t need = static_cast<size_t>(nfons) * static_cast<size_t>(nfons > 0 ? nfons : 0);
    if (i < 1 || i > nfons || j < 1 || j > nfons || covar.size() < need) return;
    cov(i, j) = v * factor;
}

double Problem::get_pessos(int i) const { return InRange(i, nfons, pessos.size()) ? pessos[i - 1] : 0.0; }
void Problem::set_pessos(int i, double v) {
    if (InRange(i, nfons, pessos.size())) pessos[i - 1] = v;
}
double Problem::get_pmin(int i) const { return InRange(i, nfons, pmin.size()) ? pmin[i - 1] : 0.0; }
void Problem::set_pmin(int i, double v) {
    if (InRange(i, nfons, pmin.size())) pmin[i - 1] = v;
}
double Problem::get_pmax(int i) const { return InRange(i, nfons, pmax.size()) ? pmax[i - 1] : 0.0; }
void Problem::set_pmax(int i, double v) {
    if (InRange(i, nfons, pmax.size())) pmax[i - 1] = v;
}

Restriccio Problem::get_rests(int i) const {
    if (InRange(i, nrests, rests.size())) return rests[static_cast<size_t>(i - 1)];
    Restriccio v;
    v.nom = "void restriction";
    v.min = v.max = 0;
    v.coef.assign(static_cast<size_t>(nfons > 0 ? nfons : 0), 0.0);
    return v;
}
void Problem::set_rests(int i, const Restriccio& r) {
    if (InRange(i, nrests, rests.size())) rests[static_cast<size_t>(i - 1)] = r;
}

Cartera Problem::get_punts(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= punts.size()) return Cartera{};
    return punts[static_cast<size_t>(i)];
}
void Problem::set_punts(int i, const Cartera& c) {
    if (i >= 0 && static_cast<size_t>(i) < punts.size()) punts[static_cast<size_t>(i)] = c;
}

// ---------------------------------------------------------------- solves

bool Problem::CallSolver(const std::vector<Restriccio>& rows, int mrows, bool quadratic, double& objective,
                         std::vector<double>& weights, int32_t mode, const std::vector<double>* linear,
                         const std::vector<double>* lo, const std::vector<double>* hi) const {
    if (!lo || !hi) {
        lo = &pmin;
        hi = &pmax;
    }
    const int32_t n = lo == &pmin ? nfons : static_cast<int32_t>(lo->size());
    const int32_t m = mrows;
    if (n < 1 || m < 0 || static_cast<size_t>(m) > rows.size() || lo->size() < static_cast<size_t>(n) ||
        hi->size() < static_cast<size_t>(n) || (quadratic && n != nfons))
        return false;
    const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);

    // The call's arrays, kept between calls so a frontier does not allocate
    // and clear them a thousand times; every entry read is written below.
    struct Arrays {
        std::vector<int32_t> acolcnt, acolidx, qcolcnt, qcolidx, status;
        std::vector<double> acolnzs, qcolnzs, obj, rhs, lbound, ubound, primal, dual;
        size_t qidxFor = 0;  // the n that qcolidx was laid out for
    };
    thread_local Arrays a;

    // Constraint matrix: dense, column by column, zeros stored too.
    int32_t nz = n * m;
    a.acolcnt.assign(nn, m);
    a.acolidx.resize(nn * mm > 0 ? nn * mm : 1);
    a.acolnzs.resize(nn * mm > 0 ? nn * mm : 1);
    a.acolidx[0] = 1;
    a.acolnzs[0] = 0.0;
    for (size_t j = 0; j < mm; ++j) {
        const auto& c = rows[j].coef;
        const size_t have = c.size() < nn ? c.size() : nn;
        for (size_t i = 0; i < nn; ++i) {
            a.acolidx[i * mm + j] = static_cast<int32_t>(j + 1);
            a.acolnzs[i * mm + j] = i < have ? c[i] : 0.0;
        }
    }

    // Quadratic part: the lower triangle of 2 * covar for the QP, one zero for the LP.
    int32_t qn, qnz;
    a.obj.assign(nn, 0.0);
    if (quadratic) {
        if (covar.size() < nn * nn) return false;
        qn = n;
        qnz = n * (n + 1) / 2;
        a.qcolcnt.resize(nn);
        a.qcolidx.resize(static_cast<size_t>(qnz));
        a.qcolnzs.resize(static_cast<size_t>(qnz));
        if (a.qidxFor != nn) {
            size_t k = 0;
            for (size_t i = 0; i < nn; ++i) {
                a.qcolcnt[i] = static_cast<int32_t>(nn - i);
                for (size_t j = i; j < nn; ++j) a.qcolidx[k++] = static_cast<int32_t>(j + 1);
            }
            a.qidxFor = nn;
        }
        const double twice = mode == 1 ? -2.0 : 2.0;
        double* q = a.qcolnzs.data();
        for (size_t i = 0; i < nn; ++i) {
            const double* row = &covar[i * nn];  // symmetric: row i holds column i
            for (size_t j = i; j < nn; ++j) *q++ = twice * row[j];
        }
    } else {
        const std::vector<double>& c = linear ? *linear : rendesp;
        if (c.size() < nn) return false;
        qn = 1;
        qnz = 1;
        a.qcolcnt.assign(nn, 0);
        a.qcolcnt[0] = 1;
        a.qcolidx.assign(1, 1);
        a.qcolnzs.assign(1, 0.0);
        a.qidxFor = 0;
        for (size_t i = 0; i < nn; ++i) a.obj[i] = mode == 1 ? -c[i] : c[i];
    }

    a.rhs.resize(mm > 0 ? mm : 1);
    a.rhs[0] = 0.0;
    a.lbound.resize(nn + mm);
    a.ubound.resize(nn + mm);
    for (size_t i = 0; i < nn; ++i) {
        a.lbound[i] = (*lo)[i];
        a.ubound[i] = (*hi)[i];
    }
    for (size_t j = 0; j < mm; ++j) {
        a.rhs[j] = rows[j].min;
        a.lbound[nn + j] = 0.0;
        a.ubound[nn + j] = rows[j].max - rows[j].min;
    }
    a.primal.assign(nn + mm, 0.0);
    a.dual.resize(nn + mm);
    a.status.resize(nn + mm);
    double big = qp::kInf, opt = 0;
    int32_t code = 0, memsiz = 0;
    int32_t mArg = m, nArg = n;

    try {
        solver(&mArg, &nArg, &nz, &qn, &qnz, a.acolcnt.data(), a.acolidx.data(), a.acolnzs.data(), a.qcolcnt.data(),
               a.qcolidx.data(), a.qcolnzs.data(), a.rhs.data(), a.obj.data(), a.lbound.data(), a.ubound.data(),
               a.primal.data(), a.dual.data(), a.status.data(), &big, &code, &opt, &memsiz);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        code = -1;  // a solver that raises counts as failed
    }

    objective = opt;
    if (quadratic) objective /= factor;
    if (mode == 1) objective = -objective;
    // An optimal code with no usable objective is no solution either.
    const bool finite = std::isfinite(objective);
    if (!finite) objective = 0;  // meaningless on failure; never NaN

    if (code != 2 || !finite) return false;
    for (size_t i = 0; i < nn; ++i)
        if (!std::isfinite(a.primal[i])) return false;
    if (weights.size() < nn) weights.resize(nn, 0.0);
    for (size_t i = 0; i < nn; ++i) weights[i] = a.primal[i];
    return true;
}

void Problem::SolveLP(double& objective, std::vector<double>& weights, int32_t& mode, bool& ok) {
    ok = CallSolver(rests, nrests, false, objective, weights, mode);
}

void Problem::SolveQP(double& objective, std::vector<double>& weights, int32_t& mode, bool& ok) {
    ok = CallSolver(rests, nrests, true, objective, weights, mode);
}

double Problem::PortfolioReturn(const std::vector<double>& returns, const std::vector<double>& weights) {
    double s = 0;
    const size_t n = weights.size() < returns.size() ? weights.size() : returns.size();
    for (size_t i = 0; i < n; ++i) s += returns[i] * weights[i];
    return s;
}

double Problem::PortfolioVariance(const std::vector<double>& weights) const {
    const size_t n = weights.size();
    if (n == 0) return 0;
    const size_t stride = static_cast<size_t>(nfons > 0 ? nfons : 0);
    if (n > stride || covar.size() < stride * stride) return 0;
    // Funds at weight 0 add exact zeros; a frontier point holds few funds.
    thread_local std::vector<size_t> held;
    held.clear();
    for (size_t i = 0; i < n; ++i)
        if (weights[i] != 0.0) held.push_back(i);
    double s = 0;
    for (size_t i : held) {
        const double* row = &covar[i * stride];
        double t = 0;
        for (size_t j : held) t += weights[j] * row[j];
        s += weights[i] * t;
    }
    return s / factor;
}

bool Problem::CheckRestrictions() {
    infeasibility.clear();
    for (auto& r : rendesp) r = 1.0;
    if (rendesp.size() < static_cast<size_t>(nfons > 0 ? nfons : 0)) rendesp.resize(static_cast<size_t>(nfons), 1.0);
    std::vector<double> scratch(static_cast<size_t>(nfons > 0 ? nfons : 0), 0.0);
    double objective = 0;
    int32_t mode = 0;
    bool ok = false;
    SolveLP(objective, scratch, mode, ok);
    if (!ok) {
        infeasibility = "error: les restriccions no es poden satisfer";
        const std::string why = ExplainInfeasibility();
        if (!why.empty()) infeasibility += "\n\n" + why;
        host().Message(infeasibility, kAppTitle, Icon::None, Buttons::OK);
    }
    for (auto& r : rendesp) r = 0.0;
    return ok;
}

// ---------------------------------------------------------------- the return row

int Problem::FindReturnRow() const {
    const int m = nrests < static_cast<int>(rests.size()) ? nrests : static_cast<int>(rests.size());
    for (int j = 0; j < m; ++j)
        if (rests[static_cast<size_t>(j)].role == RowRole::Return) return j + 1;
    return 0;
}

void Problem::AddReturnRestriction() {
    const double target = ReturnToPeriod(rvalue);
    if (int j = FindReturnRow()) {
        rests[static_cast<size_t>(j - 1)].min = target;
        rests[static_cast<size_t>(j - 1)].max = target;
        return;
    }
    Restriccio row;
    row.nom = kReturnRowName;
    row.role = RowRole::Return;
    row.min = row.max = target;
    row.coef.assign(static_cast<size_t>(nfons > 0 ? nfons : 0), 0.0);
    for (size_t i = 0; i < row.coef.size() && i < rendesp.size(); ++i) row.coef[i] = rendesp[i];
    if (rests.size() > static_cast<size_t>(nrests > 0 ? nrests : 0)) rests.resize(static_cast<size_t>(nrests));
    if (rests.size() >= 32767) throw Overflow();  // no room in the 16-bit row count
    rests.push_back(std::move(row));
    nrests = static_cast<int16_t>(rests.size());
}

void Problem::SetReturnRestriction(double lower, double upper) {
    if (int j = FindReturnRow()) {
        rests[static_cast<size_t>(j - 1)].min = lower;
        rests[static_cast<size_t>(j - 1)].max = upper;
    }
}

void Problem::RemoveReturnRestriction() {
    const int j = FindReturnRow();
    if (!j) return;
    rests.erase(rests.begin() + (j - 1));
    nrests = static_cast<int16_t>(nrests - 1);
}

// ---------------------------------------------------------------- conversions

namespace {
double PeriodsPerYear(double lag) {
    if (lag == 0) throw DivisionByZero();
    return kTradingDays / lag;
}
}  // namespace

double Problem::AnnualReturn(double r) const { return PeriodsPerYear(lag) * r * 100.0; }

double Problem::AnnualRisk(double v) const {
    const double p = PeriodsPerYear(lag);
    if (p < 0) throw InvalidCall();  // the square root of a negative number of periods
    // A variance from a covariance matrix is never negative; a tiny negative
    // figure is rounding and means no risk.
    if (v < 0) v = 0;
    return std::sqrt(v) * std::sqrt(p) * 100.0;
}

double Problem::ReturnToPeriod(double R) const { return R / (PeriodsPerYear(lag) * 100.0); }

double Problem::RiskToVariance(double S) const { return (S * S) / (PeriodsPerYear(lag) * 10000.0); }

void Problem::ResetSolverState() {
    BpmpdReset();
    path = FrontierPath{};
}

}  // namespace merivo
