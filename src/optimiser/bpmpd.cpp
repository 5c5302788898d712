// The solver library's call contract over the project's own solver.
#include "optimiser/bpmpd.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "optimiser/qp_solver.h"

namespace merivo {

namespace {

// The quadratic part as the last call gave it; a sequence repeats it, so the
// dense Q is rebuilt only when it changes.
struct QuadraticPart {
    // False until a call's arrays have been copied in full; Same then never matches.
    bool valid = false;
    int32_t n = -1, qn = -1, qnz = -1;
    std::vector<int32_t> cnt, idx;
    std::vector<double> val;

    // Compares the raw arrays byte by byte, so 0.0 against -0.0 counts as a change and merely
    // costs a rebuild. The counts are compared first because they give the lengths for memcmp, and
    // a zero length skips it, as the pointers may then be null.
    bool Same(int32_t n_, int32_t qn_, int32_t qnz_, const int32_t* c, const int32_t* i, const double* v) const {
        return valid && n == n_ && qn == qn_ && qnz == qnz_ &&
               (qn == 0 || std::memcmp(cnt.data(), c, sizeof(int32_t) * static_cast<size_t>(qn)) == 0) &&
               (qnz == 0 || (std::memcmp(idx.data(), i, sizeof(int32_t) * static_cast<size_t>(qnz)) == 0 &&
                             std::memcmp(val.data(), v, sizeof(double) * static_cast<size_t>(qnz)) == 0));
    }
};

// What one thread keeps between calls. problem.Q is the dense form of the arrays recorded in quad,
// so the two must change together: a match in quad means problem.Q is used again as it stands.
struct CallMemory {
    qp::WarmState warm;
    bool warm_on = true;
    BpmpdCounts counts;
    qp::QpProblem problem;
    QuadraticPart quad;
};

// One memory per thread, so no lock is needed, and the warm switch, counters and warm state of one
// thread do not reach another.
CallMemory& Memory() {
    thread_local CallMemory mem;
    return mem;
}

int32_t CodeOf(qp::Status s) {
    switch (s) {
        case qp::Status::Optimal: return 2;
        case qp::Status::Infeasible: return 3;
        case qp::Status::Unbounded: return 4;
        case qp::Status::NotConverged: return 1;
        case qp::Status::InvalidInput: return -1;
    }
    return -1;
}

// Reads the call's arrays into a dense problem; false when they contradict
// themselves (counts, row numbers out of range).
bool ReadCall(int32_t m, int32_t n, int32_t nz, int32_t qn, int32_t qnz, const int32_t* acolcnt, const int32_t* acolidx,
              const double* acolnzs, const int32_t* qcolcnt, const int32_t* qcolidx, const double* qcolnzs,
              const double* rhs, const double* obj, const double* lbound, const double* ubound, double big,
              QuadraticPart& quad, qp::QpProblem& p, bool& same_q) {
    same_q = false;
    if (n < 1 || m < 0 || nz < 0 || qn < 0 || qn > n || qnz < 0) return false;
    if (!acolcnt || !obj || !lbound || !ubound || (m > 0 && !rhs) || (nz > 0 && (!acolidx || !acolnzs)) ||
        (qn > 0 && !qcolcnt) || (qnz > 0 && (!qcolidx || !qcolnzs)))
        return false;
    // The negated test also catches NaN. With an infinite big, only infinite bounds count as open.
    if (!(big > 0)) big = qp::kInf;
    auto lower = [&](double v) { return v <= -big ? -qp::kInf : v; };
    auto upper = [&](double v) { return v >= big ? qp::kInf : v; };

    const size_t N = static_cast<size_t>(n), M = static_cast<size_t>(m);
    p.n = n;
    p.m = m;
    p.A.assign(M * N, 0.0);
    // pos runs on through acolidx and acolnzs across the columns. With counts 2 and 1 and rows 1,
    // 2, 2, the first column takes the first two entries and the second column the third. A is
    // stored row by row, and repeated entries for one cell add up.
    long pos = 0;
    for (int i = 0; i < n; ++i) {
        if (acolcnt[i] < 0 || pos + acolcnt[i] > nz) return false;
        for (int k = 0; k < acolcnt[i]; ++k, ++pos) {
            const int32_t row = acolidx[pos];
            if (row < 1 || row > m) return false;
            p.A[static_cast<size_t>(row - 1) * N + i] += acolnzs[pos];
        }
    }
    // The column counts must use up exactly nz entries; leftovers make the call malformed.
    if (pos != nz) return false;

    same_q = quad.Same(n, qn, qnz, qcolcnt, qcolidx, qcolnzs);
    if (!same_q) {
        // Stays invalid until the copies below are complete, so an exception in between, such as a
        // failed allocation, cannot leave a record that matches a later call but not p.Q.
        quad.valid = false;
        bool any_q = false;
        std::vector<double> Q(N * N, 0.0);
        pos = 0;
        for (int i = 0; i < qn; ++i) {
            if (qcolcnt[i] < 0 || pos + qcolcnt[i] > qnz) return false;
            for (int k = 0; k < qcolcnt[i]; ++k, ++pos) {
                const int32_t row = qcolidx[pos];
                if (row < 1 || row > n) return false;
                const double v = qcolnzs[pos];
                if (v == 0) continue;
                any_q = true;
                const size_t r = static_cast<size_t>(row - 1);
                // One triangle comes in and both halves are filled: value 3 at row 2 of the first
                // column lands in cells (2,1) and (1,2). A diagonal entry is added once, or it
                // would double.
                Q[r * N + i] += v;
                if (r != static_cast<size_t>(i)) Q[static_cast<size_t>(i) * N + r] += v;
            }
        }
        if (pos != qnz) return false;
        // A quadratic part with only zero values leaves Q empty instead of a dense block of zeros.
        if (any_q)
            p.Q = std::move(Q);
        else
            p.Q.clear();
        quad.n = n;
        quad.qn = qn;
        quad.qnz = qnz;
        quad.cnt.assign(qcolcnt, qcolcnt + qn);
        quad.idx.assign(qcolidx, qcolidx + qnz);
        quad.val.assign(qcolnzs, qcolnzs + qnz);
        quad.valid = true;
    }

    p.c.assign(obj, obj + n);
    p.lo.resize(N);
    p.hi.resize(N);
    for (size_t i = 0; i < N; ++i) {
        p.lo[i] = lower(lbound[i]);
        p.hi[i] = upper(ubound[i]);
    }
    p.rlo.resize(M);
    p.rhi.resize(M);
    for (size_t j = 0; j < M; ++j) {
        // The bound arrays hold n column entries followed by m row entries. Row bounds are offsets
        // from rhs: rhs 10 with bounds 0 and 5 limits the row to 10 to 15. Open sides are tested
        // before adding, since the sum could fall short of big and pass for a real limit.
        const double lb = lbound[N + j], ub = ubound[N + j];
        p.rlo[j] = lb <= -big ? -qp::kInf : rhs[j] + lb;
        p.rhi[j] = ub >= big ? qp::kInf : rhs[j] + ub;
    }
    return true;
}

}  // namespace

void bpmpd(int32_t* m, int32_t* n, int32_t* nz, int32_t* qn, int32_t* qnz, int32_t* acolcnt, int32_t* acolidx,
           double* acolnzs, int32_t* qcolcnt, int32_t* qcolidx, double* qcolnzs, double* rhs, double* obj,
           double* lbound, double* ubound, double* primal, double* dual, int32_t* status, double* big, int32_t* code,
           double* opt, int32_t* /*memsiz*/) {
    // Without code there is nowhere to report. Otherwise code starts at -1 and opt at 0, which is
    // what the early returns below leave behind.
    if (!code) return;
    *code = -1;
    if (opt) *opt = 0;
    if (!m || !n || !nz || !qn || !qnz || !primal) return;
    try {
        CallMemory& mem = Memory();
        ++mem.counts.calls;
        qp::QpProblem& p = mem.problem;
        bool same_q = false;
        if (!ReadCall(*m, *n, *nz, *qn, *qnz, acolcnt, acolidx, acolnzs, qcolcnt, qcolidx, qcolnzs, rhs, obj, lbound,
                      ubound, big ? *big : qp::kInf, mem.quad, p, same_q)) {
            // p may be partly overwritten by now, so the next call has to rebuild Q instead of
            // matching the old record.
            mem.quad.valid = false;
            return;
        }
        qp::Options options;
        options.warm_start = mem.warm_on;
        options.same_q_as_previous = same_q;
        const qp::QpResult r = qp::Solve(p, options, &mem.warm);
        *code = CodeOf(r.status);
        // Any other outcome leaves primal, dual and status as the caller passed them, with opt at
        // 0.
        if (r.status != qp::Status::Optimal) return;
        if (r.warm) ++mem.counts.warm;
        const int N = *n, M = *m;
        for (int i = 0; i < N; ++i) primal[i] = r.x[i];
        for (int j = 0; j < M; ++j) {
            double act = 0;
            for (int i = 0; i < N; ++i) act += p.A[static_cast<size_t>(j) * N + i] * r.x[i];
            // Measured from rhs like the row bounds: activity 12 with rhs 10 gives 2.
            primal[N + j] = act - rhs[j];  // the row's logical
        }
        if (dual) {
            for (int i = 0; i < N; ++i) dual[i] = r.z[i];
            for (int j = 0; j < M; ++j) dual[N + j] = r.y[j];
        }
        if (status) {
            // Taken from the sign of the multiplier: positive gives 1, negative 2, exactly zero 0.
            for (int i = 0; i < N; ++i) status[i] = r.z[i] > 0 ? 1 : r.z[i] < 0 ? 2 : 0;
            for (int j = 0; j < M; ++j) status[N + j] = r.y[j] > 0 ? 1 : r.y[j] < 0 ? 2 : 0;
        }
        if (opt) *opt = r.obj;
    } catch (const std::exception&) {
        *code = 1;
    }
}

// Drops the warm state of the calling thread only; its counters, switch and recorded Q stay.
void BpmpdReset() { Memory().warm.reset(); }
void BpmpdSetWarmStart(bool on) {
    Memory().warm_on = on;
    // Dropping the state here means that switching on again later starts without old results.
    if (!on) Memory().warm.reset();
}
bool BpmpdWarmStart() { return Memory().warm_on; }
BpmpdCounts BpmpdCounters() { return Memory().counts; }

}  // namespace merivo
