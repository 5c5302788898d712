#pragma once
// The statistics of a solve as plain functions over price and return series:
// 0-based, no analysis object. Inputs a function cannot work on raise a
// PreconditionError at its entry; arithmetic that has no answer (a weight sum
// of zero, an overflow) raises the RunError of that arithmetic, as before.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/precondition.h"
#include "core/runerror.h"

namespace merivo {

// Log returns over a lag of price days into out (one per slot). The later
// price of return k is prices[nearbyint(k + 1 + lag) - 1]: a lag that is not
// whole is rounded half to even at each return, as documents have always
// been read. Stops at the first return whose prices are not both positive or
// whose logarithm is not finite, and answers how many returns it wrote.
// Rule: lag finite, every later price inside prices, out no longer than prices.
size_t LogReturns(std::span<const double> prices, double lag, std::span<double> out);

// Smoothing weights for n returns, oldest first, adding up to 1.
// Exponential: alpha = 2 / (lambda + 1), weight k proportional to
// alpha (1 - alpha)^(n - 1 - k). Linear: a straight line of slope
// |lambda| / n per return (towards the newest for lambda >= 0, the oldest for
// lambda < 0), cut at zero. Undefined weights raise DivisionByZero or Overflow.
std::vector<double> ExponentialWeights(double lambda, size_t n);
std::vector<double> LinearWeights(double lambda, size_t n);

// Rule: values not empty.
double Mean(std::span<const double> values);
// sum of values[k] * weights[k]. Rule: as many weights as values.
double WeightedMean(std::span<const double> values, std::span<const double> weights);

// sum of (a[k] - meanA) (b[k] - meanB) / (count - 1) over a's length; b may be
// longer (its mean is then the caller's, over all of b). Rule: 2 or more
// values in a, b at least as long.
double CentredCrossCovariance(std::span<const double> a, double meanA, std::span<const double> b, double meanB);
// The sample covariance of two equal series. Rule: 2 or more values each, same length.
double SampleCovariance(std::span<const double> a, std::span<const double> b);

// The covariance matrix of a set of series (n series: n x n, row-major, both
// triangles). Rule: 1 or more series, all of one length of 2 or more.
using SeriesView = std::span<const double>;
std::vector<double> SampleCovarianceMatrix(std::span<const SeriesView> series);

// The shrinkage estimators: (1 - intensity) S + intensity F, with S the
// weighted sample moments sum_t w_t c_t c_t' (c_t the returns less their
// weighted mean; equal weights give the 1/T moments the papers shrink) and F
// the estimator's target. weights: one per return, not negative, not all
// zero, scaled to add up to 1; empty means equal weights. The intensity
// formulas take the weights through the effective number of returns
// 1 / sum w_t^2 (see statistics.cpp). Rule: as SampleCovarianceMatrix, and
// as many weights as returns.
struct CovarianceEstimate {
    std::vector<double> matrix;  // n x n, row-major, both triangles
    double intensity = 0;  // 0 ... 1
};
// Ledoit and Wolf: the target is the mean variance times the identity.
CovarianceEstimate LedoitWolfIdentity(std::span<const SeriesView> series, std::span<const double> weights = {});
// Ledoit and Wolf: the target keeps the variances and puts the mean
// correlation between every pair.
CovarianceEstimate LedoitWolfConstantCorrelation(std::span<const SeriesView> series,
                                                 std::span<const double> weights = {});
// Chen, Wiesel, Eldar and Hero's oracle-approximating shrinkage towards the
// scaled identity.
CovarianceEstimate OracleApproximatingShrinkage(std::span<const SeriesView> series,
                                                std::span<const double> weights = {});

// What a portfolio's weights w make of a covariance C (n x n, row-major).
struct HoldingStatistics {
    // Each holding's share of the variance, w_i (C w)_i / w'Cw: they add up
    // to 1 (a share is negative where a holding hedges the others).
    std::vector<double> riskShares;
    double effectiveHoldings = 0;  // 1 / sum w_i^2
    double diversificationRatio = 0;  // sum w_i sqrt(C_ii) / sqrt(w'Cw)
};
// Rule: n weights, an n x n matrix, a positive variance w'Cw.
HoldingStatistics PortfolioHoldingStatistics(std::span<const double> w, std::span<const double> C);

// The covariance estimators, one row each. The analysis uses the row its
// definition names. The sample row is today's estimate: it takes no weights
// and no intensity (0).
struct CovarianceEstimatorRow {
    std::string_view id;  // as a document or a tool names it
    int label;  // the string id of the estimator's name
    CovarianceEstimate (*estimate)(std::span<const SeriesView> series, std::span<const double> weights);
};
std::span<const CovarianceEstimatorRow> CovarianceEstimators();
// nullptr for an id that is no row.
const CovarianceEstimatorRow* FindCovarianceEstimator(std::string_view id);
inline constexpr std::string_view kDefaultCovarianceEstimator = "sample";

}  // namespace merivo
