// The constraint model's accessors, the error list, the LP/QP assembly for the
// solver call and the conversions between per-period and annual figures.
#include "optimiser/problem.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/host.h"
#include "core/precondition.h"
#include "core/runerror.h"
#include "optimiser/problem_internal.h"
#include "optimiser/qp_solver.h"

using merivo::problem_detail::kBudgetRowName;
using merivo::problem_detail::kReturnRowName;

namespace merivo {

namespace {
constexpr double kTradingDays = 260.0;

// The index is 1-based and must fit both the logical count n and the vector's real length, since
// the two can differ. The test i >= 1 comes before the cast, so a negative index never turns into
// a huge size_t.
bool InRange(int i, int n, size_t size) { return i >= 1 && i <= n && static_cast<size_t>(i) <= size; }
}  // namespace

// ---------------------------------------------------------------- error list

void Problem::add_error(const std::string& msg) {
    // The count rules, not the vector: once nerrors is back at 0, the next message shrinks errors
    // to one entry and overwrites it, so old messages vanish without a separate clear.
    if (nerrors < 1) nerrors = 0;
    if (nerrors >= 100) return;
    ++nerrors;
    errors.resize(static_cast<size_t>(nerrors));
    // The hundredth slot holds the notice in place of its message, and later messages are dropped.
    // With 99 errors listed, the next call stores "Too many errors!".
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
    // With zero coefficients the row's value is 0 for any weights, so it restricts nothing only if
    // 0 lies within its limits. Limits 0 to 1 make it void; limits 0.1 to 1 do not, because no
    // weights can meet them.
    return row.min <= 0.0 && 0.0 <= row.max;
}

Restriccio Problem::BudgetRow(int16_t n) {
    Restriccio row;
    row.nom = kBudgetRowName;
    row.min = row.max = 1.0;
    // Ones with both limits at 1 say that the weights sum to 1. A count of zero or less gives a
    // row without coefficients.
    row.coef.assign(static_cast<size_t>(n > 0 ? n : 0), 1.0);
    row.role = RowRole::Budget;
    return row;
}

double Problem::get_rendesp(int i) const { return InRange(i, nfons, rendesp.size()) ? rendesp[i - 1] : 0.0; }
void Problem::set_rendesp(int i, double v) {
    if (InRange(i, nfons, rendesp.size())) rendesp[i - 1] = v;
}

size_t Problem::CovIndex(int i, int j) const {
    const size_t n = static_cast<size_t>(nfons > 0 ? nfons : 0);
    MERIVO_REQUIRE(i >= 1 && i <= nfons && j >= 1 && j <= nfons && covar.size() >= n * n,
                   "two funds among nfons and an nfons x nfons covariance", "cov(", i, ", ", j, ") over ", nfons,
                   " funds and ", covar.size(), " covariances");
    // Row-major offset from 1-based funds: with four funds, (2, 3) gives 1 * 4 + 2 = 6.
    return static_cast<size_t>(i - 1) * n + static_cast<size_t>(j - 1);
}

double Problem::get_covar(int i, int j) const {
    const size_t need = static_cast<size_t>(nfons) * static_cast<size_t>(nfons > 0 ? nfons : 0);
    if (i < 1 || i > nfons || j < 1 || j > nfons || covar.size() < need) return 0.0;
    // The matrix is held multiplied by factor, so reading divides and set_covar multiplies. Code
    // that touches covar directly works with the scaled figures.
    return cov(i, j) / factor;
}
void Problem::set_covar(int i, int j, double v) {
    const size_t need = static_cast<size_t>(nfons) * static_cast<size_t>(nfons > 0 ? nfons : 0);
    if (i < 1 || i > nfons || j < 1 || j > nfons || covar.size() < need) return;
    // Only this cell changes, not its mirror (j, i). Callers must set both: CallSolver reads the
    // upper triangle alone, while PortfolioVariance sums over both.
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
    // An index out of range yields a harmless row, one that IsVoidRestriction accepts, sized to
    // the funds so that callers can still read its coefficients.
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
    // Points count from 0, unlike funds and restrictions, so index 0 is a real point here.
    if (i < 0 || static_cast<size_t>(i) >= punts.size()) return Cartera{};
    return punts[static_cast<size_t>(i)];
}
void Problem::set_punts(int i, const Cartera& c) {
    if (i >= 0 && static_cast<size_t>(i) < punts.size()) punts[static_cast<size_t>(i)] = c;
}

// ---------------------------------------------------------------- solves

qp::Status Problem::CallSolver(const std::vector<Restriccio>& rows, int mrows, bool quadratic, double& objective,
                               std::vector<double>& weights, int32_t mode, const std::vector<double>* linear,
                               const std::vector<double>* lo, const std::vector<double>* hi) const {
    // The bounds count only as a pair: if either is missing, both fall back to pmin and pmax.
    if (!lo || !hi) {
        lo = &pmin;
        hi = &pmax;
    }
    // With bounds of its own a caller also sets the number of variables, so a linear solve may
    // carry extra ones beyond the funds. A quadratic one may not, since covar is laid out for
    // nfons.
    const int n = lo == &pmin ? nfons : static_cast<int>(lo->size());
    const int m = mrows;
    if (n < 1 || m < 0 || static_cast<size_t>(m) > rows.size() || lo->size() < static_cast<size_t>(n) ||
        hi->size() < static_cast<size_t>(n) || (quadratic && n != nfons))
        return qp::Status::InvalidInput;
    const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);

