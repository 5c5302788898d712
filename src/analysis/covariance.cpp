// The covariance matrix of the returns and its scaling.
#include <cmath>

#include "analysis/analysis.h"
#include "analysis/statistics.h"
#include "core/precondition.h"
#include "core/runerror.h"

namespace merivo {

namespace {
std::string PairError(const PriceSeries& A, const PriceSeries& B) {
    return "error en calcul de la covariança de les series " + A.name + " i " + B.name;
}

std::span<const double> First(const PriceSeries& S, int n) { return {S.returns.data(), static_cast<size_t>(n)}; }
}  // namespace

double Analysis::Covariance(const PriceSeries& A, const PriceSeries& B) {
    const int n = A.return_count;
    const bool shapes = n >= 2 && B.return_count >= 1 && static_cast<size_t>(n) <= A.returns.size() &&
                        static_cast<size_t>(B.return_count) <= B.returns.size() && B.return_count >= n;
    if (shapes) {
        const auto a = First(A, n), b = First(B, B.return_count);
        const double c = CentredCrossCovariance(a, Mean(a), b, Mean(b));
        if (std::isfinite(c)) return c;
    }
    add_error(PairError(A, B));
    return 0;
}

bool Analysis::ComputeCovariance() {
    const size_t n = static_cast<size_t>(fund_count > 0 ? fund_count : 0);
    MERIVO_REQUIRE(statistics.covariance.size() == n * n && series.size() >= n,
                   "a fund_count x fund_count covariance and a series per fund", fund_count, " funds, ",
                   statistics.covariance.size(), " covariances, ", series.size(), " series");
    const int m = n > 0 ? series[0].return_count : 0;
    bool uniform = m >= 2;
    for (size_t i = 0; i < n && uniform; ++i)
        uniform = series[i].return_count == m && series[i].returns.size() >= static_cast<size_t>(m);
    if (!uniform) {
        // Unequal or too short series: the pair formula says which pairs fail.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j <= i; ++j)
                statistics.covariance[i * n + j] = statistics.covariance[j * n + i] = Covariance(series[i], series[j]);
        return true;
    }

    std::vector<SeriesView> returns(n);
    for (size_t i = 0; i < n; ++i) returns[i] = First(series[i], m);
    const std::vector<double> C = FindCovarianceEstimator(kDefaultCovarianceEstimator)->estimate(returns);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j <= i; ++j) {
            double c = C[i * n + j];
            if (!std::isfinite(c)) {
                add_error(PairError(series[i], series[j]));
                c = 0;
            }
            statistics.covariance[i * n + j] = statistics.covariance[j * n + i] = c;
        }
    }
    return true;
}

void Analysis::ScaleCovariance() {
    double M = -1e30;
    for (double x : statistics.covariance)
        if (x > M) M = std::fabs(x);
    if (M == 0 || statistics.covariance.empty()) {
        statistics.factor = 1;
    } else {
        statistics.factor = 1000 / M;
        if (!std::isfinite(statistics.factor)) throw Overflow();
    }
    const double factor = statistics.factor;  // a local: the products cannot alias it
    for (double& x : statistics.covariance) x *= factor;
}

}  // namespace merivo
