// The whole efficient path: from the maximum of the return row down to the
// minimum variance, one parametric walk that records every turning point.
// Starting at the top costs one linear programme instead of the cold
// quadratic one; a top the walk cannot start from falls back to walking up
// from the cold minimum.
#include <algorithm>
#include <cmath>

#include "core/precondition.h"
#include "optimiser/qp_internal.h"

namespace merivo::qp {

using namespace detail;

namespace {

// Two turning points closer than this (scaled return row, whose largest
// coefficient is 1) are one: several events at one target.
constexpr double kTie = 1e-12;
// A column within this (relative) distance of a bound starts on it.
constexpr double kOnBound = 1e-9;
// Residuals and singular values below this (relative) are rounding.
constexpr double kRank = 1e-10;

bool IsEqualityRow(const Model& md, int j) { return md.rlo(j) == md.rhi(j); }

struct Snapshot {
    double t;
    Point pt;  // after the changes at t
    WorkingSet ws;
    Point arrival;  // the multipliers arriving at t, before them (empty at the start)
    VectorXd qx;  // Q x, once the turn is checked
};

int8_t ColState(const Model& md, const Point& pt, const WorkingSet& ws, int i) {
    switch (ws.col[i]) {
        case Bound::None: return 0;
        case Bound::Lower: return 1;
        case Bound::Upper: return 2;
        case Bound::Frozen: return std::fabs(pt.x(i) - md.lo(i)) <= std::fabs(pt.x(i) - md.hi(i)) ? 1 : 2;
    }
    return 0;
}

void States(const Model& md, const Snapshot& s, std::vector<int8_t>& col, std::vector<int8_t>& row) {
    col.resize(md.n);
    row.resize(md.m);
    for (int i = 0; i < md.n; ++i) col[i] = ColState(md, s.pt, s.ws, i);
    for (int j = 0; j < md.m; ++j) row[j] = s.ws.row[j] == Bound::None ? 0 : s.ws.row[j] == Bound::Upper ? 2 : 1;
}

// Keeps a snapshot, dropping the one before it when both sit at one target:
// the later one holds the working set that follows both changes.
// The first arrival at one target is the one that stays.
void Keep(std::vector<Snapshot>& out, double t, const Point& pt, const WorkingSet& ws, Point& arrival) {
    Point arrived = std::move(arrival);
    arrival = Point{};
    if (!out.empty() && std::fabs(out.back().t - t) <= kTie * std::max(1.0, std::fabs(t))) {
        if (arrived.y.size() == 0) arrived = std::move(out.back().arrival);
        out.pop_back();
    }
    out.push_back({t, pt, ws, std::move(arrived), {}});
}

// Every turning point meets the optimality conditions with the return row
// pinned there, on both sides: the path is checked where it bends, not only
// at its ends.
bool Verified(const Model& md, std::vector<Snapshot>& snaps) {
    const int last = md.m - 1;
    VectorXd rlo = md.rlo, rhi = md.rhi;
    auto holds = [&](const Point& p, VectorXd* qx = nullptr) {
        return Kkt(md.A, rlo, rhi, md.lo, md.hi, &md.Q, md.qmax, md.c, p.x, p.y, p.z, qx).worst() <= kAcceptTol;
    };
    for (Snapshot& s : snaps) {
        rlo(last) = rhi(last) = s.t;
        if (!holds(s.pt, &s.qx)) return false;
        // The multipliers arriving differ from those leaving only where
        // several changes met (an exchange); elsewhere one check holds for both.
        if (s.arrival.y.size()) {
            const double size = std::max({1.0, MaxAbs(s.pt.y), MaxAbs(s.pt.z)});
            if (MaxAbs(s.arrival.y - s.pt.y) <= kTie * size && MaxAbs(s.arrival.z - s.pt.z) <= kTie * size) continue;
            Point a = s.arrival;
            a.x = s.pt.x;
            if (!holds(a)) return false;
        }
    }
    return true;
}

// The turns in ascending order, in the caller's units. down: the snapshots
// were taken walking down (each working set holds below its point); top: the
// state at the maximum itself, where the walk down started.
PathResult Finish(const QpProblem& p, const Model& md, std::vector<Snapshot> snaps, bool down,
                  const Snapshot* top = nullptr, const VectorXd* shift = nullptr) {
    PathResult res;
    if (down) std::reverse(snaps.begin(), snaps.end());
    const int K = static_cast<int>(snaps.size());
    const int last = md.m - 1;
    res.turns.resize(K);
    for (int k = 0; k < K; ++k) {
        PathTurn& pt = res.turns[k];
        const Snapshot& s = snaps[k];
        pt.t = s.t / md.row_scale(last);
        pt.x.assign(s.pt.x.data(), s.pt.x.data() + p.n);
        for (int i = 0; i < p.n; ++i) pt.x[i] = std::clamp(pt.x[i], md.lo(i), md.hi(i));
        // The point after the changes holds on the side walked next.
        const Point& arr = s.arrival.y.size() ? s.arrival : s.pt;
        const Point& lower = down ? s.pt : arr;
        const Point& upper = down ? arr : s.pt;
        auto unscale = [&](const Point& q, std::vector<double>& y, std::vector<double>& z) {
            y.resize(p.m);
            for (int j = 0; j < p.m; ++j)
                y[j] = (q.y(j) - (shift ? (*shift)(j) : 0.0)) * md.row_scale(j) / md.obj_scale;
            z.resize(p.n);
            for (int i = 0; i < p.n; ++i) z[i] = q.z(i) / md.obj_scale;
        };
        unscale(lower, pt.y, pt.z);
        unscale(upper, pt.y_above, pt.z_above);
        // A regularised model's Q is not the caller's: there Q x is formed anew.
        if (!shift && s.qx.size() == p.n) {
            pt.qx.resize(p.n);
            for (int i = 0; i < p.n; ++i) pt.qx[i] = s.qx(i) / md.obj_scale;
        } else {
            pt.qx.assign(p.n, 0.0);
            for (int j = 0; j < p.n; ++j)
                if (pt.x[j] != 0)
                    for (int i = 0; i < p.n; ++i) pt.qx[i] += p.Q[static_cast<size_t>(j) * p.n + i] * pt.x[j];
        }
        // Walking down a snapshot's set holds below it; walking up, above it.
        const Snapshot* below = down ? (k > 0 ? &s : nullptr) : (k > 0 ? &snaps[k - 1] : nullptr);
        const Snapshot* above = down ? (k + 1 < K ? &snaps[k + 1] : nullptr) : (k + 1 < K ? &s : nullptr);
        if (below) States(md, *below, pt.col_below, pt.row_below);
        if (above) States(md, *above, pt.col_above, pt.row_above);
        if (!above && top && K > 1) States(md, *top, pt.col_above, pt.row_above);
    }
    res.ok = K > 0;
    return res;
}

// The lowest s >= 0 (and a g) with lo_c <= a_c s + b_c g <= hi_c for every
// row c of a two-column programme; false where it is not found that way.
bool LowestPair(const QpProblem& lp, double& s, double& g) {
    double slo = 0, shi = INF, bmax = 0;
    for (int c = 0; c < lp.m; ++c)
        bmax = std::max(
            {bmax, std::fabs(lp.A[static_cast<size_t>(c) * 2]), std::fabs(lp.A[static_cast<size_t>(c) * 2 + 1])});
    // A coefficient of g this much below the largest of all is rounding of a zero.
    auto none = [&](double b) { return std::fabs(b) <= kRank * bmax; };
    // Rows without g bound s alone.
    for (int c = 0; c < lp.m; ++c) {
        const double a = lp.A[static_cast<size_t>(c) * 2], b = lp.A[static_cast<size_t>(c) * 2 + 1];
        if (!none(b)) continue;
        if (a == 0) {
            if (lp.rlo[c] > 0 || lp.rhi[c] < 0) return false;
            continue;
        }
        const double l = lp.rlo[c] > -kInf ? lp.rlo[c] / a : (a > 0 ? -INF : INF);
        const double h = lp.rhi[c] < kInf ? lp.rhi[c] / a : (a > 0 ? INF : -INF);
        slo = std::max(slo, std::min(l, h));
        shi = std::min(shi, std::max(l, h));
    }
    // At s: the largest lower and smallest upper limit on g, with their slopes.
    auto span = [&](double at, double& lower, double& lslope, double& upper, double& uslope) {
        lower = -INF, upper = INF, lslope = 0, uslope = 0;
        for (int c = 0; c < lp.m; ++c) {
            const double a = lp.A[static_cast<size_t>(c) * 2], b = lp.A[static_cast<size_t>(c) * 2 + 1];
            if (none(b)) continue;
            for (const bool low : {true, false}) {
                const double lim = low ? lp.rlo[c] : lp.rhi[c];
                if (!(std::fabs(lim) < kInf)) continue;
                const double v = (lim - a * at) / b, slope = -a / b;
                // The lower limit of the row bounds g from below when b > 0.
                if (low == (b > 0)) {
                    if (v > lower || (v == lower && slope > lslope)) lower = v, lslope = slope;
                } else if (v < upper || (v == upper && slope < uslope)) {
                    upper = v, uslope = slope;
                }
            }
        }
    };
    s = slo;
    for (int step = 0; step < 2 * lp.m + 2 && s <= shi; ++step) {
        double lower, lslope, upper, uslope;
        span(s, lower, lslope, upper, uslope);
        if (!std::isfinite(lower) || !std::isfinite(upper)) {  // g free on one side at least
            g = std::isfinite(lower) ? lower : std::isfinite(upper) ? upper : 0.0;
            return true;
        }
        if (lower <= upper + kTie * std::max({1.0, std::fabs(lower), std::fabs(upper)})) {
            g = lower <= upper ? lower : (lower + upper) / 2;
            return true;
        }
        const double closing = lslope - uslope;  // the gap's rate as s grows
        if (!(closing < 0)) return false;
        const double next = s + (lower - upper) / -closing;
        if (!(next > s)) return false;
        s = next;
    }
    return false;
}

// Multipliers at the top. There the return row is a combination of the active
// constraints (expected_returns = A'u + v, the linear programme's duals), so with
// Qx = A'y0 + z0 on the same set every y0 - s u, z0 - s v with multiplier s on
// the return row holds, and so does any combination of the active rows that
// vanishes on the free columns (a vertex held by more rows than it needs).
// The walk down starts from the smallest s that gives every multiplier its
// sign: a small linear programme in s and those combinations. A face of
// maxima has no such s.
bool TopMultipliers(const Model& md, const WorkingSet& ws, Point& pt) {
    const int n = md.n, m = md.m, last = m - 1;
    std::vector<int> F, B, R;
    for (int i = 0; i < n; ++i) (ws.col[i] == Bound::None ? F : B).push_back(i);
    for (int j = 0; j < last; ++j)
        if (ws.row[j] != Bound::None) R.push_back(j);
    const int k = static_cast<int>(F.size()), r = static_cast<int>(R.size());
    MatrixXd AT(k, r);
    VectorXd a(k), q(k);
    const VectorXd qx = md.Q * pt.x;
    for (int c = 0; c < k; ++c) {
        for (int j = 0; j < r; ++j) AT(c, j) = md.A(R[j], F[c]);
        a(c) = md.A(last, F[c]);
        q(c) = qx(F[c]);
    }
    VectorXd u = VectorXd::Zero(r), y0 = VectorXd::Zero(r);
    MatrixXd N = MatrixXd::Identity(r, r);  // combinations of the active rows that vanish on F
    if (k > 0 && r > 0) {
        Eigen::CompleteOrthogonalDecomposition<MatrixXd> cod(AT);
        u = cod.solve(a);
        y0 = cod.solve(q);
        Eigen::JacobiSVD<MatrixXd> svd(AT, Eigen::ComputeFullV);
        const VectorXd sv = svd.singularValues();
        int rank = 0;
        for (int c = 0; c < sv.size(); ++c)
            if (sv(c) > kRank * std::max(sv(0), 1e-300)) ++rank;
        N = svd.matrixV().rightCols(r - rank);
    }
    const double size = std::max({1.0, MaxAbs(a), MaxAbs(q)});
    if (k > 0 && (MaxAbs(AT * u - a) > kRank * size || MaxAbs(AT * y0 - q) > kRank * size)) return false;
    const int d = static_cast<int>(N.cols());

    // Variables (s, g): y_R = y0 - s u + N g and z_B = (Qx - A'y)_B, so every
    // multiplier is w0 + w . (s, g); each inequality's asks a sign.
    qp::QpProblem lp;
    lp.n = 1 + d;
    lp.lo.assign(lp.n, -kInf);
    lp.hi.assign(lp.n, kInf);
    lp.lo[0] = 0;
    lp.c.assign(lp.n, 0.0);
    lp.c[0] = 1;
    std::vector<double> row(static_cast<size_t>(lp.n));
    auto need = [&](double w0, bool positive) {
        lp.A.insert(lp.A.end(), row.begin(), row.end());
        lp.rlo.push_back(positive ? -w0 : -kInf);
        lp.rhi.push_back(positive ? kInf : -w0);
        ++lp.m;
    };
    for (int c = 0; c < r; ++c) {
        if (IsEqualityRow(md, R[c])) continue;
        row[0] = -u(c);
        for (int g = 0; g < d; ++g) row[1 + g] = N(c, g);
        need(y0(c), ws.row[R[c]] == Bound::Lower);
    }
    for (int i : B) {
        if (md.lo(i) == md.hi(i)) continue;
        double w0 = qx(i), ws_ = md.A(last, i);
        for (int c = 0; c < r; ++c) {
            w0 -= md.A(R[c], i) * y0(c);
            ws_ -= md.A(R[c], i) * u(c);
        }
        row[0] = -ws_;
        for (int g = 0; g < d; ++g) {
            double v = 0;
            for (int c = 0; c < r; ++c) v += md.A(R[c], i) * N(c, g);
            row[1 + g] = -v;
        }
        need(w0, ws.col[i] == Bound::Lower);
    }
    auto build = [&](double s, const VectorXd& g) {
        const VectorXd yR = y0 - s * u + N * g;
        pt.y = VectorXd::Zero(m);
        for (int c = 0; c < r; ++c) pt.y(R[c]) = yR(c);
        pt.y(last) = s;
        pt.z = VectorXd::Zero(n);
        for (int i : B) pt.z(i) = qx(i) - md.A.col(i).dot(pt.y);
        // The return row at what the point snapped to its bounds reaches: the
        // linear programme's weights may be a rounding off the vertex, and the
        // walk starts from the vertex.
        VectorXd rlo = md.rlo, rhi = md.rhi;
        rlo(last) = rhi(last) = md.A.row(last).dot(pt.x);
        return Kkt(md.A, rlo, rhi, md.lo, md.hi, &md.Q, md.qmax, md.c, pt.x, pt.y, pt.z).worst() <= kAcceptTol;
    };
    // Without spare rows (the usual vertex) the programme is in s alone: each
    // row of it bounds s from one side, and the answer is the lowest s the
    // bounds leave (the general solve below stays for what this misses).
    if (d == 0) {
        double lo = 0, hi = INF;
        for (int c = 0; c < lp.m; ++c) {
            const bool at_least = lp.rlo[c] > -kInf;  // w s >= lim, else w s <= lim
            const double w = lp.A[static_cast<size_t>(c)], lim = at_least ? lp.rlo[c] : lp.rhi[c];
            if (w == 0) continue;  // a sign the final check judges
            const double b = lim / w;
            if (at_least == (w > 0))
                lo = std::max(lo, b);
            else
                hi = std::min(hi, b);
        }
        if (lo <= hi && build(lo, VectorXd())) return true;
    }
    // One spare row (all funds on a bound, the budget row spare): a
    // programme in (s, g). For each s the rows leave g an interval, whose
    // width is concave and piecewise linear in s, so Newton's steps from the
    // left reach the lowest s that leaves one exactly, at a vertex.
    if (d == 1) {
        double s = 0, g = 0;
        if (LowestPair(lp, s, g) && build(s, VectorXd::Constant(1, g))) return true;
    }
    double s = 0;
    VectorXd g = VectorXd::Zero(d);
    if (lp.m > 0) {
        const qp::QpResult res = qp::Solve(lp);
        if (res.status != Status::Optimal) return false;
        s = res.x[0];
        for (int c = 0; c < d; ++c) g(c) = res.x[1 + c];
    }
    return build(s, g);
}

// Walks down from the top, where the return row is pinned at its largest value.
// stop: when set, the walk may end early (see Walk::stop); complete says
// whether it went on to the minimum variance.
bool FromTop(const Model& md, const VectorXd& top, std::vector<Snapshot>& snaps, Snapshot& at_top, const char*& why,
             const std::function<bool(const Point&)>& stop, bool& complete, int& refactored) {
    const int n = md.n, m = md.m, last = m - 1;
    Point pt;
    pt.x = top;
    pt.y = VectorXd::Zero(m);
    pt.z = VectorXd::Zero(n);
    WorkingSet ws;
    ws.col.assign(n, Bound::None);
    ws.row.assign(m, Bound::None);
    for (int i = 0; i < n; ++i) {
        if (std::fabs(pt.x(i) - md.lo(i)) <= kOnBound * std::max(1.0, std::fabs(md.lo(i)))) {
            ws.col[i] = Bound::Lower;
            pt.x(i) = md.lo(i);
        } else if (std::fabs(pt.x(i) - md.hi(i)) <= kOnBound * std::max(1.0, std::fabs(md.hi(i)))) {
            ws.col[i] = Bound::Upper;
            pt.x(i) = md.hi(i);
        }
    }
    for (int j = 0; j < last; ++j) {
        const double act = md.A.row(j).dot(pt.x), tol = kOnBound * std::max(1.0, std::fabs(act));
        if (std::fabs(act - md.rlo(j)) <= tol)
            ws.row[j] = Bound::Lower;
        else if (std::fabs(act - md.rhi(j)) <= tol)
            ws.row[j] = Bound::Upper;
    }
    ws.row[last] = Bound::Lower;
    // Where they cannot be built so (a face of maxima), a few rounds of the
    // polish may still find the optimum there.
    if (!TopMultipliers(md, ws, pt) && !Polish(md, ws, pt, kAcceptTol)) {
        why = "no optimal point at the maximum return to start from";
        return false;
    }
    Factor f;
    if (!BuildFactor(md, ws, f)) {
        why = "no factor of the covariance at the maximum return";
        return false;
    }
    const double t0 = md.A.row(last).dot(pt.x);
    Point arrival;
    at_top = {t0, pt, ws, {}, {}};
    Keep(snaps, t0, pt, ws, arrival);
    // Far below any return the bounds allow: the walk stops where the row lets go.
    double reach = 1;
    for (int i = 0; i < n; ++i) reach += std::fabs(md.A(last, i)) * std::max(std::fabs(md.lo(i)), std::fabs(md.hi(i)));
    if (!std::isfinite(reach)) {
        why = "a fund without bounds";
        return false;
    }
    Walk walk;
    walk.to_release = true;
    walk.arrive = [&](double, const Point& p) { arrival = p; };
    walk.turn = [&](double t, const Point& p, const WorkingSet& w) { Keep(snaps, t, p, w, arrival); };
    walk.stop = stop;
    int steps = 0;
    if (!Parametric(md, ws, pt, f, t0 - 2 * reach, 20 * n + 100, steps, kAcceptTol, &walk)) {
        why = walk.why ? walk.why : "the walk down from the maximum return failed";
        return false;
    }
    complete = !walk.stopped;
    refactored = f.refactored;
    // Stopped early, the last turn kept is where it stopped; only a path that
    // reaches the minimum can be checked against it.
    if (walk.stopped) {
        if (!Verified(md, snaps)) {
            why = "a turning point breaks the optimality conditions";
            return false;
        }
        return true;
    }
    // The end must be the minimum variance itself: without the return row the
    // conditions hold there, and on the same portfolio. The polish solves
    // for it on the walk's last set, which the walk's own point meets only
    // to its tolerance: the variance is flat there, the return is not.
    Model open = md;
    open.rlo(last) = -INF;
    open.rhi(last) = INF;
    WorkingSet wo = ws;
    wo.row[last] = Bound::None;
    Point po = pt;
    po.y(last) = 0;
    if (!Polish(open, wo, po, kAcceptTol, 4 * n + 20) || MaxAbs(po.x - pt.x) > kOnBound) {
        why = "the walk stopped short of the minimum variance";
        return false;
    }
    // Its target is the return of the polished weights, where the walk only
    // came within its tolerance.
    Keep(snaps, md.A.row(last).dot(po.x), po, ws, arrival);
    if (!Verified(md, snaps)) {
        why = "a turning point breaks the optimality conditions";
        return false;
    }
    return true;
}

// A singular covariance whose null directions change the weight of a row held
// equal (the budget above all) becomes regular by adding rho (a'x)^2 for each
// such row: on the feasible set that is a constant, so the minimisers and the
// whole path stay what they were, and only those rows' multipliers move, by
// rho times their value (returned, to be taken off again).
VectorXd Regularise(Model& md) {
    constexpr double rho = 1;
    VectorXd shift = VectorXd::Zero(md.m);
    for (int j = 0; j + 1 < md.m; ++j) {
        if (!IsEqualityRow(md, j)) continue;
        const VectorXd a = md.A.row(j).transpose();
        md.Q.noalias() += rho * a * a.transpose();
        shift(j) = rho * md.rlo(j);
    }
    md.qmax = MaxAbs(md.Q);
    return shift;
}

// Walks up from the cold minimum-variance portfolio to the top's return.
// shift: when given, the model is regularised (see Regularise) and it
// receives the multipliers' shift.
bool FromBottom(const QpProblem& p, Model& md, double ttop, std::vector<Snapshot>& snaps, const char*& why,
                VectorXd* shift = nullptr) {
    const int last = p.m - 1;
    QpProblem q = p;
    q.m = p.m - 1;
    q.A.resize(static_cast<size_t>(q.m) * p.n);
    q.rlo.pop_back();
    q.rhi.pop_back();
    Model mq;
    if (BuildModel(q, mq) != Status::Optimal) {
        why = "no minimum-variance portfolio";
        return false;
    }
    IpmOutcome o = InteriorPoint(mq, 150);
    WorkingSet ws = o.guess;
    Point pt = o.pt;
    if (!Polish(mq, ws, pt, kAcceptTol)) {
        why = "no exact minimum-variance portfolio to start from";
        return false;
    }
    QpProblem pinned = p;
    double tmin = 0;
    for (int i = 0; i < p.n; ++i) tmin += p.A[static_cast<size_t>(last) * p.n + i] * pt.x(i);
    pinned.rlo[last] = pinned.rhi[last] = tmin;
    if (BuildModel(pinned, md) != Status::Optimal) {
        why = "the minimum-variance return cannot be pinned";
        return false;
    }
    ws.row.push_back(Bound::Lower);
    pt.y.conservativeResize(p.m);
    pt.y(last) = 0;
    if (shift) {
        *shift = Regularise(md);
        pt.y += *shift;
    }
    Factor f;
    if (!BuildFactor(md, ws, f)) {
        why = "no factor of the covariance at the minimum variance";
        return false;
    }
    Point arrival;
    Keep(snaps, md.rlo(last), pt, ws, arrival);
    md.rlo(last) = md.rhi(last) = ttop * md.row_scale(last);  // where the walk goes, as the warm path has it
    Walk walk;
    walk.arrive = [&](double, const Point& pp) { arrival = pp; };
    walk.turn = [&](double t, const Point& pp, const WorkingSet& w) { Keep(snaps, t, pp, w, arrival); };
    int steps = 0;
    if (!Parametric(md, ws, pt, f, ttop * md.row_scale(last), 20 * p.n + 100, steps, kAcceptTol, &walk)) {
        why = walk.why ? walk.why : "the walk up from the minimum variance failed";
        return false;
    }
    Keep(snaps, ttop * md.row_scale(last), pt, ws, arrival);
    if (!Verified(md, snaps)) {
        why = "a turning point breaks the optimality conditions";
        return false;
    }
    return true;
}

}  // namespace

PathResult TracePath(const QpProblem& problem, const std::vector<double>& top, double stop_below) {
    PathResult res;
    const int n = problem.n, m = problem.m;
    if (n < 1 || m < 1 || problem.Q.empty() || top.size() != static_cast<size_t>(n)) {
        res.why = problem.Q.empty() ? "no risk to trade against the return" : "no return row or no top";
        return res;
    }
    const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
    MERIVO_REQUIRE(problem.A.size() == mm * nn && problem.rlo.size() == mm && problem.rhi.size() == mm,
                   "an m x n row matrix and m row limits", "m = ", m, ", n = ", n, ", ", problem.A.size(),
                   " coefficients, ", problem.rlo.size(), " and ", problem.rhi.size(), " limits");
    const int last = m - 1;
    QpProblem p = problem;
    double ttop = 0;
    for (int i = 0; i < n; ++i) ttop += p.A[static_cast<size_t>(last) * n + i] * top[i];
    p.rlo[last] = p.rhi[last] = ttop;
    Model md;
    if (BuildModel(p, md) != Status::Optimal || md.lp) {
        res.why = md.lp ? "no risk to trade against the return" : "the maximum return is not a feasible problem";
        return res;
    }
    std::vector<Snapshot> snaps;
    const char* why = nullptr;
    VectorXd x = Eigen::Map<const VectorXd>(top.data(), n).cwiseMax(md.lo).cwiseMin(md.hi);
    Snapshot at_top;
    // The objective in the caller's units, with the unregularised Q.
    const Eigen::Map<const MatrixXd> Q(problem.Q.data(), n, n);
    const Eigen::Map<const VectorXd> c(problem.c.data(), static_cast<Eigen::Index>(problem.c.size()));
    std::function<bool(const Point&)> stop;
    if (stop_below > -INF)
        stop = [&](const Point& pp) {
            const VectorXd xs = pp.x.head(n);
            double obj = 0.5 * xs.dot(Q * xs);
            if (c.size() == n) obj += c.dot(xs);
            return obj < stop_below;
        };
    bool complete = true;
    int refactored = 0;
    auto finish = [&](const Model& mf, const VectorXd* shift = nullptr) {
        PathResult r = Finish(p, mf, std::move(snaps), true, &at_top, shift);
        r.complete = complete;
        r.refactored = refactored;
        return r;
    };
    if (FromTop(md, x, snaps, at_top, why, stop, complete, refactored)) return finish(md);
    const std::string top_why = why ? why : "";
    snaps.clear();
    why = nullptr;
    {
        Model mr = md;
        const VectorXd shift = Regularise(mr);
        if (FromTop(mr, x, snaps, at_top, why, stop, complete, refactored)) return finish(mr, &shift);
        snaps.clear();
        why = nullptr;
    }
    Model mb;
    if (FromBottom(p, mb, ttop, snaps, why)) return Finish(p, mb, std::move(snaps), false);
    const std::string bottom_why = why ? why : "the walk up failed";
    snaps.clear();
    why = nullptr;
    VectorXd shift;
    if (FromBottom(p, mb, ttop, snaps, why, &shift)) return Finish(p, mb, std::move(snaps), false, nullptr, &shift);
    res.why = top_why + "; " + bottom_why;
    return res;
}

}  // namespace merivo::qp
