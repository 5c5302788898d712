// The constraint model's accessors, the error list, the LP/QP assembly for the
// solver call and the conversions between per-period and annual figures.
#include "optimiser/portfolio_problem.h"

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
// Trading days in a year, divided by the lag to count return periods: a lag of 5 gives 260 / 5 =
// 52 a year.
constexpr double kTradingDays = 260.0;

// Index i (0-based) among the first n of a list of size elements.
bool InIndex(size_t i, int n, size_t size) { return n > 0 && i < static_cast<size_t>(n) && i < size; }
}  // namespace

// ---------------------------------------------------------------- error list

void PortfolioProblem::add_error(const std::string& msg) {
    // The count starts at -1, so the first message brings it to 0 here and to 1 below; the resize
    // then also drops lines left from a longer earlier list.
    if (solution.error_count < 1) solution.error_count = 0;
    if (solution.error_count >= 100) return;
    ++solution.error_count;
    solution.errors.resize(static_cast<size_t>(solution.error_count));
    solution.errors.back() = solution.error_count == 100 ? "Too many errors!" : msg;
}

size_t ErrorLines(const PortfolioProblem& p) {
    return p.solution.error_count > 0 ? static_cast<size_t>(p.solution.error_count) : 0;
}

std::string PortfolioProblem::get_error(size_t i) const {
    if (!InIndex(i, solution.error_count, solution.errors.size())) return "";
    return solution.errors[i];
}

std::string PortfolioProblem::FundName(size_t i) const {
    if (i < fund_names.size()) return fund_names[i];
    return "fons " + std::to_string(i + 1);
}

// ---------------------------------------------------------------- constraint model

bool PortfolioProblem::IsVoidRestriction(const LinearRestriction& row) {
    // A row of zeros comes to 0 for every portfolio, so it is void only if its limits admit 0: 0
    // to 0.3 is void, while 0.1 to 0.3 cannot be met and is not.
    for (double c : row.coef)
        if (c != 0.0) return false;
    return row.min <= 0.0 && 0.0 <= row.max;
}

LinearRestriction PortfolioProblem::BudgetRow(int n) {
    LinearRestriction row;
    row.name = kBudgetRowName;
    row.min = row.max = 1.0;
    row.coef.assign(static_cast<size_t>(n > 0 ? n : 0), 1.0);
    row.role = RowRole::Budget;
    return row;
}

double PortfolioProblem::get_expected_return(size_t i) const {
    return InIndex(i, fund_count, statistics.expected_returns.size()) ? statistics.expected_returns[i] : 0.0;
}
void PortfolioProblem::set_expected_return(size_t i, double v) {
    if (InIndex(i, fund_count, statistics.expected_returns.size())) statistics.expected_returns[i] = v;
}

// Row-major with fund_count as the stride: over 4 funds, cov(1, 2) is element 1 * 4 + 2 = 6.
size_t PortfolioProblem::CovIndex(size_t i, size_t j) const {
    const size_t n = static_cast<size_t>(fund_count > 0 ? fund_count : 0);
    MERIVO_REQUIRE(i < n && j < n && statistics.covariance.size() >= n * n,
                   "two funds among fund_count and a fund_count x fund_count covariance", "cov(", i, ", ", j, ") over ",
                   fund_count, " funds and ", statistics.covariance.size(), " covariances");
    return i * n + j;
}

double PortfolioProblem::get_covariance(size_t i, size_t j) const {
    const size_t need = static_cast<size_t>(fund_count) * static_cast<size_t>(fund_count > 0 ? fund_count : 0);
    if (!InIndex(i, fund_count, need) || !InIndex(j, fund_count, need) || statistics.covariance.size() < need)
        return 0.0;
    return cov(i, j) / statistics.factor;
}
void PortfolioProblem::set_covariance(size_t i, size_t j, double v) {
    const size_t need = static_cast<size_t>(fund_count) * static_cast<size_t>(fund_count > 0 ? fund_count : 0);
    if (!InIndex(i, fund_count, need) || !InIndex(j, fund_count, need) || statistics.covariance.size() < need) return;
    // Writes element (i, j) alone, so a symmetric matrix needs a second call with the indices
    // swapped: CallSolver reads just the upper triangle, but PortfolioVariance reads both halves.
    cov(i, j) = v * statistics.factor;
}

