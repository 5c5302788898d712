// Smoothing weights (linear and exponential) and the coefficient rule.
#include "analysis/modsuavitzat.h"

#include "analysis/statistics.h"

namespace merivo {

namespace {
// Rows 0 ... n: {position, weight}, row 0 a copy of row 1; n = 0 gives one zero row.
SmoothingWeights Table(const std::vector<double>& w) {
    // One row more than the weights, so that weight i sits at row i: {0.2, 0.8} becomes {1, 0.2},
    // {1, 0.2}, {2, 0.8}.
    SmoothingWeights W(w.size() + 1, {0.0, 0.0});
    for (size_t i = 1; i <= w.size(); ++i) W[i] = {static_cast<double>(i), w[i - 1]};
    if (!w.empty()) W[0] = W[1];
    return W;
}

// A negative count becomes 0; cast directly it would turn into a huge size.
size_t Count(int16_t n) { return static_cast<size_t>(n > 0 ? n : 0); }
}  // namespace

bool lambda_valida(double lambda, int32_t suavitzat) {
    if (suavitzat == kSmoothLinear) return true;
    // Both bounds are excluded: 1 and -1 are refused, 1.01 passes, and NaN fails both comparisons.
    if (suavitzat == kSmoothExponential) return lambda < -1 || lambda > 1;
    return false;
}

std::vector<double> WeightsOfSmoothing(int32_t suavitzat, double lambda, size_t n) {
    if (suavitzat == kSmoothExponential) return ExponentialWeights(lambda, n);
    if (suavitzat == kSmoothLinear) return LinearWeights(lambda, n);
    return {};
}

SmoothingWeights pessos_exponencial(double lambda, int16_t n) { return Table(ExponentialWeights(lambda, Count(n))); }

SmoothingWeights pessos_linial(double lambda, int16_t n) { return Table(LinearWeights(lambda, Count(n))); }

SmoothingWeights pessos_suavitzat(int32_t suavitzat, double lambda, int16_t n) {
    // An unknown smoothing yields no rows at all; passed on to Table, its empty weights would come
    // back as one zero row, like n = 0.
    if (suavitzat != kSmoothExponential && suavitzat != kSmoothLinear) return {};
    return Table(WeightsOfSmoothing(suavitzat, lambda, Count(n)));
}

}  // namespace merivo
