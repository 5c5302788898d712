// Returns, smoothing weights, means and covariances over plain series.
#include "analysis/statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/host.h"
#include "core/precondition.h"
#include "core/string_ids.h"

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

void RequireSeries(std::span<const SeriesView> series) {
    const size_t n = series.size();
    const size_t m = n > 0 ? series[0].size() : 0;
    MERIVO_REQUIRE(
        n >= 1 && m >= 2 && std::all_of(series.begin(), series.end(), [m](SeriesView s) { return s.size() == m; }),
        "1 or more series of one length of 2 or more", n, " series, the first of ", m, " values");
}

// X * X^T of the n rows of X (cols wide) into an n x n matrix, both triangles,
// divided by dof; the rows and columns are padded for LowerGram.
std::vector<double> Gram(std::vector<double> X, size_t n, size_t cols, double dof) {
    const size_t rows = (n + 1) & ~size_t{1};
    X.resize(rows * cols, 0.0);
    std::vector<double> C(rows * rows, 0.0);
    SolvePacer pacer;  // the window runs during a long product
    LowerGram(X, rows, cols, C, pacer);
    std::vector<double> cov(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j <= i; ++j) cov[i * n + j] = cov[j * n + i] = C[i * rows + j] / dof;
    return cov;
}

// The weighted moments every shrinkage estimator starts from.
struct Moments {
    size_t n = 0, m = 0;
    std::vector<double> w;  // one per return, adding up to 1
    std::span<const SeriesView> series;
    std::vector<size_t> kept;  // the returns that count, m of them
    std::vector<double> mean;  // per series, weighted
    std::vector<double> S;  // n x n: sum_t w_t c_t c_t'
    double effective = 0;  // 1 / sum_t w_t^2
    // Return kept[t] of series i less the series' weighted mean.
    double At(size_t i, size_t t) const { return series[i][kept[t]] - mean[i]; }
};

Moments WeightedMoments(std::span<const SeriesView> series, std::span<const double> weights) {
    RequireSeries(series);
    const size_t n = series.size(), all = series[0].size();
    MERIVO_REQUIRE(weights.empty() || weights.size() == all, "as many weights as returns", weights.size(), " weights, ",
                   all, " returns");
    std::vector<double> w(all, 1.0 / static_cast<double>(all));
    if (!weights.empty()) {
        double sum = 0;
        for (double x : weights) {
            MERIVO_REQUIRE(x >= 0 && std::isfinite(x), "weights not negative and finite", "weight ", x);
            sum += x;
        }
        MERIVO_REQUIRE(sum > 0, "weights not all zero", "a sum of ", sum);
        for (size_t t = 0; t < all; ++t) w[t] = weights[t] / sum;
    }
    Moments mo;
    mo.n = n;
    mo.series = series;
    double w2 = 0, top = 0;
    for (double x : w) {
        w2 += x * x;
        top = std::max(top, x);
    }
    mo.effective = 1 / w2;
    // Returns weighted below 1e-24 of the heaviest change no sum within its
    // rounding (3,000 of them add up to 3e-21 of it): they are left out.
    // Exponential smoothing puts most old returns there, and their products
    // would be subnormal numbers, which the processor handles slowly.
    std::vector<size_t>& kept = mo.kept;
    for (size_t t = 0; t < all; ++t)
        if (w[t] > 0 && w[t] >= top * 1e-24) kept.push_back(t);
    const size_t m = mo.m = kept.size();
    mo.w.resize(m);
    for (size_t k = 0; k < m; ++k) mo.w[k] = w[kept[k]];

    // S = X X^T with X the centred returns scaled by sqrt(w_t): one blocked
    // product, as the sample covariance.
    const size_t cols = (m + 3) & ~size_t{3};
    std::vector<double> X(n * cols, 0.0);
    std::vector<double> root(m);
    for (size_t k = 0; k < m; ++k) root[k] = std::sqrt(mo.w[k]);
    mo.mean.resize(n);
    for (size_t i = 0; i < n; ++i) {
        mo.mean[i] = WeightedMean(series[i], w);
        for (size_t k = 0; k < m; ++k) X[i * cols + k] = mo.At(i, k) * root[k];
    }
    mo.S = Gram(std::move(X), n, cols, 1.0);
    return mo;
}

