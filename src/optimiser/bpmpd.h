#pragma once
// The solver library's call contract: minimise 1/2 x'Qx + c'x subject to
// column bounds and row limits (row j: rlo(j) <= a_j'x <= rlo(j) + ub(n+j)).
// All arguments by address; arrays in the solver library's own layout
// (dense column-major rows, lower triangle of Q, 1-based row numbers).
// code = 2 means optimal.
#include <cstdint>

namespace merivo {

void bpmpd(int32_t* m, int32_t* n, int32_t* nz, int32_t* qn, int32_t* qnz, int32_t* acolcnt, int32_t* acolidx,
           double* acolnzs, int32_t* qcolcnt, int32_t* qcolidx, double* qcolnzs, double* rhs, double* obj,
           double* lbound, double* ubound, double* primal, double* dual, int32_t* status, double* big, int32_t* code,
           double* opt, int32_t* memsiz);

// The function type of the call, for whatever stands in front of it.
using BpmpdFunction = void(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, double*, int32_t*,
                           int32_t*, double*, double*, double*, double*, double*, double*, double*, int32_t*, double*,
                           int32_t*, double*, int32_t*);

// Return codes besides 2 (optimal): 1 gave up, 3 infeasible, 4 unbounded,
// -1 malformed call.
//
// Between calls on one thread the solver keeps what it learned, so a call
// that differs from the previous one only in the limits of the last row (a
// frontier, a bisection along the return row) is answered from there.
void BpmpdReset();  // forget it: a new problem
void BpmpdSetWarmStart(bool on);  // off: every call solves from scratch
bool BpmpdWarmStart();
struct BpmpdCounts {
    long calls = 0;
    long warm = 0;  // answered by the warm path
};
BpmpdCounts BpmpdCounters();

}  // namespace merivo
