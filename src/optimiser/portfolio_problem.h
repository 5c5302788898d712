#pragma once
// The optimisation problem as the analysis object hands it over: the
// parameters, weight bounds, restriction rows and the statistics, and the
// solution a solve leaves. It knows nothing of databases or price series; the
// analysis object (Analysis) holds one.
//
// Funds and rows are indexed from 0 (fund 0 is the first selected); messages
// and lists shown to the user number them from 1. covariance is
// fund_count x fund_count, row-major, and stores the covariance multiplied by factor.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/records.h"
#include "optimiser/problem_types.h"
#include "optimiser/qp_solver.h"

namespace merivo {

struct Portfolio {
    double annual_return = 0;
    double annual_risk = 0;
    std::vector<double> weights;
};

// A turning point of the efficient path: where a fund reaches or leaves a
// bound or a restriction starts or stops binding. Between two of them the
// weights are affine in the return target.
struct PathTurn {
    double target = 0;  // per-period expected return
    double annual_return = 0, annual_risk = 0;  // annual percent
    std::vector<double> weights;
    // Multipliers of the variance problem (w'Cw): y for the rows as traced
    // (the user's rows, the budget row, the return row), z for the funds'
    // bounds; those of the segment below and of the one above, which differ
    // where several changes meet at one target.
    std::vector<double> y, z, y_above, z_above;
    // Per-period variance here, and the curvature d'Cd of the segment that
    // ends here (d: its change of weights), so that the segment's variance is
    // read in closed form (optimiser/path_segments.h).
    double variance = 0, curvature = 0;
    // What changes here going up in return ("BAC enters", "Financeres binds"):
    // several at one target are listed funds first, then restrictions, each in
    // the problem's order.
    std::vector<std::string> events;
};

struct FrontierPath {
    std::vector<PathTurn> turns;  // ascending in return; the first is the minimum variance
    std::string declined;  // why no path was traced, when one was tried
    // The best excess return per unit of risk over the whole path (optimal
    // point problems), in annual figures.
    bool has_tangency = false;
    Portfolio tangency;
    double tangency_ratio = 0;
    // false when the walk stopped below a fixed risk's segment: the first
    // turn is then not the minimum variance.
    bool complete = true;
    bool ok() const { return !turns.empty(); }
};

// How the last solve ended, as the outcome text (info) tells the user.
enum class SolveOutcome : int8_t {
    None,  // no solve yet, or it failed: no text
    Optimal,
    BelowMinimumReturn,  // a fixed return below the frontier: its minimum risk instead
    AboveMaximumReturn,  // above it: the maximum return instead
    AboveMaximumRisk,  // a fixed risk above the frontier: the maximum return instead
    BelowMinimumRisk,  // below it: the minimum risk instead
};

// The outcome text of o; empty for None.
const char* OutcomeText(SolveOutcome o);

// The function behind the LP and QP assembly: qp::Solve, or a fault injector
// in front of it in the tests.
using SolveFunction = qp::QpResult(const qp::QpProblem&, const qp::Options&, qp::WarmState*);

// What the solves of one problem keep between calls: the warm start, the
// problem as last laid out (so a frontier does not rebuild its arrays a
// thousand times) and counts. A copy starts cold with nothing kept but the
// switch.
struct SolverMemory {
    SolverMemory() = default;
    SolverMemory(const SolverMemory& o) : warm_start(o.warm_start) {}
    SolverMemory& operator=(const SolverMemory& o);
    SolverMemory(SolverMemory&& o) noexcept : SolverMemory(static_cast<const SolverMemory&>(o)) {}
    SolverMemory& operator=(SolverMemory&& o) noexcept { return *this = static_cast<const SolverMemory&>(o); }
    void Forget();  // a new problem: nothing learned is kept