// sum_t w_t |c_t|^4: with |S|^2 (Frobenius), the weighted variance of the
// entries of c_t c_t' summed over all entries.
double FourthMoment(const Moments& mo) {
    std::vector<double> q(mo.m, 0.0);
    for (size_t i = 0; i < mo.n; ++i)
        for (size_t t = 0; t < mo.m; ++t) q[t] += mo.At(i, t) * mo.At(i, t);
    double s = 0;
    for (size_t t = 0; t < mo.m; ++t) s += mo.w[t] * q[t] * q[t];
    return s;
}

double SquaredNorm(const std::vector<double>& A) {
    double s = 0;
    for (double x : A) s += x * x;
    return s;
}

double Trace(const std::vector<double>& A, size_t n) {
    double s = 0;
    for (size_t i = 0; i < n; ++i) s += A[i * n + i];
    return s;
}

// (1 - intensity) S + intensity F, F given by its entries.
template <class Target>
CovarianceEstimate Shrink(const Moments& mo, double intensity, Target target) {
    CovarianceEstimate e{std::vector<double>(mo.n * mo.n), intensity};
    for (size_t i = 0; i < mo.n; ++i)
        for (size_t j = 0; j < mo.n; ++j)
            e.matrix[i * mo.n + j] = (1 - intensity) * mo.S[i * mo.n + j] + intensity * target(i, j);
    return e;
}

CovarianceEstimate SampleEstimate(std::span<const SeriesView> series, std::span<const double>) {
    return {SampleCovarianceMatrix(series), 0};
}

constexpr std::array<CovarianceEstimatorRow, 4> kEstimators = {{
    {"sample", sid::kEstimatorSample, &SampleEstimate},
    {"lw-identity", sid::kEstimatorLwIdentity, &LedoitWolfIdentity},
    {"lw-constant-correlation", sid::kEstimatorLwConstantCorrelation, &LedoitWolfConstantCorrelation},
    {"oas", sid::kEstimatorOas, &OracleApproximatingShrinkage},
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
    RequireSeries(series);
    const size_t n = series.size();
    const size_t m = series[0].size();
    // Centre once, then one blocked product: the same sums as the pair
    // formula, in another order.
    const size_t cols = (m + 3) & ~size_t{3};
    std::vector<double> X(n * cols, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const double mu = Mean(series[i]);
        for (size_t k = 0; k < m; ++k) X[i * cols + k] = series[i][k] - mu;
    }
    return Gram(std::move(X), n, cols, static_cast<double>(m - 1));
}

// How the intensities take the smoothing weights. Each formula estimates the
// variance of the sample moments: with equal weights Var(s_ij) is
// Var(c_i c_j) / T, and the papers' sums (1/T) sum_t (...)^2 estimate
// Var(c_i c_j). With weights, s_ij = sum_t w_t c_it c_jt and, the returns
// independent, Var(s_ij) = sum_t w_t^2 Var(c_i c_j) = Var(c_i c_j) / T_eff
// with T_eff = 1 / sum_t w_t^2; Var(c_i c_j) is estimated by the weighted sum
// sum_t w_t (c_it c_jt - s_ij)^2. So every 1/T in front of a variance becomes
// 1/T_eff and every average over returns a weighted one; equal weights give
// T_eff = T and the papers' formulas exactly.
//
// The sums over pairs are taken without the pairs' products:
// sum_ij sum_t w_t (c_it c_jt - s_ij)^2 = sum_t w_t |c_t|^4 - |S|^2, and
// sum_j!=i sqrt(s_jj) c_jt = u_t - sqrt(s_ii) c_it with u_t = sum_j sqrt(s_jj) c_jt,
// so each estimator costs the sample moments and O(n T) more.

CovarianceEstimate LedoitWolfIdentity(std::span<const SeriesView> series, std::span<const double> weights) {
    const Moments mo = WeightedMoments(series, weights);
    const size_t n = mo.n;
    const double p = static_cast<double>(n);
    const double mu = Trace(mo.S, n) / p;
    // d^2 = |S - mu I|^2 / p; b^2 = sum_t w_t |c_t c_t' - S|^2 / (p T_eff), at most d^2.
    double d2 = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            const double x = mo.S[i * n + j] - (i == j ? mu : 0);
            d2 += x * x;
        }
    d2 /= p;
    const double b2 = std::min((FourthMoment(mo) - SquaredNorm(mo.S)) / (p * mo.effective), d2);
    const double intensity = b2 > 0 ? b2 / d2 : 0;
    return Shrink(mo, intensity, [mu](size_t i, size_t j) { return i == j ? mu : 0; });
}

