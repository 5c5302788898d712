#pragma once
// The solver library's call contract: minimise 1/2 x'Qx + c'x subject to
// column bounds and row limits (row j: rlo(j) <= a_j'x <= rlo(j) + ub(n+j)).
// All arguments by address; arrays as documented by the solver library
// (dense column-major rows, lower triangle of Q, 1-based row numbers).
// code = 2 means optimal.
#include <cstdint>

namespace merivo {

void bpmpd(int32_t* m, int32_t* n, int32_t* nz, int32_t* qn, int32_t* qnz,
           int32_t* acolcnt, int32_t* acolidx, double* acolnzs,
           int32_t* qcolcnt, int32_t* qcolidx, double* qcolnzs,
           double* rhs, double* obj, double* lbound, double* ubound,
           double* primal, double* dual, int32_t* status,
           double* big, int32_t* code, double* opt, int32_t* memsiz);

}  // namespace merivo