double PortfolioProblem::get_weight(size_t i) const {
    return InIndex(i, fund_count, solution.weights.size()) ? solution.weights[i] : 0.0;
}
void PortfolioProblem::set_weight(size_t i, double v) {
    if (InIndex(i, fund_count, solution.weights.size())) solution.weights[i] = v;
}
double PortfolioProblem::get_min_weight(size_t i) const {
    return InIndex(i, fund_count, min_weights.size()) ? min_weights[i] : 0.0;
}
void PortfolioProblem::set_min_weight(size_t i, double v) {
    if (InIndex(i, fund_count, min_weights.size())) min_weights[i] = v;
}
double PortfolioProblem::get_max_weight(size_t i) const {
    return InIndex(i, fund_count, max_weights.size()) ? max_weights[i] : 0.0;
}
void PortfolioProblem::set_max_weight(size_t i, double v) {
    if (InIndex(i, fund_count, max_weights.size())) max_weights[i] = v;
}

LinearRestriction PortfolioProblem::get_restriction_row(size_t i) const {
    if (InIndex(i, restriction_row_count, restriction_rows.size())) return restriction_rows[i];
    LinearRestriction v;
    v.name = "void restriction";
    v.min = v.max = 0;
    v.coef.assign(static_cast<size_t>(fund_count > 0 ? fund_count : 0), 0.0);
    return v;
}
void PortfolioProblem::set_restriction_row(size_t i, const LinearRestriction& r) {
    if (InIndex(i, restriction_row_count, restriction_rows.size())) restriction_rows[i] = r;
}

Portfolio PortfolioProblem::get_frontier_point(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= solution.frontier_points.size()) return Portfolio{};
    return solution.frontier_points[static_cast<size_t>(i)];
}
void PortfolioProblem::set_frontier_point(int i, const Portfolio& c) {
    if (i >= 0 && static_cast<size_t>(i) < solution.frontier_points.size())
        solution.frontier_points[static_cast<size_t>(i)] = c;
}

// ---------------------------------------------------------------- solves

