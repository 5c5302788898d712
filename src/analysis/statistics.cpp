// Returns, smoothing weights, means and covariances over plain series.
#include "analysis/statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/host.h"
#include "core/precondition.h"

namespace merivo {

namespace {
void Normalise(std::vector<double>& w, double sum) {
    if (!std::isfinite(sum)) throw Overflow();
    if (sum == 0) throw DivisionByZero();
    for (double& x : w) x /= sum;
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
// Kept over Eigen's rankUpdate: at 250 funds x 3,000 returns Eigen runs 13 %
// fewer instructions (8.6 ms both), but its summation order moves the last
// bits of every result (5e-13 relative on the sample's weights), and results
// are kept bit for bit.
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

constexpr std::array<CovarianceEstimatorRow, 1> kEstimators = {{
    {"sample", "covariància mostral", &SampleCovarianceMatrix},
}};
}  // namespace

size_t LogReturns(std::span<const double> prices, double lag, std::span<double> out) {
    // The later price's position only grows with k: the first and the last
    // return bound them all.
    const auto later = [lag](size_t k) { return std::nearbyint(static_cast<double>(k + 1) + lag); };
    MERIVO_REQUIRE(std::isfinite(lag), "a finite lag", "lag ", lag);
    MERIVO_REQUIRE(out.size() <= prices.size(), "no more returns than prices", out.size(), " returns, ", prices.size(),
                   " prices");
    MERIVO_REQUIRE(out.empty() || (later(0) >= 1 && later(out.size() - 1) <= static_cast<double>(prices.size())),
                   "every later price inside the prices", "lag ", lag, " over ", prices.size(), " prices for ",
                   out.size(), " returns");
    for (size_t k = 0; k < out.size(); ++k) {
        const double p0 = prices[k];
        const double p1 = prices[static_cast<size_t>(later(k)) - 1];
        if (!(p0 > 0 && p1 > 0)) return k;
        const double r = std::log(p1 / p0);
        if (!std::isfinite(r)) return k;
        out[k] = r;
    }
    return out.size();
}

std::vector<double> ExponentialWeights(double lambda, size_t n) {
    std::vector<double> w(n, 0.0);
    if (n == 0) return w;
    if (lambda + 1 == 0) throw DivisionByZero();
    const double alpha = 2 / (lambda + 1);
    double sum = 0;
    bool finite = true;
    for (size_t k = 0; k < n; ++k) {
        w[k] = alpha * std::pow(1 - alpha, static_cast<double>(n - 1 - k));
        if (!std::isfinite(w[k])) finite = false;
        sum += w[k];
    }
    if (!finite || !std::isfinite(sum)) {
        // lambda < -1 with many returns: (1 - alpha)^(n - 1 - k) overflows, yet
        // the normalised weights are well defined (alpha cancels). Scale by the
        // largest power instead: w(k) = r^k / sum, r = 1 / (1 - alpha).
        // Alternating series (-1 < lambda < 1) have no such form.
        if (!(alpha < 0)) throw Overflow();
        const double r = 1 / (1 - alpha);
        sum = 0;
        for (size_t k = 0; k < n; ++k) {
            w[k] = std::pow(r, static_cast<double>(k));
            sum += w[k];
        }
    }
    Normalise(w, sum);
    return w;
}

std::vector<double> LinearWeights(double lambda, size_t n) {
    std::vector<double> w(n, 0.0);
    if (n == 0) return w;
    const double count = static_cast<double>(n);
    const double s = std::fabs(lambda) / count;
    const double T = static_cast<double>(n * (n + 1)) / 2.0;
    // The line i s + b (i = 1 ... n) adds up to 1; where it would start below
    // zero the oldest weights are cut and the rest lifted: k is the first
    // return the line keeps.
    size_t k = n;
    double b = 0;
    for (size_t i = 1; i <= n; ++i) {
        b = (1 - s * (T - static_cast<double>((i - 1) * i) / 2.0)) / static_cast<double>(n - i + 1);
        if (static_cast<double>(i) * s + b >= 0) {
            k = i;
            break;
        }
    }
    for (size_t i = k; i <= n; ++i) {
        w[i - 1] = static_cast<double>(i) * s + b;
        if (!std::isfinite(w[i - 1])) throw Overflow();
    }
    if (lambda < 0) std::reverse(w.begin(), w.end());
    return w;
}

double Mean(std::span<const double> values) {
    MERIVO_REQUIRE(!values.empty(), "1 or more values", "none");
    double s = 0;
    for (double x : values) s += x;
    return s / static_cast<double>(values.size());
}

double WeightedMean(std::span<const double> values, std::span<const double> weights) {
    MERIVO_REQUIRE(values.size() == weights.size(), "as many weights as values", values.size(), " values, ",
                   weights.size(), " weights");
    double sum = 0;
    for (size_t k = 0; k < values.size(); ++k) sum += values[k] * weights[k];
    return sum;
}

double CentredCrossCovariance(std::span<const double> a, double meanA, std::span<const double> b, double meanB) {
    MERIVO_REQUIRE(a.size() >= 2 && b.size() >= a.size(), "2 or more values in a, b at least as long", a.size(),
                   " values in a, ", b.size(), " in b");
    double s = 0;
    for (size_t k = 0; k < a.size(); ++k) s += (b[k] - meanB) * (a[k] - meanA);
    return s / static_cast<double>(a.size() - 1);
}

double SampleCovariance(std::span<const double> a, std::span<const double> b) {
    MERIVO_REQUIRE(a.size() >= 2 && a.size() == b.size(), "two series of one length of 2 or more", a.size(), " and ",
                   b.size(), " values");
    return CentredCrossCovariance(a, Mean(a), b, Mean(b));
}

std::vector<double> SampleCovarianceMatrix(std::span<const SeriesView> series) {
    const size_t n = series.size();
    const size_t m = n > 0 ? series[0].size() : 0;
    MERIVO_REQUIRE(
        n >= 1 && m >= 2 && std::all_of(series.begin(), series.end(), [m](SeriesView s) { return s.size() == m; }),
        "1 or more series of one length of 2 or more", n, " series, the first of ", m, " values");

    // Centre once, then one blocked product: the same sums as the pair
    // formula, in another order.
    const size_t rows = (n + 1) & ~size_t{1};
    const size_t cols = (m + 3) & ~size_t{3};
    std::vector<double> X(rows * cols, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const double mu = Mean(series[i]);
        for (size_t k = 0; k < m; ++k) X[i * cols + k] = series[i][k] - mu;
    }
    std::vector<double> C(rows * rows, 0.0);
    SolvePacer pacer;  // the window runs during a long product
    LowerGram(X, rows, cols, C, pacer);

    std::vector<double> cov(n * n);
    const double dof = static_cast<double>(m - 1);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j <= i; ++j) cov[i * n + j] = cov[j * n + i] = C[i * rows + j] / dof;
    return cov;
}

std::span<const CovarianceEstimatorRow> CovarianceEstimators() { return kEstimators; }

const CovarianceEstimatorRow* FindCovarianceEstimator(std::string_view id) {
    for (const auto& row : kEstimators)
        if (row.id == id) return &row;
    return nullptr;
}

}  // namespace merivo