    SolverMemory& mem = solver_memory;
    // The problem stays in solver_memory between calls, which reuses its buffers and lets an
    // unchanged Q be kept.
    qp::QpProblem& p = mem.problem;
    p.n = n;
    p.m = m;
    p.A.resize(nn * mm);
    p.rlo.resize(mm);
    p.rhi.resize(mm);
    for (size_t j = 0; j < mm; ++j) {
        const Restriccio& r = rows[j];
        const size_t have = r.coef.size() < nn ? r.coef.size() : nn;
        double* a = &p.A[j * nn];
        // + 0.0: a coefficient or limit of -0 is laid out as 0.
        for (size_t i = 0; i < nn; ++i) a[i] = i < have ? r.coef[i] + 0.0 : 0.0;
        p.rlo[j] = r.min + 0.0;
        // The upper limit as the lower one plus the row's range rather than
        // max itself, which keeps the weights of saved documents to the last
        // bit; a row open below keeps its upper limit.
        const double range = r.max - r.min;
        // A row with min = max = 1 has range 0, so both limits come out identical and it stays an
        // exact equality. A range of kInf or more leaves the row open above.
        p.rhi[j] = r.min <= -qp::kInf ? r.max : range >= qp::kInf ? qp::kInf : r.min + range;
    }
    p.lo.assign(lo->begin(), lo->begin() + n);
    p.hi.assign(hi->begin(), hi->begin() + n);

    // Objective: 1/2 w'(2 covar)w, or the expected returns (negated to maximise).
    bool same_q = false;
    if (quadratic) {
        if (covar.size() < nn * nn) return qp::Status::InvalidInput;
        // The solver minimises 1/2 w'Qw, hence the factor 2. Mode 1 maximises by flipping the sign
        // here, and the objective is flipped back after the solve.
        const double twice = mode == 1 ? -2.0 : 2.0;
        const size_t qsize = nn * nn;
        // Q is reused only if it is still laid out, has the same sign and size, and comes from a
        // bitwise equal covariance. The solver is told so through same_q_as_previous, so a false
        // match would have it work from the wrong matrix.
        same_q = !p.Q.empty() && mem.q_twice == twice && mem.q_from.size() == qsize &&
                 std::memcmp(covar.data(), mem.q_from.data(), qsize * sizeof(double)) == 0;
        if (!same_q) {
            // From the upper triangle, as the covariance is read everywhere;
            // an all-zero covariance leaves a linear programme.
            p.Q.assign(qsize, 0.0);
            bool any = false;
            for (size_t i = 0; i < nn; ++i)
                for (size_t j = i; j < nn; ++j) {
                    const double v = twice * covar[i * nn + j];
                    if (v == 0) continue;
                    // Both mirrored cells take the upper figure, which keeps Q symmetric: a stored
                    // 0.04 at (1, 2) becomes 0.08 at (1, 2) and (2, 1).
                    p.Q[i * nn + j] = p.Q[j * nn + i] = v;
                    any = true;
                }
            if (!any) p.Q.clear();
            mem.q_from.assign(covar.begin(), covar.begin() + static_cast<long>(qsize));
            mem.q_twice = twice;
        }
        p.c.assign(nn, 0.0);
    } else {
        const std::vector<double>& c = linear ? *linear : rendesp;
        if (c.size() < nn) return qp::Status::InvalidInput;
        p.Q.clear();
        // Q has just been emptied, so its source is forgotten too and the next quadratic solve
        // lays it out afresh.
        mem.q_from.clear();
        p.c.resize(nn);
        for (size_t i = 0; i < nn; ++i) p.c[i] = mode == 1 ? -c[i] : c[i];
    }