qp::Status PortfolioProblem::CallSolver(const std::vector<LinearRestriction>& rows, int mrows, bool quadratic,
                                        double& objective, std::vector<double>& weights, int32_t mode,
                                        const std::vector<double>* linear, const std::vector<double>* lo,
                                        const std::vector<double>* hi) const {
    if (!lo || !hi) {
        lo = &min_weights;
        hi = &max_weights;
    }
    // The columns follow the bounds: fund_count for the funds' own, the length of lo for others. A
    // quadratic solve needs one column per fund, because the covariance is indexed with n as its
    // stride.
    const int n = lo == &min_weights ? fund_count : static_cast<int>(lo->size());
    const int m = mrows;
    if (n < 1 || m < 0 || static_cast<size_t>(m) > rows.size() || lo->size() < static_cast<size_t>(n) ||
        hi->size() < static_cast<size_t>(n) || (quadratic && n != fund_count))
        return qp::Status::InvalidInput;
    const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);

    // The buffers live in the mutable solver memory, so this const method still changes state, and
    // two threads must not solve on the same object at once.
    SolverMemory& mem = solver_memory;
    qp::QpProblem& p = mem.problem;
    p.n = n;
    p.m = m;
    p.A.resize(nn * mm);
    p.rlo.resize(mm);
    p.rhi.resize(mm);
    for (size_t j = 0; j < mm; ++j) {
        const LinearRestriction& r = rows[j];
        const size_t have = r.coef.size() < nn ? r.coef.size() : nn;
        double* a = &p.A[j * nn];
        // + 0.0: a coefficient or limit of -0 is laid out as 0.
        for (size_t i = 0; i < nn; ++i) a[i] = i < have ? r.coef[i] + 0.0 : 0.0;
        p.rlo[j] = r.min + 0.0;
        // The upper limit as the lower one plus the row's range rather than
        // max itself, which keeps the weights of saved documents to the last
        // bit; a row open below keeps its upper limit.
        const double range = r.max - r.min;
        // The open-below test comes first: with min at minus infinity the range is infinite as
        // well, and the second test would turn a finite max into no limit at all.
        p.rhi[j] = r.min <= -qp::kInf ? r.max : range >= qp::kInf ? qp::kInf : r.min + range;
    }
    p.lo.assign(lo->begin(), lo->begin() + n);
    p.hi.assign(hi->begin(), hi->begin() + n);

    // Objective: 1/2 w'(2 covariance)w, or the expected returns (negated to maximise).
    bool same_q = false;
    if (quadratic) {
        if (statistics.covariance.size() < nn * nn) return qp::Status::InvalidInput;
        const double twice = mode == 1 ? -2.0 : 2.0;
        const size_t qsize = nn * nn;
        // Q is reused only if the covariance is the same to the last bit and the sign has not
        // changed. An all-zero covariance leaves Q empty, so it is laid out again on each call.
        same_q = !p.Q.empty() && mem.q_twice == twice && mem.q_from.size() == qsize &&
                 std::memcmp(statistics.covariance.data(), mem.q_from.data(), qsize * sizeof(double)) == 0;
        if (!same_q) {
            // From the upper triangle, as the covariance is read everywhere;
            // an all-zero covariance leaves a linear programme.
            p.Q.assign(qsize, 0.0);
            bool any = false;
            for (size_t i = 0; i < nn; ++i)
                for (size_t j = i; j < nn; ++j) {
                    const double v = twice * statistics.covariance[i * nn + j];
                    // Skipping zeros also keeps -0 out: under mode 1 a covariance of 0 gives -2 *
                    // 0 = -0, and Q keeps its +0.
                    if (v == 0) continue;
                    p.Q[i * nn + j] = p.Q[j * nn + i] = v;
                    any = true;
                }
            if (!any) p.Q.clear();
            mem.q_from.assign(statistics.covariance.begin(), statistics.covariance.begin() + static_cast<long>(qsize));
            mem.q_twice = twice;
        }
        p.c.assign(nn, 0.0);
    } else {
        const std::vector<double>& c = linear ? *linear : statistics.expected_returns;
        if (c.size() < nn) return qp::Status::InvalidInput;
        p.Q.clear();
        // Q's source goes with it, so a quadratic solve after this LP rebuilds Q and does not
        // announce it as unchanged.
        mem.q_from.clear();
        p.c.resize(nn);
        // For returns 0.01 and 0.03 under mode 1 the costs are -0.01 and -0.03; holding only the
        // second fund gives -0.03, and the sign change after the solve restores 0.03.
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
        // Running out of memory is passed on to the caller, not reported as a solve that did not
        // converge; weights and objective are still untouched here.
        throw;
    } catch (...) {
        r = qp::QpResult{};  // a solver that raises counts as failed
        r.status = qp::Status::NotConverged;
    }
    if (r.warm && r.status == qp::Status::Optimal) ++mem.warm_answers;

    objective = r.status == qp::Status::Optimal ? r.obj : 0.0;
    // The covariance went in multiplied by factor; an LP's returns carry no such scale.
    if (quadratic) objective /= statistics.factor;
    if (mode == 1) objective = -objective;
    if (r.status != qp::Status::Optimal) return r.status;
    // An optimum with no usable objective or weights is no solution either.
    if (!std::isfinite(objective)) {
        objective = 0;  // never NaN
        return qp::Status::NotConverged;
    }
    // Every weight is checked before the first is written, so a failed call leaves the caller's
    // weights as they were.
    if (r.x.size() < nn) return qp::Status::NotConverged;
    for (size_t i = 0; i < nn; ++i)
        if (!std::isfinite(r.x[i])) return qp::Status::NotConverged;
    if (weights.size() < nn) weights.resize(nn, 0.0);
    for (size_t i = 0; i < nn; ++i) weights[i] = r.x[i];
    return qp::Status::Optimal;
}

