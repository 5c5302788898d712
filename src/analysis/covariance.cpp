// The covariance matrix of the returns and its scaling.
#include <cmath>

#include "analysis/classMyData2.h"
#include "analysis/statistics.h"
#include "core/precondition.h"
#include "core/runerror.h"

namespace merivo {

namespace {
std::string PairError(const Serie& A, const Serie& B) {
    return "error en calcul de la covariança de les series " + A.nom + " i " + B.nom;
}

std::span<const double> First(const Serie& S, int n) { return {S.ret.data(), static_cast<size_t>(n)}; }
}  // namespace

double classMyData2::Covariance(const Serie& A, const Serie& B) {
    const int n = A.nret;
    const bool shapes = n >= 2 && B.nret >= 1 && static_cast<size_t>(n) <= A.ret.size() &&
                        static_cast<size_t>(B.nret) <= B.ret.size() && B.nret >= n;
    if (shapes) {
        const auto a = First(A, n), b = First(B, B.nret);
        const double c = CentredCrossCovariance(a, Mean(a), b, Mean(b));
        if (std::isfinite(c)) return c;
    }
    add_error(PairError(A, B));
    return 0;
}

bool classMyData2::ComputeCovariance() {
    const size_t n = static_cast<size_t>(nfons > 0 ? nfons : 0);
    MERIVO_REQUIRE(covar.size() == n * n && series.size() >= n, "an nfons x nfons covariance and a series per fund",
                   nfons, " funds, ", covar.size(), " covariances, ", series.size(), " series");
    const int m = n > 0 ? series[0].nret : 0;
    bool uniform = m >= 2;
    for (size_t i = 0; i < n && uniform; ++i)
        uniform = series[i].nret == m && series[i].ret.size() >= static_cast<size_t>(m);
    if (!uniform) {
        // Unequal or too short series: the pair formula says which pairs fail.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j <= i; ++j) covar[i * n + j] = covar[j * n + i] = Covariance(series[i], series[j]);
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
            covar[i * n + j] = covar[j * n + i] = c;
        }
    }
    return true;
}

void classMyData2::ScaleCovariance() {
    double M = -1e30;
    for (double x : covar)
        if (x > M) M = std::fabs(x);
    if (M == 0 || covar.empty()) {
        factor = 1;
    } else {
        factor = 1000 / M;
        if (!std::isfinite(factor)) throw Overflow();
    }
    for (double& x : covar) x *= factor;
}

}  // namespace merivo