    bool warm_start = true;  // off: every solve from scratch, and no path
    long calls = 0;
    long warm_answers = 0;  // calls answered by the warm path
    qp::WarmState warm;
    qp::QpProblem problem;
    // What problem.Q was built from, so an unchanged covariance is not laid
    // out (nor compared inside the solver) again.
    std::vector<double> q_from;
    double q_twice = 0;
};

// What the analysis estimates from the price series, the optimiser's input.
struct Statistics {
    std::vector<double> expected_returns;  // per period
    std::vector<double> covariance;  // row-major fund_count x fund_count, scaled by factor
    double factor = 1;
    size_t observation_count = 0;  // returns per fund behind both
    // The shrinkage intensity the estimator chose (0 for the sample covariance).
    double shrinkage = 0;
    // The covariance's condition number (largest over smallest eigenvalue;
    // infinite when the smallest is not positive): the solve runs all the same.
    double condition = 0;
};

// What the last solve left: its outcome, the portfolio or the frontier, the
// exact path and the error list.
struct Solution {
    std::string info;  // OutcomeText(outcome), as the report and the files read it
    SolveOutcome outcome = SolveOutcome::None;
    int error_count = -1;
    std::vector<std::string> errors;
    // What the result must say about its input (a doubtful covariance).
    std::vector<std::string> warnings;
    double annual_risk = 0;
    double annual_return = 0;
    std::vector<double> weights;
    std::vector<Portfolio> frontier_points;  // points 0 ... point_count
    // The exact efficient path, traced by the fixed-return, fixed-risk,
    // frontier and optimal-point problems; they read their points from it and
    // solve point by point only where it was declined. It stays after the
    // solve for whoever draws the frontier.
    FrontierPath path;
};

// A fund's minimum weight above its maximum (fractions): the reason, naming
// the fund and both bounds; nullopt when they do not cross.
std::optional<std::string> CrossedBoundsReason(const std::string& fund, double min, double max);

class PortfolioProblem;
// How many lines the error list holds (none before a solve).
size_t ErrorLines(const PortfolioProblem& p);

class PortfolioProblem {
public:
    PortfolioProblem() = default;
    PortfolioProblem(const PortfolioProblem&) = default;
    PortfolioProblem(PortfolioProblem&&) = default;
    PortfolioProblem& operator=(const PortfolioProblem&) = default;
    PortfolioProblem& operator=(PortfolioProblem&&) = default;

    // Members (see the analysis object for the rest).
    // As one value from the definition; the optimiser reads problem_type, lag,
    // fixed_value, point_count and rate of them.
    AnalysisParameters parameters;
    Solution solution;
    Statistics statistics;
    int fund_count = 0;
    int restriction_row_count = 0;
    std::vector<double> min_weights, max_weights;
    std::vector<LinearRestriction> restriction_rows;  // restriction_row_count rows, the budget row last while solving
    int user_restriction_count = 0;

    // The solver behind the LP and QP assembly; tests put a fault injector
    // in front of it.
    std::function<SolveFunction> solver = qp::Solve;
    mutable SolverMemory solver_memory;

    // Sets the outcome and its text.
    void SetOutcome(SolveOutcome o);

    // 0-based; both funds among the fund_count and covariance as large as fund_count x fund_count
    // (else a PreconditionError).
    double& cov(size_t i, size_t j) { return statistics.covariance[CovIndex(i, j)]; }
    double cov(size_t i, size_t j) const { return statistics.covariance[CovIndex(i, j)]; }

    // Error list: at most 99 lines and "Too many errors!".
    void add_error(const std::string& msg);

    // Constraint model.
    static bool IsVoidRestriction(const LinearRestriction& row);
    // The budget row over n funds: every weight once, summing to 1.
    static LinearRestriction BudgetRow(int n);

    // Accessors: 0-based (fund i, row i). Out of range a read gives 0, "", an
    // empty portfolio or a "void restriction" with fund_count zero coefficients,
    // and a write does nothing.
    double get_expected_return(size_t i) const;
    void set_expected_return(size_t i, double v);
    double get_covariance(size_t i, size_t j) const;  // stored / factor
    void set_covariance(size_t i, size_t j, double v);  // v * factor
    double get_weight(size_t i) const;
    void set_weight(size_t i, double v);
    double get_min_weight(size_t i) const;
    void set_min_weight(size_t i, double v);
    double get_max_weight(size_t i) const;
    void set_max_weight(size_t i, double v);
    LinearRestriction get_restriction_row(size_t i) const;
    void set_restriction_row(size_t i, const LinearRestriction& r);
    Portfolio get_frontier_point(int i) const;
    void set_frontier_point(int i, const Portfolio& c);
    std::string get_error(size_t i) const;  // line i (0-based), "" out of range