// A mode of 1 maximises, other values minimise. With ok false, weights is as it came in but
// objective may have become 0, so test ok first.
void PortfolioProblem::SolveLP(double& objective, std::vector<double>& weights, int32_t& mode, bool& ok) {
    ok = CallSolver(restriction_rows, restriction_row_count, false, objective, weights, mode) == qp::Status::Optimal;
}

void PortfolioProblem::SolveQP(double& objective, std::vector<double>& weights, int32_t& mode, bool& ok) {
    ok = CallSolver(restriction_rows, restriction_row_count, true, objective, weights, mode) == qp::Status::Optimal;
}

double PortfolioProblem::PortfolioReturn(const std::vector<double>& returns, const std::vector<double>& weights) {
    double s = 0;
    const size_t n = weights.size() < returns.size() ? weights.size() : returns.size();
    for (size_t i = 0; i < n; ++i) s += returns[i] * weights[i];
    return s;
}

// Weights may cover just the first funds, with rows still fund_count apart. More weights than
// funds, or too small a covariance, give 0, so 0 does not by itself mean no risk.
double PortfolioProblem::PortfolioVariance(const std::vector<double>& weights) const {
    const size_t n = weights.size();
    if (n == 0) return 0;
    const size_t stride = static_cast<size_t>(fund_count > 0 ? fund_count : 0);
    if (n > stride || statistics.covariance.size() < stride * stride) return 0;
    // Funds at weight 0 add exact zeros; a frontier point holds few funds.
    thread_local std::vector<size_t> held;
    // Kept per thread so its storage is reused between calls. Weights 0.6, 0 and 0.4 hold funds 0
    // and 2, which takes 4 covariance terms instead of 9.
    held.clear();
    for (size_t i = 0; i < n; ++i)
        if (weights[i] != 0.0) held.push_back(i);
    double s = 0;
    for (size_t i : held) {
        const double* row = &statistics.covariance[i * stride];
        double t = 0;
        for (size_t j : held) t += weights[j] * row[j];
        s += weights[i] * t;
    }
    return s / statistics.factor;
}

// Tests whether the rows and bounds admit a portfolio by solving an LP in which every return is 1.
// It overwrites the expected returns and leaves them at 0, so they must be filled in afterwards.
bool PortfolioProblem::CheckRestrictions() {
    infeasibility.clear();
    for (auto& r : statistics.expected_returns) r = 1.0;
    // CallSolver refuses fewer returns than funds, and that refusal would be reported below as
    // restrictions that cannot be met.
    if (statistics.expected_returns.size() < static_cast<size_t>(fund_count > 0 ? fund_count : 0))
        statistics.expected_returns.resize(static_cast<size_t>(fund_count), 1.0);
    std::vector<double> scratch(static_cast<size_t>(fund_count > 0 ? fund_count : 0), 0.0);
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
    for (auto& r : statistics.expected_returns) r = 0.0;
    return ok;
}

// ---------------------------------------------------------------- the return row

int PortfolioProblem::FindReturnRow() const {
    const int m = restriction_row_count < static_cast<int>(restriction_rows.size())
                      ? restriction_row_count
                      : static_cast<int>(restriction_rows.size());
    for (int j = 0; j < m; ++j)
        if (restriction_rows[static_cast<size_t>(j)].role == RowRole::Return) return j + 1;
    return 0;
}

