#pragma once
// Internals of the dense LP/QP solver shared by its source files.
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <Eigen/Dense>

#include "optimiser/qp_solver.h"

namespace merivo::qp::detail {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Inside the model a missing bound is IEEE infinity, not kInf, so that
// std::isfinite tells it and the ratio tests start from it; BuildModel maps
// every |value| >= kInf to it.
constexpr double INF = std::numeric_limits<double>::infinity();

// Largest magnitude; 0 for an empty vector (Eigen refuses the empty case).
template <class T>
double MaxAbs(const T& v) {
    return v.size() ? v.cwiseAbs().maxCoeff() : 0.0;
}

// The problem as the methods see it: rows scaled to a largest coefficient of
// 1 and the objective to a largest entry of 1, infinite bounds as +-INF.
struct Model {
    int n = 0, m = 0;
    MatrixXd A;  // m x n
    VectorXd rlo, rhi;
    VectorXd lo, hi;
    MatrixXd Q;  // n x n; all zero for an LP
    double qmax = 0;  // largest |Q| entry
    VectorXd c;
    bool lp = true;
    VectorXd row_scale;  // scaled row = row_scale(j) * original row
    double obj_scale = 1;  // scaled objective = obj_scale * original
};

// A fixed column or an equality row counts as Lower. Frozen (warm path only):
// a column held where it is because freeing it would make Q(free, free)
// singular, as for an exact duplicate of a free fund; its multiplier must stay
// zero, and it is freed again as soon as that would change.
enum class Bound : int8_t { None, Lower, Upper, Frozen };

struct Point {
    VectorXd x, y, z;
};

struct WorkingSet {
    std::vector<Bound> col, row;
};

// Presolve and scaling. Returns InvalidInput or Infeasible when the data say
// so at once, Optimal otherwise (meaning: go on).
Status BuildModel(const QpProblem& p, Model& out);
// Recomputes one row's scale and scaled limits (the same rules as BuildModel).
void ScaleRow(const QpProblem& p, int j, Model& out);

// Optimality conditions on model data, relative measures (see qp_solver.h).
// qmax: the largest |Q| entry (0 without Q). qx: when given, receives Q x.
KktReport Kkt(const MatrixXd& A, const VectorXd& rlo, const VectorXd& rhi, const VectorXd& lo, const VectorXd& hi,
              const MatrixXd* Q, double qmax, const VectorXd& c, const VectorXd& x, const VectorXd& y,
              const VectorXd& z, VectorXd* qx = nullptr);
inline KktReport Kkt(const Model& md, const Point& p) {
    return Kkt(md.A, md.rlo, md.rhi, md.lo, md.hi, md.lp ? nullptr : &md.Q, md.lp ? 0.0 : md.qmax, md.c, p.x, p.y, p.z);
}

// Interior point. converged = the residuals met their tolerances.
struct IpmOutcome {
    bool converged = false;
    bool diverged = false;  // multipliers ran away: a sign of infeasibility
    int iterations = 0;
    Point pt;
    WorkingSet guess;  // active set read off the final iterate
};
IpmOutcome InteriorPoint(const Model& md, int max_iterations);

// Decides feasibility by a phase-1 LP: true when some point meets every row
// within tolerance.
bool Feasible(const Model& md, int max_iterations);

// Re-solves on the working set starting from the reference point, corrects
// the set a few times when the answer breaks a condition, and keeps the
// answer only if every condition holds (tolerance tol on Kkt().worst()).
bool Polish(const Model& md, WorkingSet& ws, Point& pt, double tol, int rounds = 6);

// Warm path: what a sequence keeps between solves.
struct Factor {
    bool valid = false;
    std::vector<int> free;  // free columns, in factor order
    MatrixXd L;  // Cholesky factor of Q(free, free), top-left k x k used
    // L^-1 A(rows, free)', k x rows: updated with L as columns come and go,
    // so that a turning point costs no new triangular solve; laid anew when
    // its accuracy check fails (see Parametric).
    bool w_valid = false;
    std::vector<int> rows;
    MatrixXd W;
    int refactored = 0;  // times W was laid anew
};

// What a walk that traces the path wants besides the answer at its end.
struct Walk {
    // Stop where the last row's multiplier reaches zero (walking down from the
    // maximum return: the minimum-variance portfolio) instead of at the target.
    bool to_release = false;
    // Called on arriving at a turning point, before the change (the
    // multipliers of the segment walked), and after every change of the
    // working set, with the point there.
    std::function<void(double t, const Point&)> arrive;
    std::function<void(double t, const Point&, const WorkingSet&)> turn;
    // Asked at every turning point after its changes: true ends the walk
    // there (stopped), with the point as the walk reached it.
    std::function<bool(const Point&)> stop;
    bool stopped = false;
    const char* why = nullptr;  // set when the walk fails
    double end = 0;  // where it stopped (scaled last-row value)
};

// Follows the optimum from pt (optimal with the last row pinned to its current
// value) to the last row pinned at target (scaled). Fails rather than guess.
bool Parametric(const Model& md, WorkingSet& ws, Point& pt, Factor& f, double target, int max_steps, int& steps,
                double tol, Walk* walk = nullptr);
bool BuildFactor(const Model& md, WorkingSet& ws, Factor& f);

}  // namespace merivo::qp::detail
