#pragma once
// The smoothing weights: for n returns (1 = oldest, n = newest), a table of
// rows 0 ... n holding {position, weight}; rows 1 ... n add up to 1 and row 0
// repeats row 1 (step-line readers start from it). n = 0 gives one zero row.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace merivo {

using SmoothingWeights = std::vector<std::array<double, 2>>;

// Smoothing types (smoothing), as documents and the defaults store them.
enum SmoothingType : int32_t { kSmoothExponential = 0, kSmoothLinear = 1 };

// Both throw RunError where the coefficient makes the weights undefined
// (exponential lambda -1, or an alternating series whose sum is 0 or overflows).
SmoothingWeights ExponentialWeightTable(double lambda, int n);
SmoothingWeights LinearWeightTable(double lambda, int n);
// The weights of smoothing type smoothing; a type without weights gives an
// empty table.
SmoothingWeights SmoothingWeightTable(int32_t smoothing, double lambda, int n);
// The same weights 0-based, oldest first (statistics.h); none for a type
// without weights.
std::vector<double> WeightsOfSmoothing(int32_t smoothing, double lambda, size_t n);

// Linear: every lambda; exponential: lambda < -1 or lambda > 1; other types: none.
bool LambdaIsValid(double lambda, int32_t smoothing);

}  // namespace merivo