// fixed_value is annual percent and the row works per period: with a lag of 5, 5.2 becomes 5.2 /
// (52 * 100) = 0.001. Minimum and maximum both take it, which makes the row an equality.
void PortfolioProblem::AddReturnRestriction() {
    const double target = ReturnToPeriod(parameters.fixed_value);
    // A row already there gets new limits only. Its coefficients stay those copied when it was
    // added, so after a change of expected returns it has to be removed first.
    if (int j = FindReturnRow()) {
        restriction_rows[static_cast<size_t>(j - 1)].min = target;
        restriction_rows[static_cast<size_t>(j - 1)].max = target;
        return;
    }
    LinearRestriction row;
    row.name = kReturnRowName;
    row.role = RowRole::Return;
    row.min = row.max = target;
    row.coef.assign(static_cast<size_t>(fund_count > 0 ? fund_count : 0), 0.0);
    for (size_t i = 0; i < row.coef.size() && i < statistics.expected_returns.size(); ++i)
        row.coef[i] = statistics.expected_returns[i];
    // Rows past the count are dropped first, so the new row lands right after the counted ones and
    // FindReturnRow and the solver both see it.
    if (restriction_rows.size() > static_cast<size_t>(restriction_row_count > 0 ? restriction_row_count : 0))
        restriction_rows.resize(static_cast<size_t>(restriction_row_count));
    if (restriction_rows.size() >= 32767) throw Overflow();  // no room in the 16-bit row count
    restriction_rows.push_back(std::move(row));
    restriction_row_count = static_cast<int>(restriction_rows.size());
}

void PortfolioProblem::SetReturnRestriction(double lower, double upper) {
    if (int j = FindReturnRow()) {
        restriction_rows[static_cast<size_t>(j - 1)].min = lower;
        restriction_rows[static_cast<size_t>(j - 1)].max = upper;
    }
}

void PortfolioProblem::RemoveReturnRestriction() {
    const int j = FindReturnRow();
    if (!j) return;
    // Later rows move down by one, so row numbers taken earlier no longer hold. The count must
    // fall too, or CallSolver could refuse the rows.
    restriction_rows.erase(restriction_rows.begin() + (j - 1));
    restriction_row_count = static_cast<int>(restriction_row_count - 1);
}

// ---------------------------------------------------------------- conversions

namespace {
double PeriodsPerYear(double lag) {
    // Dividing a double by 0 gives infinity without an error, which would spread into the annual
    // figures; a negative lag passes and gives a negative count.
    if (lag == 0) throw DivisionByZero();
    return kTradingDays / lag;
}
}  // namespace

double PortfolioProblem::AnnualReturn(double r) const { return PeriodsPerYear(parameters.lag) * r * 100.0; }

// Variance grows with the number of periods, so risk grows with its square root: v = 0.0004 at a
// lag of 5 gives 0.02 * 7.211 * 100 = 14.42 percent.
double PortfolioProblem::AnnualRisk(double v) const {
    const double p = PeriodsPerYear(parameters.lag);
    if (p < 0) throw InvalidCall();  // the square root of a negative number of periods
    // A variance from a covariance matrix is never negative; a tiny negative
    // figure is rounding and means no risk.
    if (v < 0) v = 0;
    return std::sqrt(v) * std::sqrt(p) * 100.0;
}

double PortfolioProblem::ReturnToPeriod(double R) const { return R / (PeriodsPerYear(parameters.lag) * 100.0); }

// Inverse of AnnualRisk, with 10000 as the square of the percent factor: 14.42 at a lag of 5 gives
// 207.9 / 520000, about 0.0004. Squaring drops the sign of S.
double PortfolioProblem::RiskToVariance(double S) const { return (S * S) / (PeriodsPerYear(parameters.lag) * 10000.0); }

// The path goes with the solver memory, since both describe the rows and statistics they were made
// from; the rest of the solution stays.
void PortfolioProblem::ResetSolverState() {
    solver_memory.Forget();
    solution.path = FrontierPath{};
}

// ---------------------------------------------------------------- solver memory and outcome

SolverMemory& SolverMemory::operator=(const SolverMemory& o) {
    if (this != &o) {
        warm_start = o.warm_start;
        calls = warm_answers = 0;
        Forget();
    }
    return *this;
}

// Cleared together because the reuse test in CallSolver relies on Q, its source and the warm state
// matching. The counts and the switch stay, and the other arrays are refilled by each call.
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
    return "";
}

// Outcome and text change together here; setting outcome directly would leave info telling the
// user the previous result.
void PortfolioProblem::SetOutcome(SolveOutcome o) {
    solution.outcome = o;
    solution.info = OutcomeText(o);
}

}  // namespace merivo
