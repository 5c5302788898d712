// Smoothing weights (linear and exponential) and the coefficient rule.
#include "analysis/smoothing_weights.h"

#include "analysis/statistics.h"

namespace merivo {

namespace {
// Rows 0 ... n: {position, weight}, row 0 a copy of row 1; n = 0 gives one zero row.
SmoothingWeights Table(const std::vector<double>& w) {
    SmoothingWeights W(w.size() + 1, {0.0, 0.0});
    // Weights {0.25, 0.75} give rows {1, 0.25}, {1, 0.25}, {2, 0.75}, the first being the copy.
    for (size_t i = 1; i <= w.size(); ++i) W[i] = {static_cast<double>(i), w[i - 1]};
    if (!w.empty()) W[0] = W[1];
    return W;
}

size_t Count(int n) { return static_cast<size_t>(n > 0 ? n : 0); }
}  // namespace

// With lambda 3, alpha is 0.5 and each older weight halves. With lambda -3, alpha is -1 and the
// oldest weighs most: 4/7, 2/7, 1/7 for three returns. NaN fails both exponential comparisons.
bool LambdaIsValid(double lambda, int32_t smoothing) {
    if (smoothing == kSmoothLinear) return true;
    if (smoothing == kSmoothExponential) return lambda < -1 || lambda > 1;
    return false;
}

std::vector<double> WeightsOfSmoothing(int32_t smoothing, double lambda, size_t n) {
    if (smoothing == kSmoothExponential) return ExponentialWeights(lambda, n);
    if (smoothing == kSmoothLinear) return LinearWeights(lambda, n);
    return {};
}

SmoothingWeights ExponentialWeightTable(double lambda, int n) { return Table(ExponentialWeights(lambda, Count(n))); }

SmoothingWeights LinearWeightTable(double lambda, int n) { return Table(LinearWeights(lambda, Count(n))); }

SmoothingWeights SmoothingWeightTable(int32_t smoothing, double lambda, int n) {
    // Tested here because Table turns an empty weight list into one zero row, not the empty table
    // promised for other types.
    if (smoothing != kSmoothExponential && smoothing != kSmoothLinear) return {};
    return Table(WeightsOfSmoothing(smoothing, lambda, Count(n)));
}

}  // namespace merivo
