// Smoothing weights (linear and exponential) and the coefficient rule.
#include "analysis/modsuavitzat.h"

#include <algorithm>
#include <cmath>

#include "core/runerror.h"

namespace merivo {

namespace {
SmoothingWeights ZeroTable(int16_t n) { return SmoothingWeights(static_cast<size_t>(n > 0 ? n : 0) + 1, {0.0, 0.0}); }

void Normalise(SmoothingWeights& W, int n, double sum) {
    if (!std::isfinite(sum)) throw Overflow();
    if (sum == 0) throw DivisionByZero();
    for (int i = 1; i <= n; ++i) W[i][1] /= sum;
}
}  // namespace

bool lambda_valida(double lambda, int32_t suavitzat) {
    if (suavitzat == kSmoothLinear) return true;
    if (suavitzat == kSmoothExponential) return lambda < -1 || lambda > 1;
    return false;
}

SmoothingWeights pessos_exponencial(double lambda, int16_t n) {
    SmoothingWeights W = ZeroTable(n);
    if (n <= 0) return W;
    if (lambda + 1 == 0) throw DivisionByZero();
    const double alpha = 2 / (lambda + 1);
    double sum = 0;
    bool finite = true;
    for (int i = 1; i <= n; ++i) {
        W[i][0] = i;
        W[i][1] = alpha * std::pow(1 - alpha, n - i);
        if (!std::isfinite(W[i][1])) finite = false;
        sum += W[i][1];
    }
    if (!finite || !std::isfinite(sum)) {
        // lambda < -1 with many returns: (1 - alpha)^(n - i) overflows, yet the
        // normalised weights are well defined (alpha cancels). Scale by the
        // largest power instead: w(i) = r^(i - 1) / sum, r = 1 / (1 - alpha).
        // Alternating series (-1 < lambda < 1) have no such form.
        if (!(alpha < 0)) throw Overflow();
        const double r = 1 / (1 - alpha);
        sum = 0;
        for (int i = 1; i <= n; ++i) {
            W[i][1] = std::pow(r, i - 1);
            sum += W[i][1];
        }
    }
    Normalise(W, n, sum);
    W[0] = W[1];
    return W;
}

SmoothingWeights pessos_linial(double lambda, int16_t n) {
    SmoothingWeights W = ZeroTable(n);
    if (n <= 0) return W;
    const double s = std::fabs(lambda) / n;
    const double T = n * (n + 1) / 2.0;
    int k = n;
    double b = 0;
    for (int i = 1; i <= n; ++i) {
        b = (1 - s * (T - (i - 1) * i / 2.0)) / (n - i + 1);
        if (i * s + b >= 0) {
            k = i;
            break;
        }
    }
    for (int i = 1; i < k; ++i) W[i] = {static_cast<double>(i), 0.0};
    for (int i = k; i <= n; ++i) {
        W[i] = {static_cast<double>(i), i * s + b};
        if (!std::isfinite(W[i][1])) throw Overflow();
    }
    if (lambda < 0) {
        for (int i = 1, j = n; i < j; ++i, --j) std::swap(W[i][1], W[j][1]);
    }
    W[0] = W[1];
    return W;
}

SmoothingWeights pessos_suavitzat(int32_t suavitzat, double lambda, int16_t n) {
    if (suavitzat == kSmoothExponential) return pessos_exponencial(lambda, n);
    if (suavitzat == kSmoothLinear) return pessos_linial(lambda, n);
    return {};
}

}  // namespace merivo
