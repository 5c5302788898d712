// Active-set work of the dense LP/QP solver: the polish of an interior-point
// answer, and the parametric step that follows the optimum along the last
// row's limit from one solve of a sequence to the next.
#include <algorithm>
#include <cmath>

#include "optimiser/qp_internal.h"

namespace merivo::qp::detail {

namespace {

// Thresholds, each relative to the size of what it compares.
// Rank of the active rows over the free columns: rows are scaled to a largest
// coefficient of 1, so a pivot this small is a row the others already give.
constexpr double kRowRank = 1e-10;
// Pseudo-inverse cut of the working-set system: a few units of rounding above
// the machine epsilon of a system whose entries are about 1.
constexpr double kSystemRank = 1e-13;
// A bound, row limit or multiplier sign broken by less than this is rounding.
constexpr double kBroken = 1e-12;
// A new Cholesky pivot below this share of its diagonal means Q(free, free)
// turns singular (a duplicate fund): the column is frozen instead.
constexpr double kPivot = 1e-10;
// The Schur complement of the active rows: pivots below this share of the
// largest mean dependent rows over the free columns.
constexpr double kSchurPivot = 1e-12;
// Singular values below this share of the largest are a dependency among the
// active rows (looser than kRowRank: the SVD sees rows times free columns).
constexpr double kDependency = 1e-9;
// A direction whose equations are off by more than this (relative) comes
// from a W that its updates let drift.
constexpr double kDirection = 1e-9;
// A rate of change below this share of the step's largest is no change: the
// ratio test must not stop for rounding in a direction.
constexpr double kRate = 1e-13;
// The target counts as reached within this (relative) distance.
constexpr double kReached = 1e-13;
// A change that would leave its limit less than this (relative) behind when the
// segment runs on to the target falls at the target itself.
constexpr double kOvershoot = 1e-14;
// Floor for scales that may be zero, so a ratio never divides by zero.
constexpr double kTiny = 1e-300;

double BoundValue(const Model& md, int i, Bound b) { return b == Bound::Upper ? md.hi(i) : md.lo(i); }
double RowValue(const Model& md, int j, Bound b) { return b == Bound::Upper ? md.rhi(j) : md.rlo(j); }
bool IsFixed(const Model& md, int i) { return md.lo(i) == md.hi(i); }
bool IsEquality(const Model& md, int j) { return md.rlo(j) == md.rhi(j); }

struct Split {
    std::vector<int> F, B, R;  // free columns, columns on a bound, active rows
};

Split SplitOf(const WorkingSet& ws) {
    Split s;
    for (int i = 0; i < static_cast<int>(ws.col.size()); ++i) (ws.col[i] == Bound::None ? s.F : s.B).push_back(i);
    for (int j = 0; j < static_cast<int>(ws.row.size()); ++j)
        if (ws.row[j] != Bound::None) s.R.push_back(j);
    return s;
}

// Q x over the nonzero entries of x (Q symmetric: columns serve as rows).
VectorXd SparseQx(const Model& md, const VectorXd& x) {
    VectorXd qx = VectorXd::Zero(md.n);
    for (int k = 0; k < md.n; ++k)
        if (x(k) != 0) qx += md.Q.col(k) * x(k);
    return qx;
}

// Bound multipliers from stationarity once x and y are known.
void BoundDuals(const Model& md, const std::vector<int>& B, Point& pt) {
    pt.z.setZero();
    if (B.empty()) return;
    const VectorXd qx = SparseQx(md, pt.x);
    for (int i : B) pt.z(i) = qx(i) + md.c(i) - md.A.col(i).dot(pt.y);
}

// Solves the optimality conditions with the working set held as equations,
// as the smallest correction of the reference point (min-norm least squares,
// so singular curvature and dependent rows stay solvable).
Point SolveOnSet(const Model& md, const WorkingSet& ws, const Point& ref) {
    Split s = SplitOf(ws);
    // More active rows than free columns are dependent over them: solve on an
    // independent part (the others hold where it does, or the check after
    // the solve finds them broken), so the system stays as small as the
    // free columns whatever the number of rows.
    if (s.R.size() > s.F.size()) {
        const int k = static_cast<int>(s.F.size()), r = static_cast<int>(s.R.size());
        MatrixXd At(k, r);
        for (int q = 0; q < r; ++q)
            for (int a = 0; a < k; ++a) At(a, q) = md.A(s.R[q], s.F[a]);
        Eigen::ColPivHouseholderQR<MatrixXd> qr(At);
        qr.setThreshold(kRowRank);
        std::vector<char> keep(r, 0);
        for (int q = 0; q < qr.rank(); ++q) keep[qr.colsPermutation().indices()(q)] = 1;
        std::vector<int> kept;
        for (int q = 0; q < r; ++q)
            if (keep[q]) kept.push_back(s.R[q]);
        s.R = std::move(kept);
    }
    const int k = static_cast<int>(s.F.size()), r = static_cast<int>(s.R.size());
    Point pt;
    pt.x = ref.x;
    for (int i : s.B) pt.x(i) = BoundValue(md, i, ws.col[i]);
    pt.y = VectorXd::Zero(md.m);
    for (int j : s.R) pt.y(j) = ref.y(j);
    pt.z = VectorXd::Zero(md.n);

    if (k + r > 0) {
        const VectorXd grad = md.Q * pt.x + md.c - md.A.transpose() * pt.y;
        MatrixXd K = MatrixXd::Zero(k + r, k + r);
        VectorXd rhs(k + r);
        for (int a = 0; a < k; ++a) {
            for (int b = 0; b < k; ++b) K(a, b) = md.Q(s.F[a], s.F[b]);
            for (int q = 0; q < r; ++q) {
                K(a, k + q) = -md.A(s.R[q], s.F[a]);
                K(k + q, a) = md.A(s.R[q], s.F[a]);
            }
            rhs(a) = -grad(s.F[a]);
        }
        for (int q = 0; q < r; ++q) {
            const int j = s.R[q];
            rhs(k + q) = RowValue(md, j, ws.row[j]) - md.A.row(j).dot(pt.x);
        }
        Eigen::CompleteOrthogonalDecomposition<MatrixXd> cod;
        cod.setThreshold(kSystemRank);
        cod.compute(K);
        const VectorXd d = cod.solve(rhs);
        for (int a = 0; a < k; ++a) pt.x(s.F[a]) += d(a);
        for (int q = 0; q < r; ++q) pt.y(s.R[q]) += d(k + q);
    }
    BoundDuals(md, s.B, pt);
    return pt;
}

// Moves the working set towards the conditions the last answer broke.
bool Correct(const Model& md, const Point& pt, WorkingSet& ws) {
    const double S = std::max({1.0, MaxAbs(pt.y), MaxAbs(pt.z)});
    const double eps = kBroken;
    bool changed = false;
    for (int i = 0; i < md.n; ++i) {
        Bound& b = ws.col[i];
        if (b == Bound::None) {
            if (pt.x(i) < md.lo(i) - eps * std::max(1.0, std::fabs(md.lo(i)))) {
                b = Bound::Lower;
                changed = true;
            } else if (pt.x(i) > md.hi(i) + eps * std::max(1.0, std::fabs(md.hi(i)))) {
                b = Bound::Upper;
                changed = true;
            }
        } else if (!IsFixed(md, i)) {
            if ((b == Bound::Lower && pt.z(i) < -eps * S) || (b == Bound::Upper && pt.z(i) > eps * S)) {
                b = Bound::None;
                changed = true;
            }
        }
    }
    for (int j = 0; j < md.m; ++j) {
        Bound& b = ws.row[j];
        const double act = md.A.row(j).dot(pt.x);
        const double tol = eps * std::max(1.0, std::fabs(act));
        if (b == Bound::None) {
            if (act < md.rlo(j) - tol) {
                b = Bound::Lower;
                changed = true;
            } else if (act > md.rhi(j) + tol) {
                b = Bound::Upper;
                changed = true;
            }
        } else if (!IsEquality(md, j)) {
            if ((b == Bound::Lower && pt.y(j) < -eps * S) || (b == Bound::Upper && pt.y(j) > eps * S)) {
                b = Bound::None;
                changed = true;
            }
        }
    }
    return changed;
}

// Rank-one update L L' + x x' of a lower-triangular q x q block in place.
// The update is a sequence of rotations of the columns [L x]; rows w0 ...
// w0 + q - 1 of W (when given), which hold L^-1 B with wx the row that
// belonged to x's column, take the same rotations, so that they hold the new
// L^-1 B (the row of x's column drops out: its column becomes zero).
void RankOneUpdate(Eigen::Block<MatrixXd> L, VectorXd x, MatrixXd* W = nullptr, int w0 = 0,
                   Eigen::RowVectorXd wx = {}) {
    const int q = static_cast<int>(L.rows());
    for (int a = 0; a < q; ++a) {
        const double r = std::hypot(L(a, a), x(a));
        const double c = r / L(a, a), s = x(a) / L(a, a);
        if (W) {
            const double cs = L(a, a) / r, sn = x(a) / r;
            const Eigen::RowVectorXd wa = W->row(w0 + a);
            W->row(w0 + a) = cs * wa + sn * wx;
            wx = cs * wx - sn * wa;
        }
        L(a, a) = r;
        for (int i = a + 1; i < q; ++i) {
            L(i, a) = (L(i, a) + s * x(i)) / c;
            x(i) = c * x(i) - s * L(i, a);
        }
    }
}

// Drops position p from the factor of Q(free, free), and its row from W.
void FactorRemove(Factor& f, int p) {
    const int k = static_cast<int>(f.free.size());
    MatrixXd& L = f.L;
    const bool withW = f.w_valid && f.W.rows() == k;
    const Eigen::RowVectorXd wp = withW ? Eigen::RowVectorXd(f.W.row(p)) : Eigen::RowVectorXd();
    if (withW) {
        for (int i = p + 1; i < k; ++i) f.W.row(i - 1) = f.W.row(i);
        f.W.conservativeResize(k - 1, Eigen::NoChange);
    } else {
        f.w_valid = false;
    }
    if (p < k - 1) {
        VectorXd x = L.col(p).segment(p + 1, k - p - 1);
        const int q = k - p - 1;
        // Rows below p move up one place; their trailing block absorbs column p.
        for (int i = p + 1; i < k; ++i) L.row(i - 1).head(p) = L.row(i).head(p);
        MatrixXd T = L.block(p + 1, p + 1, q, q);
        Eigen::Block<MatrixXd> Tb = T.block(0, 0, q, q);
        RankOneUpdate(Tb, x, withW ? &f.W : nullptr, p, wp);
        L.block(p, p, q, q) = T.triangularView<Eigen::Lower>();
    }
    L.row(k - 1).head(k).setZero();
    L.col(k - 1).head(k).setZero();
    f.free.erase(f.free.begin() + p);
}

// Appends column i to the factor; false when Q(free, free) would turn singular.
bool FactorAppend(const Model& md, Factor& f, int i) {
    const int k = static_cast<int>(f.free.size());
    VectorXd l(k);
    for (int a = 0; a < k; ++a) l(a) = md.Q(f.free[a], i);
    if (k) f.L.topLeftCorner(k, k).triangularView<Eigen::Lower>().solveInPlace(l);
    const double d2 = md.Q(i, i) - l.squaredNorm();
    if (!(d2 > kPivot * std::max(md.Q(i, i), kTiny))) return false;
    f.L.row(k).head(k) = l.transpose();
    const double d = std::sqrt(d2);
    f.L(k, k) = d;
    f.free.push_back(i);
    // The new row of L^-1 A': (a_i' - l' W) / d.
    if (f.w_valid && f.W.rows() == k) {
        const int r = static_cast<int>(f.rows.size());
        f.W.conservativeResize(k + 1, Eigen::NoChange);
        for (int q = 0; q < r; ++q)
            f.W(k, q) = (md.A(f.rows[static_cast<size_t>(q)], i) - (k ? l.dot(f.W.col(q).head(k)) : 0.0)) / d;
    } else {
        f.w_valid = false;
    }
    return true;
}

// At a vertex held by more constraints than it needs (the return row pinned
// at the highest return the bounds allow, where the budget row already fixes
// the one free weight) the multipliers are not unique, and the least-squares
// ones of SolveOnSet may have the wrong sign. A small linear programme finds
// ones of the right sign, smallest in sum, when there are any.
bool SignedMultipliers(const Model& md, const WorkingSet& ws, Point& pt) {
    const Split s = SplitOf(ws);
    // The programme's columns: a signed part of an active row's multiplier
    // (an equation's has both signs).
    std::vector<std::pair<int, double>> parts;
    for (int j : s.R) {
        if (ws.row[j] != Bound::Upper) parts.push_back({j, 1.0});
        if (ws.row[j] == Bound::Upper || IsEquality(md, j)) parts.push_back({j, -1.0});
    }
    QpProblem lp;
    lp.n = static_cast<int>(parts.size());
    if (lp.n == 0) return false;
    lp.lo.assign(static_cast<size_t>(lp.n), 0.0);
    lp.hi.assign(static_cast<size_t>(lp.n), kInf);
    lp.c.assign(static_cast<size_t>(lp.n), 1.0);
    const VectorXd g = SparseQx(md, pt.x) + md.c;
    // Column i's multiplier is g(i) - A(:, i)'y: zero on a free column, of its
    // bound's sign on a bound one, anything on a fixed one.
    for (int i = 0; i < md.n; ++i) {
        if (ws.col[i] != Bound::None && IsFixed(md, i)) continue;
        for (const auto& [j, sign] : parts) lp.A.push_back(sign * md.A(j, i));
        const Bound b = ws.col[i];
        lp.rlo.push_back(b == Bound::Upper ? g(i) : -kInf);
        lp.rhi.push_back(b == Bound::Lower ? g(i) : kInf);
        if (b == Bound::None || b == Bound::Frozen) lp.rlo.back() = lp.rhi.back() = g(i);
        ++lp.m;
    }
    Options plain;
    plain.warm_start = false;
    const QpResult r = Solve(lp, plain);
    if (r.status != Status::Optimal) return false;
    pt.y.setZero();
    for (size_t q = 0; q < parts.size(); ++q) pt.y(parts[q].first) += parts[q].second * r.x[q];
    BoundDuals(md, s.B, pt);
    return true;
}

}  // namespace

bool Polish(const Model& md, WorkingSet& ws, Point& pt, double tol, int rounds) {
    const WorkingSet first = ws;
    for (int round = 0; round < rounds; ++round) {
        Point cand = SolveOnSet(md, ws, pt);
        if (Kkt(md, cand).worst() <= tol) {
            pt = std::move(cand);
            return true;
        }
        if (!Correct(md, cand, ws)) break;
    }
    // The first working set's point may be right with other multipliers, and
    // so may the reference point itself, where the set's solve loses a tiny
    // weight (rows that the free columns all but repeat).
    if (md.lp) return false;
    for (const bool own : {false, true}) {
        WorkingSet w = first;
        Point cand = own ? pt : SolveOnSet(md, w, pt);
        if (own) cand.x = cand.x.cwiseMax(md.lo).cwiseMin(md.hi);
        if (!SignedMultipliers(md, w, cand) || Kkt(md, cand).worst() > tol) continue;
        ws = std::move(w);
        pt = std::move(cand);
        return true;
    }
    return false;
}

bool BuildFactor(const Model& md, WorkingSet& ws, Factor& f) {
    f.valid = false;
    f.w_valid = false;
    f.free.clear();
    if (md.lp) return false;
    f.L = MatrixXd::Zero(md.n, md.n);
    for (int i = 0; i < md.n; ++i)
        if (ws.col[i] == Bound::None && !FactorAppend(md, f, i)) ws.col[i] = Bound::Frozen;
    f.valid = true;
    return true;
}

bool Parametric(const Model& md, WorkingSet& ws, Point& pt, Factor& f, double target, int max_steps, int& steps,
                double tol, Walk* walk) {
    const int n = md.n, m = md.m, last = m - 1;
    steps = 0;
    auto fail = [&](const char* why) {
        if (walk) walk->why = why;
        return false;
    };
    if (!f.valid || m == 0) return fail("no factor of the covariance on the free funds");
    double t = md.A.row(last).dot(pt.x);
    const VectorXd rowmax = md.A.cwiseAbs().rowwise().maxCoeff();

    std::vector<int> R, B;
    MatrixXd& W = f.W;
    VectorXd dlam, dx, dz;
    Eigen::LDLT<MatrixXd> sf;
    // L^-1 A(rows, free)' for the rows R, from what the factor kept where it
    // can: a row that starts to bind costs one triangular solve, one that
    // stops none; fresh: everything laid anew.
    auto lay = [&](bool fresh) {
        const int k = static_cast<int>(f.free.size()), r = static_cast<int>(R.size());
        const bool kept = !fresh && f.w_valid && W.rows() == k && W.cols() == static_cast<int>(f.rows.size());
        if (kept && f.rows == R) return;
        MatrixXd Wn(k, r);
        std::vector<int> solve;
        for (int q = 0; q < r; ++q) {
            const auto it = kept ? std::find(f.rows.begin(), f.rows.end(), R[q]) : f.rows.end();
            if (it != f.rows.end()) {
                Wn.col(q) = W.col(static_cast<int>(it - f.rows.begin()));
            } else {
                for (int a = 0; a < k; ++a) Wn(a, q) = md.A(R[q], f.free[a]);
                solve.push_back(q);
            }
        }
        for (int q : solve) f.L.topLeftCorner(k, k).triangularView<Eigen::Lower>().solveInPlace(Wn.col(q));
        if (!kept) ++f.refactored;
        W = std::move(Wn);
        f.rows = R;
        f.w_valid = true;
    };
    // false when the active rows are dependent over the free columns.
    auto setup = [&](bool fresh = false) -> bool {
        const int k = static_cast<int>(f.free.size());
        R.clear();
        for (int j = 0; j < m; ++j)
            if (ws.row[j] != Bound::None) R.push_back(j);
        const int r = static_cast<int>(R.size());
        if (r > k) return false;
        lay(fresh);
        const MatrixXd S = W.transpose() * W;
        sf.compute(S);
        if (sf.info() != Eigen::Success) return false;
        const VectorXd D = sf.vectorD().cwiseAbs();
        if (r && !(D.minCoeff() > kSchurPivot * D.maxCoeff())) return false;
        return true;
    };

    // The constraint just added made the active set dependent: its gradient
    // is a combination of the others. Shift multiplier weight onto it along
    // that combination (stationarity holds throughout) until another
    // inequality's multiplier reaches zero, and let that one go.
    // keep_kind, keep: a constraint (0 a column, 1 a row) that may not be the
    // one let go, as the one just added: letting it go at once would bring it
    // back at the same point, round and round.
    auto exchange = [&](int kind, int idx, Bound side, int keep_kind = -1, int keep = -1) -> bool {
        const int k = static_cast<int>(f.free.size());
        std::vector<int> Rn;
        for (int j = 0; j < m; ++j)
            if (ws.row[j] != Bound::None) Rn.push_back(j);
        const int r = static_cast<int>(Rn.size());
        if (r == 0) return false;
        MatrixXd AT(k, r);
        for (int q = 0; q < r; ++q)
            for (int a = 0; a < k; ++a) AT(a, q) = md.A(Rn[q], f.free[a]);
        MatrixXd N;  // basis of the combinations of active rows that vanish on the free columns
        if (k == 0) {
            N = MatrixXd::Identity(r, r);
        } else {
            Eigen::JacobiSVD<MatrixXd> svd(AT, Eigen::ComputeFullV);
            const VectorXd sv = svd.singularValues();
            const double smax = sv.size() ? sv(0) : 0.0;
            int rank = 0;
            for (int q = 0; q < sv.size(); ++q)
                if (sv(q) > kDependency * std::max(smax, kTiny)) ++rank;
            if (rank == r) return false;
            N = svd.matrixV().rightCols(r - rank);
        }
        // kind -1: any dependency among the active constraints (a vertex held
        // by more than it needs), shifted whichever way lets one go first.
        VectorXd phi = VectorXd::Zero(r);  // the new constraint's share of a combination
        if (kind < 0)
            phi = N.col(0);
        else
            for (int q = 0; q < r; ++q) phi(q) = kind == 1 ? (Rn[q] == idx ? 1.0 : 0.0) : md.A(Rn[q], idx);
        const VectorXd alpha = N * (N.transpose() * phi);
        // The combination sum(alpha_j a_j) - sum(beta_i e_i) over the bound columns is zero.
        VectorXd dyv = VectorXd::Zero(m), dzv = VectorXd::Zero(n);
        for (int q = 0; q < r; ++q) dyv(Rn[q]) = alpha(q);
        for (int i = 0; i < n; ++i)
            if (ws.col[i] != Bound::None) dzv(i) = -md.A.col(i).dot(dyv);
        const double own = kind < 0 ? 1.0 : kind == 1 ? dyv(idx) : dzv(idx);
        const double scale = std::max(MaxAbs(dyv), MaxAbs(dzv));
        if (!(std::fabs(own) > kDependency * scale)) return false;
        double sign = (side == Bound::Lower) == (own > 0) ? 1.0 : -1.0;
        const double eps = kBroken * scale;
        double tau = INF;
        int drop_kind = -1, drop = -1;
        auto search = [&] {
            for (int j : Rn) {
                if ((kind == 1 && j == idx) || (keep_kind == 1 && j == keep) || j == last || IsEquality(md, j))
                    continue;
                const double d = sign * dyv(j);
                if (ws.row[j] == Bound::Lower && d < -eps && std::max(pt.y(j), 0.0) / -d < tau) {
                    tau = std::max(pt.y(j), 0.0) / -d;
                    drop_kind = 1, drop = j;
                } else if (ws.row[j] == Bound::Upper && d > eps && std::max(-pt.y(j), 0.0) / d < tau) {
                    tau = std::max(-pt.y(j), 0.0) / d;
                    drop_kind = 1, drop = j;
                }
            }
            for (int i = 0; i < n; ++i) {
                if (ws.col[i] == Bound::None || ws.col[i] == Bound::Frozen || (kind == 0 && i == idx) ||
                    (keep_kind == 0 && i == keep) || IsFixed(md, i))
                    continue;
                const double d = sign * dzv(i);
                if (ws.col[i] == Bound::Lower && d < -eps && std::max(pt.z(i), 0.0) / -d < tau) {
                    tau = std::max(pt.z(i), 0.0) / -d;
                    drop_kind = 0, drop = i;
                } else if (ws.col[i] == Bound::Upper && d > eps && std::max(-pt.z(i), 0.0) / d < tau) {
                    tau = std::max(-pt.z(i), 0.0) / d;
                    drop_kind = 0, drop = i;
                }
            }
        };
        search();
        if (kind < 0) {  // the other way round, if it lets one go sooner
            const double tau1 = tau;
            const int k1 = drop_kind, d1 = drop;
            sign = -sign;
            tau = INF;
            drop = -1;
            search();
            if (d1 >= 0 && (drop < 0 || tau1 <= tau)) {
                sign = -sign;
                tau = tau1;
                drop_kind = k1;
                drop = d1;
            }
        }
        if (drop < 0) return false;
        pt.y += sign * tau * dyv;
        pt.z += sign * tau * dzv;
        if (drop_kind == 1) {
            pt.y(drop) = 0;
            ws.row[drop] = Bound::None;
        } else {
            pt.z(drop) = 0;
            ws.col[drop] = Bound::None;
            if (!FactorAppend(md, f, drop)) {
                f.valid = false;
                return false;
            }
        }
        return true;
    };

    // Where the target is (all but) reached, the point in hand is the answer
    // if it meets the conditions.
    auto accept_here = [&]() { return Kkt(md, pt).worst() <= tol; };
    int added_kind = -1, added = -1, zero_run = 0;
    while (true) {
        if (!setup()) {
            const double gap = target - t;
            bool ok = false;
            // A constraint just added: its own dependency; else the last row
            // itself depends on the others: moving it up (down) follows the
            // largest (smallest) multiplier it can have. At a vertex held by
            // more constraints than it needs (the walk down from the top),
            // once per spare one.
            const bool down = walk && walk->to_release;
            const int tries = down ? m + n : 1;
            for (int spare = 0; spare < tries && !ok && (added >= 0 || gap != 0); ++spare) {
                bool moved = added >= 0 ? exchange(added_kind, added, added_kind == 1 ? ws.row[added] : ws.col[added])
                                        : exchange(1, last, gap > 0 ? Bound::Lower : Bound::Upper);
                // What is left depends without the row or bound just named.
                if (!moved && down) moved = exchange(-1, -1, Bound::Lower, added_kind, added);
                if (!moved) break;
                ok = setup();
            }
            if (!ok) {
                const bool at_end = !(walk && walk->to_release) &&
                                    std::fabs(gap) <= kReached * std::max(1.0, std::fabs(target)) && accept_here();
                if (at_end && walk) walk->end = t;
                return at_end || fail("a degenerate vertex: the active restrictions depend on each other");
            }
            if (walk && walk->turn) walk->turn(t, pt, ws);
        }
        added_kind = added = -1;
        if (walk && walk->stop && steps > 0 && walk->stop(pt)) {
            walk->end = t;
            walk->stopped = true;
            return true;
        }
        const int k = static_cast<int>(f.free.size()), r = static_cast<int>(R.size());
        const double rem_signed = target - t;
        if (rem_signed == 0) break;
        if (++steps > max_steps) return fail("too many turning points");
        const double dir = rem_signed > 0 ? 1.0 : -1.0, rem = std::fabs(rem_signed);

        // d/dt of the solution: Q dx = A_R' dlam, A_R dx = e_last.
        VectorXd e = VectorXd::Zero(r);
        for (int q = 0; q < r; ++q)
            if (R[q] == last) e(q) = 1;
        VectorXd dxf, qdx;
        // false when the direction misses its equations by more than rounding.
        auto direction = [&]() {
            dlam = sf.solve(e);
            dxf = W * dlam;
            f.L.topLeftCorner(k, k).triangularView<Eigen::Lower>().transpose().solveInPlace(dxf);
            qdx = VectorXd::Zero(n);
            for (int a = 0; a < k; ++a) qdx += md.Q.col(f.free[a]) * dxf(a);
            double off = 0, size = 1;
            for (int a = 0; a < k; ++a) {
                double aty = 0, big = std::fabs(qdx(f.free[a]));
                for (int q = 0; q < r; ++q) {
                    aty += md.A(R[q], f.free[a]) * dlam(q);
                    big += std::fabs(md.A(R[q], f.free[a]) * dlam(q));
                }
                off = std::max(off, std::fabs(qdx(f.free[a]) - aty) / std::max(big, kTiny));
            }
            for (int q = 0; q < r; ++q) {
                double act = 0;
                for (int a = 0; a < k; ++a) act += md.A(R[q], f.free[a]) * dxf(a);
                size = std::max(size, rowmax(R[q]) * MaxAbs(dxf));
                off = std::max(off, std::fabs(act - e(q)) / size);
            }
            return off <= kDirection;
        };
        // The kept W drifts with its updates: where the direction shows it,
        // it is laid anew, and that direction is the answer.
        if (!direction()) {
            if (!setup(true)) return fail("the active restrictions depend on each other once laid anew");
            direction();
        }
        dx = VectorXd::Zero(n);
        for (int a = 0; a < k; ++a) dx(f.free[a]) = dxf(a);
        VectorXd dy = VectorXd::Zero(m);
        for (int q = 0; q < r; ++q) dy(R[q]) = dlam(q);

        // Ratio test: the first bound or row met, or multiplier that turns.
        const double xrate_tol = kRate * std::max(kTiny, MaxAbs(dxf));
        double best = INF;
        int kind = -1, which = -1;
        Bound to = Bound::None;
        // Overshoot: how far past its limit (relative) a change would be left
        // if the segment ran on to the target without taking it.
        double overshoot = 0;
        const double mscale = std::max({MaxAbs(pt.y), MaxAbs(pt.z), MaxAbs(md.c), kTiny});
        auto consider = [&](double delta, int kd, int w, Bound b, double rel_rate) {
            delta = std::max(delta, 0.0);
            if (delta < rem) overshoot = std::max(overshoot, (rem - delta) * rel_rate);
            if (delta < best) {
                best = delta;
                kind = kd;
                which = w;
                to = b;
            }
        };
        for (int a = 0; a < k; ++a) {
            const int i = f.free[a];
            const double rate = dir * dxf(a);
            if (rate > xrate_tol && std::isfinite(md.hi(i)))
                consider((md.hi(i) - pt.x(i)) / rate, 0, a, Bound::Upper, rate / std::max(1.0, std::fabs(md.hi(i))));
            if (rate < -xrate_tol && std::isfinite(md.lo(i)))
                consider((pt.x(i) - md.lo(i)) / -rate, 0, a, Bound::Lower, -rate / std::max(1.0, std::fabs(md.lo(i))));
        }
        const VectorXd drow = md.A * dx, acts = md.A * pt.x;
        const double dxmax = std::max(kTiny, MaxAbs(dx));
        for (int j = 0; j < m; ++j) {
            if (ws.row[j] != Bound::None) continue;
            const double rate = dir * drow(j), act = acts(j);
            const double rtol = kRate * rowmax(j) * dxmax;
            if (rate > rtol && std::isfinite(md.rhi(j)))
                consider((md.rhi(j) - act) / rate, 1, j, Bound::Upper, rate / std::max(1.0, std::fabs(md.rhi(j))));
            if (rate < -rtol && std::isfinite(md.rlo(j)))
                consider((act - md.rlo(j)) / -rate, 1, j, Bound::Lower, -rate / std::max(1.0, std::fabs(md.rlo(j))));
        }
        // Bound multipliers move as Q dx - A' dy on the bound columns.
        dz = VectorXd::Zero(n);
        double dzmax = 0;
        for (int i = 0; i < n; ++i) {
            if (ws.col[i] == Bound::None) continue;
            dz(i) = qdx(i) - md.A.col(i).dot(dy);
            dzmax = std::max(dzmax, std::fabs(dz(i)));
        }
        const double dytol = kRate * std::max({kTiny, dzmax, MaxAbs(dlam)});
        for (int i = 0; i < n; ++i) {
            if (ws.col[i] == Bound::None || IsFixed(md, i)) continue;
            const double rate = dir * dz(i);
            if (ws.col[i] == Bound::Frozen && std::fabs(rate) > dytol)
                consider(0, 2, i, Bound::None, std::fabs(rate) / mscale);
            if (ws.col[i] == Bound::Lower && rate < -dytol)
                consider(std::max(pt.z(i), 0.0) / -rate, 2, i, Bound::None, -rate / mscale);
            if (ws.col[i] == Bound::Upper && rate > dytol)
                consider(std::max(-pt.z(i), 0.0) / rate, 2, i, Bound::None, rate / mscale);
        }
        // Walking down to the minimum variance: the last row lets go where its
        // multiplier reaches zero.
        if (walk && walk->to_release && dir * dy(last) < -dytol)
            consider(std::max(pt.y(last), 0.0) / -(dir * dy(last)), 4, last, Bound::None, -dir * dy(last) / mscale);
        for (int j = 0; j < m; ++j) {
            if (ws.row[j] == Bound::None || j == last || IsEquality(md, j)) continue;
            const double rate = dir * dy(j);
            if (ws.row[j] == Bound::Lower && rate < -dytol)
                consider(std::max(pt.y(j), 0.0) / -rate, 3, j, Bound::None, -rate / mscale);
            if (ws.row[j] == Bound::Upper && rate > dytol)
                consider(std::max(-pt.y(j), 0.0) / rate, 3, j, Bound::None, rate / mscale);
        }

        // A change that falls at the target itself (up to rounding) is not taken:
        // the answer at the target is the end of this segment.
        if (walk && walk->to_release && (kind < 0 || best >= rem))
            return fail("the return row never lets go before the far end");
        if (best >= rem || overshoot <= kOvershoot) {
            t = target;
            break;
        }
        // Changes at one point, one after another, are ties; more of them
        // than there are constraints to change is a cycle among them.
        zero_run = best == 0 ? zero_run + 1 : 0;
        if (zero_run > 2 * (n + m) + 10) return fail("a degenerate vertex: the walk turns round at one point");
        const double step = dir * best;
        pt.x += step * dx;
        pt.y += step * dy;
        pt.z += step * dz;
        t += step;
        if (walk && walk->arrive) walk->arrive(t, pt);
        switch (kind) {
            case 0: {
                const int i = f.free[which];
                pt.x(i) = BoundValue(md, i, to);
                ws.col[i] = to;
                pt.z(i) = 0;
                FactorRemove(f, which);
                added_kind = 0, added = i;
                break;
            }
            case 1:
                ws.row[which] = to;
                pt.y(which) = 0;
                added_kind = 1, added = which;
                break;
            case 2: {
                const bool was_frozen = ws.col[which] == Bound::Frozen;
                ws.col[which] = Bound::None;
                pt.z(which) = 0;
                if (!FactorAppend(md, f, which)) {
                    if (was_frozen) {
                        f.valid = false;
                        return fail("a face too ill-conditioned: a frozen fund cannot be freed");
                    }
                    ws.col[which] = Bound::Frozen;  // stays on its bound, multiplier zero
                }
                break;
            }
            case 3:
                ws.row[which] = Bound::None;
                pt.y(which) = 0;
                break;
            case 4:
                target = t;  // the minimum-variance portfolio: the answer is here
                pt.y(last) = 0;
                break;
            default: return fail("no step to take");
        }
        if (kind == 4) break;
        if (walk && walk->turn) walk->turn(t, pt, ws);
    }
    if (walk) walk->end = target;

    // The exact answer on the final working set, the last row at the target.
    const int k = static_cast<int>(f.free.size()), r = static_cast<int>(R.size());
    B.clear();
    for (int i = 0; i < n; ++i)
        if (ws.col[i] != Bound::None) {
            B.push_back(i);
            if (ws.col[i] != Bound::Frozen) pt.x(i) = BoundValue(md, i, ws.col[i]);
        }
    VectorXd xb = pt.x;
    for (int i : f.free) xb(i) = 0;
    const VectorXd qxb = SparseQx(md, xb);
    VectorXd h(k);
    for (int a = 0; a < k; ++a) h(a) = md.c(f.free[a]) + qxb(f.free[a]);
    VectorXd bt(r);
    for (int q = 0; q < r; ++q) {
        const int j = R[q];
        bt(q) = (j == last ? target : RowValue(md, j, ws.row[j])) - md.A.row(j).dot(xb);
    }
    // Q(F,F) x - A' lam = r1, A x = r2 through the factors, refined against
    // the system itself: near the ends of a frontier S is poorly conditioned.
    const auto Lk = f.L.topLeftCorner(k, k).triangularView<Eigen::Lower>();
    auto solve = [&](const VectorXd& r1, const VectorXd& r2, VectorXd& x, VectorXd& l) {
        VectorXd u = r1;
        Lk.solveInPlace(u);
        l = sf.solve(r2 - W.transpose() * u);
        x = u + W * l;
        Lk.transpose().solveInPlace(x);
    };
    MatrixXd HFF(k, k), ARF(r, k);
    for (int a = 0; a < k; ++a) {
        for (int b = 0; b < k; ++b) HFF(a, b) = md.Q(f.free[a], f.free[b]);
        for (int q = 0; q < r; ++q) ARF(q, a) = md.A(R[q], f.free[a]);
    }
    VectorXd xf, lam;
    solve(-h, bt, xf, lam);
    for (int pass = 0; pass < 2; ++pass) {
        VectorXd dxr, dlr;
        solve(-h - (HFF * xf - ARF.transpose() * lam), bt - ARF * xf, dxr, dlr);
        xf += dxr;
        lam += dlr;
    }
    for (int a = 0; a < k; ++a) pt.x(f.free[a]) = xf(a);
    pt.y.setZero();
    for (int q = 0; q < r; ++q) pt.y(R[q]) = lam(q);
    BoundDuals(md, B, pt);
    if (walk) {
        // The last row as the walk left it (the model holds where it started).
        VectorXd rlo = md.rlo, rhi = md.rhi;
        rlo(last) = rhi(last) = target;
        if (Kkt(md.A, rlo, rhi, md.lo, md.hi, &md.Q, md.qmax, md.c, pt.x, pt.y, pt.z).worst() <= tol) return true;
    } else if (Kkt(md, pt).worst() <= tol) {
        return true;
    }
    return fail("the answer at the end of the path breaks the optimality conditions");
}

}  // namespace merivo::qp::detail
