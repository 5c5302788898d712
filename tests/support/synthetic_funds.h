#pragma once
// Fund data like the analysis makes it, for the solver's tests and the
// benchmarks: daily returns of a factor model, their sample means and their
// sample covariance, scaled to a largest entry of 1000 as the analysis
// scales it.
#include <cstdint>
#include <vector>

namespace merivo::test {

struct SyntheticFunds {
    int n = 0;
    std::vector<double> mean, cov;  // cov row-major n x n, multiplied by factor
    double factor = 1;
};

// n funds over T returns drawn from seed: each fund has a drift, an own noise
// and a loading on each of `factors` market factors; the last `duplicates`
// funds are exact copies of the first ones (a singular covariance).
SyntheticFunds MakeSyntheticFunds(int n, int T, uint32_t seed, int factors = 1, int duplicates = 0);

}  // namespace merivo::test