CovarianceEstimate LedoitWolfConstantCorrelation(std::span<const SeriesView> series, std::span<const double> weights) {
    const Moments mo = WeightedMoments(series, weights);
    const size_t n = mo.n, m = mo.m;
    std::vector<double> sd(n);
    for (size_t i = 0; i < n; ++i) sd[i] = std::sqrt(mo.S[i * n + i]);
    // The mean correlation over the pairs; a series without variance has none
    // (its correlations count as 0, and it adds nothing below).
    double rsum = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (i != j && sd[i] > 0 && sd[j] > 0) rsum += mo.S[i * n + j] / (sd[i] * sd[j]);
    const double rbar = n > 1 ? rsum / static_cast<double>(n * (n - 1)) : 0;
    const auto target = [&](size_t i, size_t j) { return i == j ? mo.S[i * n + i] : rbar * (sd[i] * sd[j]); };

    // pi: the sum of every entry's variance.
    const double pi = FourthMoment(mo) - SquaredNorm(mo.S);
    // rho: the diagonal's variances plus rbar sum_i!=j sqrt(s_jj / s_ii) theta_ii,ij, where
    // theta_ii,ij = sum_t w_t c_it^3 c_jt - s_ii s_ij.
    std::vector<double> u(m, 0.0);
    for (size_t j = 0; j < n; ++j)
        for (size_t t = 0; t < m; ++t) u[t] += sd[j] * mo.At(j, t);
    double rho = 0;
    for (size_t i = 0; i < n; ++i) {
        const double sii = mo.S[i * n + i];
        double c4 = 0, cross = 0;
        for (size_t t = 0; t < m; ++t) {
            const double x = mo.At(i, t), x3 = x * x * x;
            c4 += mo.w[t] * x3 * x;
            cross += mo.w[t] * x3 * (u[t] - sd[i] * x);
        }
        rho += c4 - sii * sii;
        if (sd[i] > 0) {
            double known = 0;  // sum_j!=i sqrt(s_jj) s_ij
            for (size_t j = 0; j < n; ++j)
                if (j != i) known += sd[j] * mo.S[i * n + j];
            rho += rbar * (cross - sii * known) / sd[i];
        }
    }
    double gamma = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            const double x = target(i, j) - mo.S[i * n + j];
            gamma += x * x;
        }
    const double kappa = gamma > 0 ? (pi - rho) / gamma : 0;
    const double intensity = std::clamp(kappa / mo.effective, 0.0, 1.0);
    return Shrink(mo, intensity, target);
}

CovarianceEstimate OracleApproximatingShrinkage(std::span<const SeriesView> series, std::span<const double> weights) {
    const Moments mo = WeightedMoments(series, weights);
    const size_t n = mo.n;
    const double p = static_cast<double>(n);
    const double tr = Trace(mo.S, n), tr2 = SquaredNorm(mo.S);  // tr(S), tr(S^2)
    const double num = (1 - 2 / p) * tr2 + tr * tr;
    const double den = (mo.effective + 1 - 2 / p) * (tr2 - tr * tr / p);
    const double intensity = den > 0 ? std::min(num / den, 1.0) : 1.0;
    const double mu = tr / p;
    return Shrink(mo, intensity, [mu](size_t i, size_t j) { return i == j ? mu : 0; });
}

HoldingStatistics PortfolioHoldingStatistics(std::span<const double> w, std::span<const double> C) {
    const size_t n = w.size();
    MERIVO_REQUIRE(C.size() == n * n && n >= 1, "n weights and an n x n matrix", n, " weights, ", C.size(), " entries");
    std::vector<double> Cw(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) Cw[i] += C[i * n + j] * w[j];
    double variance = 0, squares = 0, spread = 0;
    for (size_t i = 0; i < n; ++i) {
        variance += w[i] * Cw[i];
        squares += w[i] * w[i];
        spread += w[i] * std::sqrt(std::max(C[i * n + i], 0.0));
    }
    MERIVO_REQUIRE(variance > 0 && squares > 0, "a portfolio with a positive variance", "variance ", variance);
    HoldingStatistics h;
    h.riskShares.resize(n);
    for (size_t i = 0; i < n; ++i) h.riskShares[i] = w[i] * Cw[i] / variance;
    h.effectiveHoldings = 1 / squares;
    h.diversificationRatio = spread / std::sqrt(variance);
    return h;
}

std::span<const CovarianceEstimatorRow> CovarianceEstimators() { return kEstimators; }

const CovarianceEstimatorRow* FindCovarianceEstimator(std::string_view id) {
    for (const auto& row : kEstimators)
        if (row.id == id) return &row;
    return nullptr;
}

}  // namespace merivo
