// Presolve, scaling and the optimality check of the dense LP/QP solver.
#include <algorithm>
#include <cmath>

#include "optimiser/qp_internal.h"

namespace merivo::qp {

double KktReport::worst() const {
    return std::max(std::max(primal, dual_sign), std::max(stationarity, complementarity));
}

namespace detail {

namespace {

// Limits closer than this (relative) are one value: a range that narrow has no
// interior an interior-point method could use.
constexpr double kSameValue = 1e-14;
// Absolute slack (in scaled row units, plus the limit's size) within which a
// row's reachable range still meets its limits.
constexpr double kReachTol = 1e-9;

double ToModelBound(double v) {
    if (v <= -kInf) return -INF;
    if (v >= kInf) return INF;
    return v;
}

bool AllFinite(const std::vector<double>& v) {
    for (double d : v)
        if (!std::isfinite(d) || std::fabs(d) >= kInf) return false;
    return true;
}

bool NoNan(const std::vector<double>& v) {
    for (double d : v)
        if (std::isnan(d)) return false;
    return true;
}

void Snap(double& lo, double& hi) {
    if (std::isfinite(lo) && std::isfinite(hi) && hi > lo &&
        hi - lo <= kSameValue * std::max({1.0, std::fabs(lo), std::fabs(hi)})) {
        const double mid = 0.5 * (lo + hi);
        lo = hi = mid;
    }
}

}  // namespace

void ScaleRow(const QpProblem& p, int j, Model& md) {
    double big = 0;
    for (int i = 0; i < p.n; ++i) big = std::max(big, std::fabs(p.A[static_cast<size_t>(j) * p.n + i]));
    const double s = big > 0 ? 1.0 / big : 1.0;
    md.row_scale(j) = s;
    for (int i = 0; i < p.n; ++i) md.A(j, i) = s * p.A[static_cast<size_t>(j) * p.n + i];
    double lo = ToModelBound(p.rlo[j]), hi = ToModelBound(p.rhi[j]);
    lo *= s;
    hi *= s;
    Snap(lo, hi);
    md.rlo(j) = lo;
    md.rhi(j) = hi;
}

Status BuildModel(const QpProblem& p, Model& md) {
    const int n = p.n, m = p.m;
    if (n <= 0 || m < 0) return Status::InvalidInput;
    const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
    if (p.A.size() != nn * mm || p.rlo.size() != mm || p.rhi.size() != mm || p.lo.size() != nn || p.hi.size() != nn ||
        p.c.size() != nn || (!p.Q.empty() && p.Q.size() != nn * nn))
        return Status::InvalidInput;
    if (!AllFinite(p.A) || !AllFinite(p.c) || !AllFinite(p.Q) || !NoNan(p.lo) || !NoNan(p.hi) || !NoNan(p.rlo) ||
        !NoNan(p.rhi))
        return Status::InvalidInput;

    md.n = n;
    md.m = m;
    md.lo.resize(n);
    md.hi.resize(n);
    for (int i = 0; i < n; ++i) {
        md.lo(i) = ToModelBound(p.lo[i]);
        md.hi(i) = ToModelBound(p.hi[i]);
        // A lower bound of +infinity or an upper bound of -infinity admits no value.
        if (md.lo(i) == INF || md.hi(i) == -INF || md.lo(i) > md.hi(i)) return Status::Infeasible;
        Snap(md.lo(i), md.hi(i));
    }

    md.A.resize(m, n);
    md.rlo.resize(m);
    md.rhi.resize(m);
    md.row_scale.resize(m);
    for (int j = 0; j < m; ++j) {
        ScaleRow(p, j, md);
        if (md.rlo(j) == INF || md.rhi(j) == -INF || md.rlo(j) > md.rhi(j)) return Status::Infeasible;
    }

    // Each row's reachable range over the bounds must meet its limits; this
    // catches an all-zero row with limits that exclude 0 and a budget the
    // bounds cannot reach.
    for (int j = 0; j < m; ++j) {
        double amin = 0, amax = 0, size = 0;
        for (int i = 0; i < n; ++i) {
            const double a = md.A(j, i);
            if (a == 0) continue;
            const double u = a * md.lo(i), v = a * md.hi(i);
            amin += std::min(u, v);
            amax += std::max(u, v);
            if (std::isfinite(md.lo(i))) size = std::max(size, std::fabs(u));
            if (std::isfinite(md.hi(i))) size = std::max(size, std::fabs(v));
        }
        if (std::isnan(amin)) amin = -INF;  // -INF + INF cannot occur with min/max, but stay safe
        if (std::isnan(amax)) amax = INF;
        const double lim = std::max(std::isfinite(md.rlo(j)) ? std::fabs(md.rlo(j)) : 0.0,
                                    std::isfinite(md.rhi(j)) ? std::fabs(md.rhi(j)) : 0.0);
        const double tol = kReachTol * std::max({1.0, lim, size});
        if (amax < md.rlo(j) - tol || amin > md.rhi(j) + tol) return Status::Infeasible;
    }

    md.c = Eigen::Map<const VectorXd>(p.c.data(), n);
    if (p.Q.empty()) {
        md.Q = MatrixXd::Zero(n, n);
    } else {
        md.Q =
            Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(p.Q.data(), n, n);
        md.Q = 0.5 * (md.Q + md.Q.transpose()).eval();
    }
    const double qmax = MaxAbs(md.Q);
    md.lp = qmax == 0;
    const double big = std::max(qmax, MaxAbs(md.c));
    md.obj_scale = big > 0 ? 1.0 / big : 1.0;
    md.Q *= md.obj_scale;
    md.c *= md.obj_scale;
    md.qmax = qmax * md.obj_scale;
    if (!md.lp) {
        // Convex only: a Q with a direction of negative curvature (a variance
        // to maximise) has KKT points that are not minima. The pivots of a
        // singular covariance come out slightly negative from rounding alone.
        // A Cholesky factor (blocked, several times cheaper than the pivoted
        // LDLT) settles the usual positive definite case at once; only a Q it
        // cannot factor needs the pivots.
        Eigen::LLT<MatrixXd> llt(md.Q);
        if (llt.info() != Eigen::Success) {
            Eigen::LDLT<MatrixXd> ldlt(md.Q);
            const VectorXd d = ldlt.vectorD();
            if (d.minCoeff() < -1e-6 * std::max(1.0, MaxAbs(d))) return Status::InvalidInput;
        }
    }
    return Status::Optimal;
}

KktReport Kkt(const MatrixXd& A, const VectorXd& rlo, const VectorXd& rhi, const VectorXd& lo, const VectorXd& hi,
              const MatrixXd* Q, double qmax, const VectorXd& c, const VectorXd& x, const VectorXd& y,
              const VectorXd& z, VectorXd* qx_out) {
    KktReport r;
    const int n = static_cast<int>(x.size()), m = static_cast<int>(A.rows());
    if (!x.allFinite() || !y.allFinite() || !z.allFinite()) {
        r.primal = r.dual_sign = r.stationarity = r.complementarity = INF;
        return r;
    }
    const double xmax = std::max(1.0, MaxAbs(x));

    // Stationarity, relative to the largest term in any component. Q is
    // symmetric, so its column k serves as row k; zero weights add nothing.
    VectorXd qx = VectorXd::Zero(n), aty = VectorXd::Zero(n);
    VectorXd size = c.cwiseAbs() + z.cwiseAbs();
    if (Q)
        for (int k = 0; k < n; ++k)
            if (x(k) != 0) {
                qx += Q->col(k) * x(k);
                size += Q->col(k).cwiseAbs() * std::fabs(x(k));
            }
    // A is stored by columns: column i gives component i of A'y at once.
    if (m > 0 && MaxAbs(y) > 0) {
        const VectorXd ya = y.cwiseAbs();
        for (int i = 0; i < n; ++i) {
            aty(i) = A.col(i).dot(y);
            size(i) += A.col(i).cwiseAbs().dot(ya);
        }
    }
    const VectorXd res = qx + c - aty - z;
    if (qx_out) *qx_out = qx;
    // Multipliers are measured against the objective's own data too: with a
    // zero objective every feasible point is optimal and the tiny multipliers
    // an interior point leaves must not count as large.
    double data = MaxAbs(c);
    if (Q) data += qmax * xmax;
    double S = n ? size.maxCoeff() : 0.0;
    S = std::max(S, data > 0 ? data : 1.0);
    r.stationarity = n ? MaxAbs(res) / S : 0.0;

    auto rel_slack = [](double slack, double scale) { return slack / scale; };
    for (int i = 0; i < n; ++i) {
        const double sl = std::max(1.0, std::isfinite(lo(i)) ? std::fabs(lo(i)) : 0.0);
        const double su = std::max(1.0, std::isfinite(hi(i)) ? std::fabs(hi(i)) : 0.0);
        if (x(i) < lo(i)) r.primal = std::max(r.primal, rel_slack(lo(i) - x(i), sl));
        if (x(i) > hi(i)) r.primal = std::max(r.primal, rel_slack(x(i) - hi(i), su));
        const double zi = z(i) / S;
        if (zi > 0) {
            r.dual_sign = std::max(r.dual_sign, std::isfinite(lo(i)) ? 0.0 : zi);
            if (std::isfinite(lo(i)))
                r.complementarity = std::max(r.complementarity, zi * std::fabs(x(i) - lo(i)) / sl);
        } else if (zi < 0) {
            r.dual_sign = std::max(r.dual_sign, std::isfinite(hi(i)) ? 0.0 : -zi);
            if (std::isfinite(hi(i)))
                r.complementarity = std::max(r.complementarity, -zi * std::fabs(hi(i) - x(i)) / su);
        }
    }
    const VectorXd acts = m > 0 ? VectorXd(A * x) : VectorXd();
    const VectorXd amaxs = m > 0 && n > 0 ? VectorXd(A.cwiseAbs().rowwise().maxCoeff()) : VectorXd::Zero(m);
    for (int j = 0; j < m; ++j) {
        const double amax = amaxs(j);
        const double act = acts(j);
        const double lim =
            std::max(std::isfinite(rlo(j)) ? std::fabs(rlo(j)) : 0.0, std::isfinite(rhi(j)) ? std::fabs(rhi(j)) : 0.0);
        const double sc = std::max({amax * xmax, lim, amax > 0 ? 0.0 : 1.0});
        if (act < rlo(j)) r.primal = std::max(r.primal, rel_slack(rlo(j) - act, sc));
        if (act > rhi(j)) r.primal = std::max(r.primal, rel_slack(act - rhi(j), sc));
        const double yj = y(j) * std::max(amax, amax > 0 ? 0.0 : 1.0) / S;
        if (yj > 0) {
            r.dual_sign = std::max(r.dual_sign, std::isfinite(rlo(j)) ? 0.0 : yj);
            if (std::isfinite(rlo(j)))
                r.complementarity = std::max(r.complementarity, yj * std::fabs(act - rlo(j)) / sc);
        } else if (yj < 0) {
            r.dual_sign = std::max(r.dual_sign, std::isfinite(rhi(j)) ? 0.0 : -yj);
            if (std::isfinite(rhi(j)))
                r.complementarity = std::max(r.complementarity, -yj * std::fabs(rhi(j) - act) / sc);
        }
    }
    return r;
}

}  // namespace detail

KktReport CheckKkt(const QpProblem& p, const std::vector<double>& x, const std::vector<double>& y,
                   const std::vector<double>& z) {
    using namespace detail;
    const int n = p.n, m = p.m;
    using RowMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    MatrixXd A = Eigen::Map<const RowMat>(p.A.data(), m, n);
    VectorXd rlo(m), rhi(m), lo(n), hi(n);
    for (int j = 0; j < m; ++j) {
        rlo(j) = ToModelBound(p.rlo[j]);
        rhi(j) = ToModelBound(p.rhi[j]);
    }
    for (int i = 0; i < n; ++i) {
        lo(i) = ToModelBound(p.lo[i]);
        hi(i) = ToModelBound(p.hi[i]);
    }
    MatrixXd Q;
    if (!p.Q.empty()) Q = Eigen::Map<const RowMat>(p.Q.data(), n, n);
    VectorXd c = Eigen::Map<const VectorXd>(p.c.data(), n);
    return Kkt(A, rlo, rhi, lo, hi, p.Q.empty() ? nullptr : &Q, MaxAbs(Q), c, Eigen::Map<const VectorXd>(x.data(), n),
               Eigen::Map<const VectorXd>(y.data(), m), Eigen::Map<const VectorXd>(z.data(), n));
}

}  // namespace merivo::qp
