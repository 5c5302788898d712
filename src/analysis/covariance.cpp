// The covariance matrix of the returns and its scaling.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/classMyData2.h"
#include "core/host.h"
#include "core/runerror.h"

namespace merivo {

namespace {
std::string PairError(const Serie& A, const Serie& B) {
    return "error en calcul de la covariança de les series " + A.nom + " i " + B.nom;
}

double PlainMean(const std::vector<double>& v, int n) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += v[static_cast<size_t>(j)];
    return s / n;
}

// Two doubles handled together (the baseline x86-64 vector width).
typedef double v2d __attribute__((vector_size(16), aligned(8)));

inline v2d Load(const double* p) {
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Lower triangle of X * X^T (X: rows x cols, cols a multiple of 4, rows even)
// into C (rows x rows, row-major, accumulated). The k range is cut into blocks
// that stay in cache; within a block each 2 x 2 tile of dot products keeps its
// partial sums in registers, two per product to hide the adder's latency.
void LowerGram(const std::vector<double>& X, size_t rows, size_t cols, std::vector<double>& C, SolvePacer& pacer) {
    constexpr size_t kBlock = 256;
    for (size_t k0 = 0; k0 < cols; k0 += kBlock) {
        const size_t k1 = std::min(cols, k0 + kBlock);
        for (size_t i = 0; i < rows; i += 2) {
            pacer.Tick(static_cast<uint32_t>((i / 2 + 1) * (k1 - k0)));
            const double* a0 = &X[i * cols];
            const double* a1 = a0 + cols;
            for (size_t j = 0; j <= i; j += 2) {
                const double* b0 = &X[j * cols];
                const double* b1 = b0 + cols;
                v2d s00 = {0, 0}, s01 = s00, s10 = s00, s11 = s00;
                v2d t00 = s00, t01 = s00, t10 = s00, t11 = s00;
                for (size_t k = k0; k < k1; k += 4) {
                    const v2d x0 = Load(a0 + k), x1 = Load(a1 + k);
                    const v2d y0 = Load(b0 + k), y1 = Load(b1 + k);
                    s00 += x0 * y0;
                    s01 += x0 * y1;
                    s10 += x1 * y0;
                    s11 += x1 * y1;
                    const v2d u0 = Load(a0 + k + 2), u1 = Load(a1 + k + 2);
                    const v2d w0 = Load(b0 + k + 2), w1 = Load(b1 + k + 2);
                    t00 += u0 * w0;
                    t01 += u0 * w1;
                    t10 += u1 * w0;
                    t11 += u1 * w1;
                }
                s00 += t00;
                s01 += t01;
                s10 += t10;
                s11 += t11;
                C[i * rows + j] += s00[0] + s00[1];
                C[i * rows + j + 1] += s01[0] + s01[1];
                C[(i + 1) * rows + j] += s10[0] + s10[1];
                C[(i + 1) * rows + j + 1] += s11[0] + s11[1];
            }
        }
    }
}
}  // namespace

double classMyData2::Covariance(const Serie& A, const Serie& B) {
    const int n = A.nret;
    const bool shapes = n >= 2 && B.nret >= 1 && static_cast<size_t>(n) <= A.ret.size() &&
                        static_cast<size_t>(B.nret) <= B.ret.size() && B.nret >= n;
    if (shapes) {
        const double mA = PlainMean(A.ret, n);
        const double mB = PlainMean(B.ret, B.nret);
        double s = 0;
        for (int j = 0; j < n; ++j) s += (B.ret[static_cast<size_t>(j)] - mB) * (A.ret[static_cast<size_t>(j)] - mA);
        const double c = s / (n - 1);
        if (std::isfinite(c)) return c;
    }
    add_error(PairError(A, B));
    return 0;
}

bool classMyData2::ComputeCovariance() {
    const size_t n = static_cast<size_t>(nfons > 0 ? nfons : 0);
    if (covar.size() != n * n || series.size() < n) throw SubscriptOutOfRange();
    const int m = n > 0 ? series[0].nret : 0;
    bool uniform = m >= 2;
    for (size_t i = 0; i < n && uniform; ++i)
        uniform = series[i].nret == m && series[i].ret.size() >= static_cast<size_t>(m);
    if (!uniform) {
        // Unequal or too short series: the pair formula says which pairs fail.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j <= i; ++j) covar[i * n + j] = covar[j * n + i] = Covariance(series[i], series[j]);
        return true;
    }

    // Centre once, then one blocked product: the same sums as the pair
    // formula, in another order.
    const size_t rows = (n + 1) & ~size_t{1};
    const size_t cols = (static_cast<size_t>(m) + 3) & ~size_t{3};
    std::vector<double> X(rows * cols, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const double mu = PlainMean(series[i].ret, m);
        for (size_t k = 0; k < static_cast<size_t>(m); ++k) X[i * cols + k] = series[i].ret[k] - mu;
    }
    std::vector<double> C(rows * rows, 0.0);
    SolvePacer pacer;
    LowerGram(X, rows, cols, C, pacer);

    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j <= i; ++j) {
            double c = C[i * rows + j] / (m - 1);
            if (!std::isfinite(c)) {
                add_error(PairError(series[i], series[j]));
                c = 0;
            }
            covar[i * n + j] = covar[j * n + i] = c;
        }
    }
    return true;
}

void classMyData2::ScaleCovariance() {
    double M = -1e30;
    for (double x : covar)
        if (x > M) M = std::fabs(x);
    if (M == 0 || covar.empty()) {
        factor = 1;
    } else {
        factor = 1000 / M;
        if (!std::isfinite(factor)) throw Overflow();
    }
    for (double& x : covar) x *= factor;
}

}  // namespace merivo