    qp::Options options;
    options.warm_start = mem.warm_start;
    options.same_q_as_previous = same_q;
    qp::QpResult r;
    ++mem.calls;
    try {
        r = solver(p, options, &mem.warm);
    } catch (const std::bad_alloc&) {
        // Running out of memory must reach the caller rather than pass for a problem without a
        // solution.
        throw;
    } catch (...) {
        r = qp::QpResult{};  // a solver that raises counts as failed
        r.status = qp::Status::NotConverged;
    }
    if (r.warm && r.status == qp::Status::Optimal) ++mem.warm_answers;

    objective = r.status == qp::Status::Optimal ? r.obj : 0.0;
    // Q was built from the scaled covariance, so dividing by factor gives the true variance.
    if (quadratic) objective /= factor;
    if (mode == 1) objective = -objective;
    if (r.status != qp::Status::Optimal) return r.status;
    // An optimum with no usable objective or weights is no solution either.
    if (!std::isfinite(objective)) {
        objective = 0;  // never NaN
        return qp::Status::NotConverged;
    }
    if (r.x.size() < nn) return qp::Status::NotConverged;
    for (size_t i = 0; i < nn; ++i)
        if (!std::isfinite(r.x[i])) return qp::Status::NotConverged;
    // Weights are written only after all checks pass, so a failed solve leaves the caller's vector
    // as it was. A longer vector keeps its entries past the n variables.
    if (weights.size() < nn) weights.resize(nn, 0.0);
    for (size_t i = 0; i < nn; ++i) weights[i] = r.x[i];
    return qp::Status::Optimal;
}

void Problem::SolveLP(double& objective, std::vector<double>& weights, int32_t& mode, bool& ok) {
    ok = CallSolver(rests, nrests, false, objective, weights, mode) == qp::Status::Optimal;
}

void Problem::SolveQP(double& objective, std::vector<double>& weights, int32_t& mode, bool& ok) {
    ok = CallSolver(rests, nrests, true, objective, weights, mode) == qp::Status::Optimal;
}

double Problem::PortfolioReturn(const std::vector<double>& returns, const std::vector<double>& weights) {
    double s = 0;
    // The shorter vector sets the length, so missing entries count as zero.
    const size_t n = weights.size() < returns.size() ? weights.size() : returns.size();
    for (size_t i = 0; i < n; ++i) s += returns[i] * weights[i];
    return s;
}

double Problem::PortfolioVariance(const std::vector<double>& weights) const {
    const size_t n = weights.size();
    if (n == 0) return 0;
    const size_t stride = static_cast<size_t>(nfons > 0 ? nfons : 0);
    // Fewer weights than funds are accepted, the rest counting as 0; more weights than funds, or a
    // covariance too small, give 0.
    if (n > stride || covar.size() < stride * stride) return 0;
    // Funds at weight 0 add exact zeros; a frontier point holds few funds.
    thread_local std::vector<size_t> held;
    // The list keeps its allocation between calls on a thread, so it must be emptied first. With 5
    // of 200 funds held, the double sum takes 25 terms instead of 40,000.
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
    // Any bounded objective will do, as only the existence of a solution matters. This overwrites
    // rendesp, which is zeroed at the end, so expected returns have to be loaded after this check.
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
    // The row is known by its role, not its name. The result is 1-based, which leaves 0 to mean
    // there is none.
    for (int j = 0; j < m; ++j)
        if (rests[static_cast<size_t>(j)].role == RowRole::Return) return j + 1;
    return 0;
}

