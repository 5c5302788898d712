/*
 * Simulates a table of returns, one row per day and one column per fund, then reduces it to means
 * and a scaled covariance. Parameters are drawn before any returns, all from one generator, so the
 * order of the draws is part of what a seed means.
 */
#include "support/synthetic_funds.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace merivo::test {

SyntheticFunds MakeSyntheticFunds(int n, int T, uint32_t seed, int factors, int duplicates) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> N01(0, 1);
    std::uniform_real_distribution<double> U(0, 1);
    const size_t nn = static_cast<size_t>(n), k = static_cast<size_t>(std::max(1, factors));
    std::vector<double> beta(nn * k), idio(nn), drift(nn);
    for (size_t i = 0; i < nn; ++i) {
        for (size_t j = 0; j < k; ++j) beta[i * k + j] = 0.3 + 1.2 * U(gen);
        idio[i] = 0.002 + 0.01 * U(gen);
        drift[i] = 0.0008 * (U(gen) - 0.3);
    }
    // At least one fund stays original. With n = 10 and two duplicates, fund 9 copies fund 0 and
    // fund 8 copies fund 1.
    const size_t copies = static_cast<size_t>(std::clamp(duplicates, 0, std::max(0, n - 1)));
    for (size_t d = 0; d < copies; ++d) {  // fund n-1-d copies fund d
        std::copy_n(&beta[d * k], k, &beta[(nn - 1 - d) * k]);
        idio[nn - 1 - d] = idio[d];
        drift[nn - 1 - d] = drift[d];
    }
    // Dividing by the root of k keeps the total factor variance at 0.0001 for unit loadings: four
    // factors get 0.005 each.
    const double scale = 0.01 / std::sqrt(static_cast<double>(k));
    std::vector<double> R(static_cast<size_t>(T) * nn), f(k);
    for (size_t t = 0; t < static_cast<size_t>(T); ++t) {
        for (double& x : f) x = scale * N01(gen);
        for (size_t i = 0; i < nn; ++i) {
            double m = 0;
            for (size_t j = 0; j < k; ++j) m += beta[i * k + j] * f[j];
            R[t * nn + i] = drift[i] + m + idio[i] * N01(gen);
        }
        // Equal parameters are not enough, since each fund drew its own noise; copying the returns
        // makes the columns identical.
        for (size_t d = 0; d < copies; ++d) R[t * nn + nn - 1 - d] = R[t * nn + d];
    }
    SyntheticFunds fd;
    fd.n = n;
    fd.mean.assign(nn, 0);
    for (size_t t = 0; t < static_cast<size_t>(T); ++t)
        for (size_t i = 0; i < nn; ++i) fd.mean[i] += R[t * nn + i] / T;
    fd.cov.assign(nn * nn, 0);
    // Keeps the divisor at 1 when T is 1.
    const int dof = std::max(1, T - 1);
    for (size_t t = 0; t < static_cast<size_t>(T); ++t) {
        const double* r = &R[t * nn];
        for (size_t i = 0; i < nn; ++i)
            for (size_t j = 0; j <= i; ++j) fd.cov[i * nn + j] += (r[i] - fd.mean[i]) * (r[j] - fd.mean[j]);
    }
    // Divides the lower entry first, then mirrors it above the diagonal.
    for (size_t i = 0; i < nn; ++i)
        for (size_t j = 0; j <= i; ++j) fd.cov[j * nn + i] = fd.cov[i * nn + j] /= dof;
    // Needs n of at least 1. A largest entry of 0.0002 gives a factor of 5,000,000; an all-zero
    // covariance keeps 1.
    const double big = *std::max_element(fd.cov.begin(), fd.cov.end());
    fd.factor = big > 0 ? 1000 / big : 1;
    for (double& v : fd.cov) v *= fd.factor;
    return fd;
}

}  // namespace merivo::test