    // Solves and their helpers.
    void SolveLP(double& objective, std::vector<double>& weights, int32_t& mode, bool& ok);
    void SolveQP(double& objective, std::vector<double>& weights, int32_t& mode, bool& ok);
    static double PortfolioReturn(const std::vector<double>& returns, const std::vector<double>& weights);
    double PortfolioVariance(const std::vector<double>& weights) const;  // covariance, factor
    bool CheckRestrictions();
    void AddReturnRestriction();
    void SetReturnRestriction(double lower, double upper);
    void RemoveReturnRestriction();
    double AnnualReturn(double r) const;
    double AnnualRisk(double v) const;
    double ReturnToPeriod(double R) const;
    double RiskToVariance(double S) const;

    // Problem types.
    // stop_variance: when the path is traced, its walk down may stop at the
    // first turning point below that variance (path.complete false); vmin is
    // then that point, the lowest traced.
    void FindExtremes(Portfolio& vmin, Portfolio& emax, bool& ok,
                      double stop_variance = -std::numeric_limits<double>::infinity());
    bool MaxReturn();
    bool MinRisk();
    bool MinRiskFixedReturn();
    bool MaxReturnFixedRisk();
    bool EfficientFrontier();
    bool OptimalPoint();

    bool use_path = true;  // off: point by point, as another solver would do
    // The minimum-variance weights at a per-period return target, read from
    // the path (a target beyond either end takes that end).
    std::vector<double> PathWeights(double target) const;
    // The same point in annual figures (annual_return, annual_risk) with its weights.
    Portfolio PathPoint(double target) const;
    // The per-period return on the path whose variance is v, on the first
    // segment that reaches it, in closed form; false when no point has it.
    bool PathReturnAtVariance(double v, double& target) const;

    // Drops the solver's warm-start memory and the path (a new problem).
    void ResetSolverState();

    // The funds' names for the explanations shown to the user (element 0 is
    // fund 1); a fund without one is named by its number.
    std::vector<std::string> fund_names;
    // The name of fund i (0-based) in those explanations.
    std::string FundName(size_t i) const;

    // Why the rows and bounds admit no portfolio, one reason a line, in the
    // words of the other messages; empty when no reason can be named.
    std::string ExplainInfeasibility() const;
    // What the last CheckRestrictions told the user when the rows and bounds
    // admit no portfolio (its message, with the reasons); empty otherwise.
    std::string infeasibility;

protected:
    size_t CovIndex(size_t i, size_t j) const;
    // Lays rows 1 ... mrows, the bounds and the objective into the problem
    // the solver is given. Optimal with the weights written; the objective is
    // written whenever the solver ran (scaled back, sign restored, never NaN),
    // and an optimum without a finite objective or weights is NotConverged.
    // The LP's objective is expected_returns unless linear is given; the columns are
    // the funds within min_weights ... max_weights unless lo and hi give others (an LP only).
    qp::Status CallSolver(const std::vector<LinearRestriction>& rows, int mrows, bool quadratic, double& objective,
                          std::vector<double>& weights, int32_t mode, const std::vector<double>* linear = nullptr,
                          const std::vector<double>* lo = nullptr, const std::vector<double>* hi = nullptr) const;
    // Rows (numbers from 1) of a smallest group of the candidates that no
    // portfolio within the bounds and the budget row meets; empty when they
    // all hold together. Bounded in solves whatever the number of rows.
    std::vector<int> ClashingGroup(const std::vector<int>& candidates, int budget) const;
    // Row number (1-based) of the return row, 0 when there is none.
    int FindReturnRow() const;
    // The result's annual_return and annual_risk from a per-period return r and variance v.
    void TakeAnnual(double r, double v);
    void TakeExtreme(const Portfolio& c);
    // One LP (the maximum return) or QP (the minimum variance) over the rows
    // as they stand, taken as the result: the objective gives one figure, the
    // weights the other. failure is the error line when the solver fails.
    void SolveResult(bool quadratic, const char* failure);
    void StartFrontier(const Portfolio& vmin, const Portfolio& emax, double& step);
    // The path is this solver's own: another function behind the solves, or
    // the warm start turned off, means point by point.
    bool PathUsable() const;
    // Traces path from the maximum-return weights; false (path.declined says
    // why) when it cannot be followed.
    bool TracePath(const std::vector<double>& top, double stop_variance = -std::numeric_limits<double>::infinity());
    // The minimum-variance portfolio at a return target and its variance:
    // from the path, else solved with the return row pinned there.
    bool FrontierAt(double target, std::vector<double>& weights, double& variance);
    void FindTangency();
    bool SolveFrontierPoint(int i, double target);
};

}  // namespace merivo