void Problem::AddReturnRestriction() {
    const double target = ReturnToPeriod(rvalue);
    if (int j = FindReturnRow()) {
        // An existing row only gets new limits; its coefficients stay those copied from rendesp
        // when it was added. After a change of returns, remove the row before adding it again.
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
    // Rows beyond the count are dropped first, so that the new row lands directly after the last
    // counted one.
    if (rests.size() > static_cast<size_t>(nrests > 0 ? nrests : 0)) rests.resize(static_cast<size_t>(nrests));
    if (rests.size() >= 32767) throw Overflow();  // no room in the 16-bit row count
    rests.push_back(std::move(row));
    nrests = static_cast<int16_t>(rests.size());
}

void Problem::SetReturnRestriction(double lower, double upper) {
    if (int j = FindReturnRow()) {
        // The limits are per-period returns, stored without the conversion AddReturnRestriction
        // applies to rvalue. Without a return row the call does nothing.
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
    // Floating-point division by zero would give infinity rather than an error, so it is raised
    // here. A lag of 5 days makes 260 / 5 = 52 periods.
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
    // Risk grows with the root of time: a variance of 0.0004 at a lag of 5 gives 0.02 * 7.211 *
    // 100, about 14.42 percent.
    return std::sqrt(v) * std::sqrt(p) * 100.0;
}

// Inverse of AnnualReturn: 5.2 percent at a lag of 5 is 5.2 / 5200 = 0.001 per period.
double Problem::ReturnToPeriod(double R) const { return R / (PeriodsPerYear(lag) * 100.0); }

// Inverse of AnnualRisk; the 10000 is the square of its factor 100.
double Problem::RiskToVariance(double S) const { return (S * S) / (PeriodsPerYear(lag) * 10000.0); }

void Problem::ResetSolverState() {
    solver_memory.Forget();
    path = FrontierPath{};
}

// ---------------------------------------------------------------- solver memory and outcome

SolverMemory& SolverMemory::operator=(const SolverMemory& o) {
    if (this != &o) {
        // Only the setting is copied. The warm state and the laid-out Q belong to the solves of
        // the object they came from, so the target starts cold with its counters at zero.
        warm_start = o.warm_start;
        calls = warm_answers = 0;
        Forget();
    }
    return *this;
}

void SolverMemory::Forget() {
    warm.reset();
    problem.Q.clear();
    q_from.clear();
}

const char* OutcomeText(SolveOutcome o) {
    switch (o) {
        case SolveOutcome::Optimal: return "trobada solució óptima!";
        case SolveOutcome::BelowMinimumReturn:
            return "rendibilitat inferior a la minima rendibilitat asolible, es proporciona minima risc";
        case SolveOutcome::AboveMaximumReturn:
            return "rendibilitat superior a la maxima rendibilitat asolible, es proporciona maxima rendibilitat";
        case SolveOutcome::AboveMaximumRisk:
            return "risc superior al màxim risc asolible, es proporciona la rendibilitat mes alta que es pot asolir";
        case SolveOutcome::BelowMinimumRisk:
            return "risc inferior al minim risc asolible, es proporciona el risc mes baix que es pot asolir";
        case SolveOutcome::None: break;
    }
    // Reached for None and for a value without a case, so a new outcome shows no text until it
    // gets one above.
    return "";
}

void Problem::SetOutcome(SolveOutcome o) {
    // The code and its text are set together so that they always agree; change the outcome through
    // here.
    outcome = o;
    info = OutcomeText(o);
}

}  // namespace merivo
