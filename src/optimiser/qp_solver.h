#pragma once
// The project's own dense LP/QP solver.
//
//   minimise 1/2 x'Qx + c'x
//   subject to lo <= x <= hi and rlo <= A x <= rhi
//
// Cold solves run a primal-dual interior-point method (Mehrotra predictor-
// corrector) and then polish the answer on its active set, so weights come
// out exact. A solve that differs from the previous one only in the limits of
// the last row (a frontier, a bisection along the return row) follows the
// optimum parametrically from the previous active set instead.
//
// Duals: stationarity reads Qx + c = A'y + z. y(j) >= 0 when row j sits on its
// lower limit, <= 0 on its upper limit, 0 when inactive; z likewise for the
// column bounds.
#include <cstdint>
#include <memory>
#include <limits>
#include <string>
#include <vector>

namespace merivo::qp {

// The solver's one infinity: a bound or limit of this magnitude is no bound.
constexpr double kInf = 1e30;

// An answer is kept when no optimality condition is off by more than this
// (relative, see KktReport): a row limit closer than this to what the row
// reaches is, for the solver, that value.
constexpr double kAcceptTol = 1e-10;

struct QpProblem {
    int n = 0;  // columns
    int m = 0;  // rows
    std::vector<double> A;  // m x n, row-major
    std::vector<double> rlo, rhi;  // m row limits
    std::vector<double> lo, hi;  // n column bounds
    std::vector<double> Q;  // n x n row-major symmetric, or empty for an LP
    std::vector<double> c;  // n
};

enum class Status {
    Optimal,
    Infeasible,  // no point satisfies bounds and rows
    Unbounded,  // the objective falls without limit
    NotConverged,  // the method gave up (numerical trouble)
    InvalidInput,  // sizes, NaN, a non-convex objective
};

struct QpResult {
    Status status = Status::NotConverged;
    std::vector<double> x, y, z;
    double obj = 0;
    int iterations = 0;  // interior-point iterations, or parametric steps when warm
    bool warm = false;  // answered by the warm path
};

struct Options {
    bool warm_start = true;
    int max_iterations = 150;
    // The caller vouches that Q is bitwise the Q of its previous call with the
    // same WarmState, which spares comparing the whole matrix again.
    bool same_q_as_previous = false;
};

// What a sequence of solves keeps between calls. Opaque; one per sequence.
class WarmState {
public:
    WarmState();
    ~WarmState();
    WarmState(const WarmState&) = delete;
    WarmState& operator=(const WarmState&) = delete;
    void reset();
    struct Impl;
    std::unique_ptr<Impl> impl;
};

QpResult Solve(const QpProblem& problem, const Options& options = {}, WarmState* warm = nullptr);

// The whole efficient path of a problem whose last row is the return row (its
// limits are not read): the minimisers of the objective with that row pinned at
// each value t from its largest down to where its multiplier reaches zero (the
// minimum of the objective), as the turning points where the active set
// changes; between two of them x, y and z are affine in t. top: an optimal
// point of the linear programme that maximises the last row.
struct PathTurn {
    double t = 0;  // the last row's value
    std::vector<double> x;
    // Multipliers at t of the segment below and of the one above (they differ
    // where several changes meet at one target); equal at the ends.
    std::vector<double> y, z, y_above, z_above;
    // Each column's and row's state just below and just above t: 0 between its
    // limits, 1 on its lower, 2 on its upper; none below the minimum, and
    // above the maximum the state at the maximum itself when the walk started
    // there (what reaches its limit exactly at the top).
    std::vector<int8_t> col_below, row_below, col_above, row_above;
    // Q x, as the check of the turning point computed it: with those of its
    // neighbours it gives each segment's objective in closed form.
    std::vector<double> qx;
};
struct PathResult {
    bool ok = false;
    // false when the walk stopped early (stop_below): the first turn is then
    // the first one walked below that objective, not the minimum.
    bool complete = true;
    std::string why;  // why the path was declined
    std::vector<PathTurn> turns;  // ascending in t; the first is the minimum
    // Times the walk down laid the active rows' part of its factorisation
    // anew rather than updating it (at least once, at the start; 0 for a
    // path walked up from the minimum).
    int refactored = 0;
};
// stop_below: when finite, the walk down ends at the first turning point whose
// objective is below it; a walk that never gets there is the whole path.
PathResult TracePath(const QpProblem& problem, const std::vector<double>& top,
                     double stop_below = -std::numeric_limits<double>::infinity());

// Largest violation of the optimality conditions, each relative to the size of
// the terms it compares (0 = exact). Used by the solver itself to accept an
// answer and by the tests.
struct KktReport {
    double primal = 0;  // bounds and rows
    double dual_sign = 0;  // multipliers of the wrong sign
    double stationarity = 0;  // Qx + c - A'y - z
    double complementarity = 0;
    double worst() const;
};
KktReport CheckKkt(const QpProblem& p, const std::vector<double>& x, const std::vector<double>& y,
                   const std::vector<double>& z);

}  // namespace merivo::qp
