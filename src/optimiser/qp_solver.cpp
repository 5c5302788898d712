// Entry point of the dense LP/QP solver: the warm path for sequences, the
// cold interior-point path, and the answer in the caller's units.
#include "optimiser/qp_solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "optimiser/qp_internal.h"

namespace merivo::qp {

using namespace detail;

// The vectors copy the caller's last problem, for Match to compare against; md, ws, pt and f are
// the solver's own state for that answer. valid vouches for both halves together.
struct WarmState::Impl {
    bool valid = false;
    // What the last answer was for: all but the last row's limits must match.
    int n = 0, m = 0;
    std::vector<double> A, rlo, rhi, lo, hi, Q, c;
    Model md;
    WorkingSet ws;
    Point pt;
    Factor f;

    // 0: no match; 1: same rows; 2: one row added at the end.
    int Match(const QpProblem& p, bool same_q) const {
        // A linear programme, with Q empty, never matches, so it goes to the cold path.
        if (!valid || p.n != n || p.Q.size() != Q.size() || p.Q.empty() || p.c != c || p.lo != lo || p.hi != hi)
            return 0;
        // By bits 0.0 and -0.0 differ, which costs no more than a cold solve.
        if (!same_q && std::memcmp(p.Q.data(), Q.data(), Q.size() * sizeof(double)) != 0)
            return 0;  // bitwise: stricter is fine
        if (p.m < 1 || p.A.size() != static_cast<size_t>(p.m) * p.n || p.rlo.size() != static_cast<size_t>(p.m) ||
            p.rhi.size() != static_cast<size_t>(p.m))
            return 0;
        const int last = p.m - 1;
        // The last row must be a finite equation; a NaN limit fails the equality test too.
        if (!(p.rlo[last] == p.rhi[last]) || !std::isfinite(p.rlo[last]) || std::fabs(p.rlo[last]) >= kInf) return 0;
        const size_t keep = static_cast<size_t>(std::min(p.m - 1, m)) * p.n;
        auto same_rows = [&](int rows) {
            return std::equal(p.rlo.begin(), p.rlo.begin() + rows, rlo.begin()) &&
                   std::equal(p.rhi.begin(), p.rhi.begin() + rows, rhi.begin());
        };
        if (p.m == m) {
            // With the row count unchanged, the last row's coefficients must match as well; only
            // its limits may move.
            if (!std::equal(p.A.begin(), p.A.end(), A.begin()) || !same_rows(m - 1)) return 0;
            return 1;
        }
        if (p.m == m + 1) {
            // Here keep covers all the stored rows: 3 rows of 10 columns compare the first 30
            // entries, and the fourth row may be anything.
            if (!std::equal(p.A.begin(), p.A.begin() + keep, A.begin()) || !same_rows(m)) return 0;
            return 2;
        }
        return 0;
    }
};

WarmState::WarmState() : impl(std::make_unique<Impl>()) {}
WarmState::~WarmState() = default;
void WarmState::reset() { impl->valid = false; }

namespace {

void Answer(const QpProblem& p, const Model& md, const Point& pt, QpResult& res) {
    res.status = Status::Optimal;
    res.x.assign(pt.x.data(), pt.x.data() + p.n);
    res.y.resize(p.m);
    // Undoes the scaling of rows and objective: a multiplier of 6 with row scale 0.5 and objective
    // scale 2 comes back as 1.5.
    for (int j = 0; j < p.m; ++j) res.y[j] = pt.y(j) * md.row_scale(j) / md.obj_scale;
    res.z.resize(p.n);
    for (int i = 0; i < p.n; ++i) res.z[i] = pt.z(i) / md.obj_scale;
    // The objective from the caller's own data, over the nonzero weights.
    std::vector<int> nz;
    // Zero weights add nothing to either term, so 30 holdings among 1,000 columns cost 900
    // products instead of a million.
    for (int i = 0; i < p.n; ++i)
        if (res.x[i] != 0) nz.push_back(i);
    double obj = 0;
    for (int i : nz) {
        obj += p.c[i] * res.x[i];
        if (p.Q.empty()) continue;
        const double* row = &p.Q[static_cast<size_t>(i) * p.n];
        double qi = 0;
        for (int j : nz) qi += row[j] * res.x[j];
        obj += 0.5 * res.x[i] * qi;
    }
    res.obj = obj;
}

bool TryWarm(const QpProblem& p, bool same_q, WarmState::Impl& w, QpResult& res) {
    const int kind = w.Match(p, same_q);
    if (!kind) return false;
    // The steps below change the stored state in place, so a return halfway must not leave it
    // marked as usable.
    w.valid = false;  // until it succeeds
    const int last = p.m - 1;
    if (kind == 2) {
        w.md.m = p.m;
        // conservativeResize keeps the old rows but leaves new entries unset, hence the explicit
        // zero for the new multiplier.
        w.md.A.conservativeResize(p.m, p.n);
        w.md.rlo.conservativeResize(p.m);
        w.md.rhi.conservativeResize(p.m);
        w.md.row_scale.conservativeResize(p.m);
        w.ws.row.push_back(Bound::None);
        w.pt.y.conservativeResize(p.m);
        w.pt.y(last) = 0;
    }
    ScaleRow(p, last, w.md);
    if (!(w.md.rlo(last) == w.md.rhi(last))) return false;
    // The row joins as an equation at the value it has now; its multiplier
    // stays valid (zero when it was inactive).
    if (w.ws.row[last] == Bound::None) w.pt.y(last) = 0;
    w.ws.row[last] = Bound::Lower;
    int steps = 0;
    // The step budget grows with the columns: 100 of them allow 450 steps.
    if (!Parametric(w.md, w.ws, w.pt, w.f, w.md.rlo(last), 4 * p.n + 50, steps, kAcceptTol)) return false;
    Answer(p, w.md, w.pt, res);
    res.iterations = steps;
    res.warm = true;
    // Only the row data is copied; Match has already tied n, the bounds, Q and c to the stored
    // ones.
    w.m = p.m;
    w.A = p.A;
    w.rlo = p.rlo;
    w.rhi = p.rhi;
    w.valid = true;
    return true;
}

}  // namespace

QpResult Solve(const QpProblem& p, const Options& options, WarmState* warm) {
    QpResult res;
    // A failed warm attempt leaves res untouched, because Answer runs only after Parametric
    // succeeds.
    if (warm && options.warm_start && TryWarm(p, options.same_q_as_previous, *warm->impl, res)) return res;
    if (warm) warm->impl->valid = false;

    Model md;
    const Status st = BuildModel(p, md);
    if (st != Status::Optimal) {
        res.status = st;
        return res;
    }

    IpmOutcome o = InteriorPoint(md, options.max_iterations);
    res.iterations = o.iterations;
    // Copies, since o.pt is read again below if polishing fails.
    WorkingSet ws = o.guess;
    Point pt = o.pt;
    bool ok = Polish(md, ws, pt, kAcceptTol);
    const bool exact = ok;
    if (!ok && o.converged) {
        // The interior point itself, pulled onto its bounds, may already do.
        Point raw = o.pt;
        raw.x = raw.x.cwiseMax(md.lo).cwiseMin(md.hi);
        if (Kkt(md, raw).worst() <= kAcceptTol) {
            pt = raw;
            ok = true;
        }
    }
    if (!ok) {
        // Feasibility is settled first, so a diverged run is called unbounded only when the
        // constraints can be met.
        if (!Feasible(md, options.max_iterations))
            res.status = Status::Infeasible;
        else if (o.diverged && MaxAbs(o.pt.x) > 1e11)
            res.status = Status::Unbounded;
        else
            res.status = Status::NotConverged;
        return res;
    }
    Answer(p, md, pt, res);

    // A point accepted without polishing is returned but not stored, as ws was not confirmed for
    // it.
    if (warm && exact && !md.lp) {
        WarmState::Impl& w = *warm->impl;
        w.n = p.n;
        w.m = p.m;
        w.A = p.A;
        w.rlo = p.rlo;
        w.rhi = p.rhi;
        w.lo = p.lo;
        w.hi = p.hi;
        w.Q = p.Q;
        w.c = p.c;
        w.ws = std::move(ws);
        w.pt = std::move(pt);
        // The factor must be built before md is moved away, and from w.ws, because ws has already
        // been moved.
        w.valid = BuildFactor(md, w.ws, w.f);
        w.md = std::move(md);
    }
    return res;
}

}  // namespace merivo::qp
