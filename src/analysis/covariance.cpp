// The covariance matrix of the returns and its scaling.
#include <Eigen/Eigenvalues>
#include <cmath>
#include <cstdio>
#include <limits>

#include "analysis/analysis.h"
#include "analysis/smoothing_weights.h"
#include "analysis/statistics.h"
#include "core/precondition.h"
#include "core/runerror.h"
#include "core/strings.h"

namespace merivo {

namespace {
// The names appear in argument order, so the line for the pair (i, j) starts with the fund of the
// higher index, as ComputeCovariance calls it with j <= i.
std::string PairError(const PriceSeries& A, const PriceSeries& B) {
    return "error en calcul de la covariança de les series " + A.name + " i " + B.name;
}

// A view, not a copy: the series must outlive it and keep its returns unresized. Nothing is
// checked here, so callers first make sure that n is not negative and not above the stored
// returns.
std::span<const double> First(const PriceSeries& S, int n) { return {S.returns.data(), static_cast<size_t>(n)}; }
}  // namespace

// The test is not symmetric: B needs at least as many returns as A. With 10 returns in A and 12 in
// B the pair is computed; swapped, it adds an error line and yields 0.
double Analysis::Covariance(const PriceSeries& A, const PriceSeries& B) {
    const int n = A.return_count;
    const bool shapes = n >= 2 && B.return_count >= 1 && static_cast<size_t>(n) <= A.returns.size() &&
                        static_cast<size_t>(B.return_count) <= B.returns.size() && B.return_count >= n;
    if (shapes) {
        const auto a = First(A, n), b = First(B, B.return_count);
        const double c = CentredCrossCovariance(a, Mean(a), b, Mean(b));
        if (std::isfinite(c)) return c;
    }
    problem.add_error(PairError(A, B));
    return 0;
}

// Answers true on every path; a failed pair shows up as an error line and a 0 in the matrix, so
// callers must look at the error list.
bool Analysis::ComputeCovariance() {
    const size_t n = static_cast<size_t>(problem.fund_count > 0 ? problem.fund_count : 0);
    MERIVO_REQUIRE(problem.statistics.covariance.size() == n * n && series.size() >= n,
                   "a fund_count x fund_count covariance and a series per fund", problem.fund_count, " funds, ",
                   problem.statistics.covariance.size(), " covariances, ", series.size(), " series");
    const int m = n > 0 ? series[0].return_count : 0;
    // The estimators take one length m for every fund, so a single series that differs, or stores
    // fewer returns than it counts, sends the whole matrix to the pair formula. No funds gives m =
    // 0 and ends there too, with nothing to fill.
    bool uniform = m >= 2;
    for (size_t i = 0; i < n && uniform; ++i)
        uniform = series[i].return_count == m && series[i].returns.size() >= static_cast<size_t>(m);
    if (!uniform) {
        // Unequal or too short series: the pair formula says which pairs fail.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j <= i; ++j)
                problem.statistics.covariance[i * n + j] = problem.statistics.covariance[j * n + i] =
                    Covariance(series[i], series[j]);
        return true;
    }

    std::vector<SeriesView> returns(n);
    for (size_t i = 0; i < n; ++i) returns[i] = First(series[i], m);
    // An unknown estimator was already reported by CheckInput, which does not stop the solve
    // itself; the default row keeps the pointer usable below.
    const CovarianceEstimatorRow* row = FindCovarianceEstimator(problem.parameters.estimator);
    if (!row) row = FindCovarianceEstimator(kDefaultCovarianceEstimator);
    // The shrinkage estimators weigh the returns as the expected returns do;
    // the sample covariance takes none.
    const std::vector<double> w =
        row->id == kDefaultCovarianceEstimator
            ? std::vector<double>{}
            : WeightsOfSmoothing(problem.parameters.smoothing, problem.parameters.lambda, static_cast<size_t>(m));
    const CovarianceEstimate estimate = row->estimate(returns, w);
    const std::vector<double>& C = estimate.matrix;
    problem.statistics.shrinkage = estimate.intensity;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j <= i; ++j) {
            double c = C[i * n + j];
            // A value that is not finite is replaced by 0 after its error line, so no NaN or
            // infinity reaches the stored matrix.
            if (!std::isfinite(c)) {
                problem.add_error(PairError(series[i], series[j]));
                c = 0;
            }
            // Only the lower triangle is read and then mirrored, which keeps the matrix exactly
            // symmetric: with n = 3, the pair i = 2, j = 1 fills entries 7 and 5.
            problem.statistics.covariance[i * n + j] = problem.statistics.covariance[j * n + i] = c;
        }
    }
    return true;
}

// Ratio of the largest to the smallest eigenvalue of a symmetric matrix, infinity when it is
// singular to working precision or has no positive eigenvalue, and 0 for no funds.
double CovarianceCondition(std::span<const double> C, size_t n) {
    MERIVO_REQUIRE(C.size() == n * n, "an n x n matrix", C.size(), " entries for ", n);
    if (n == 0) return 0;
    const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> A(
        C.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(A, Eigen::EigenvaluesOnly);
    const double lo = eig.eigenvalues().minCoeff(), hi = eig.eigenvalues().maxCoeff();
    // Below the rounding of the largest, the smallest is zero.
    if (!(hi > 0) || lo <= hi * static_cast<double>(n) * std::numeric_limits<double>::epsilon())
        return std::numeric_limits<double>::infinity();
    return hi / lo;
}

void Analysis::CheckCovariance() {
    // Cleared before the early return, so warnings of an earlier solve do not survive a matrix
    // that cannot be judged.
    problem.solution.warnings.clear();
    const size_t n = static_cast<size_t>(problem.fund_count > 0 ? problem.fund_count : 0);
    if (n == 0 || problem.statistics.covariance.size() != n * n) return;
    problem.statistics.condition = CovarianceCondition(problem.statistics.covariance, n);
    const int used = series.empty() ? 0 : series[0].return_count;
    // Too few returns make the sample covariance singular; a shrinkage
    // estimator is not, and is judged by its condition alone.
    if (used <= problem.fund_count && problem.parameters.estimator == kDefaultCovarianceEstimator) {
        // Centring costs one degree of freedom, so equality counts as too few: 10 returns for 10
        // funds give a rank of at most 9.
        problem.solution.warnings.push_back(
            FillIn(LoadResString(sid::kWarnFewReturns), {std::to_string(used), std::to_string(problem.fund_count)}));
    } else if (problem.statistics.condition > kConditionLimit) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2e", problem.statistics.condition);
        problem.solution.warnings.push_back(
            FillIn(LoadResString(sid::kWarnIllConditioned), {std::isinf(problem.statistics.condition) ? "inf" : text}));
    }
}

// Brings the largest entry to 1000 and keeps the factor: a maximum of 0.0004 gives 2500000. Run it
// once per matrix, since a second run finds 1000 and overwrites the factor with 1.
void Analysis::ScaleCovariance() {
    double M = -1e30;
    for (double x : problem.statistics.covariance)
        if (x > M) M = std::fabs(x);
    if (M == 0 || problem.statistics.covariance.empty()) {
        problem.statistics.factor = 1;
    } else {
        problem.statistics.factor = 1000 / M;
        // Thrown before any entry is multiplied, so the matrix stays unscaled when a tiny maximum
        // makes the division overflow.
        if (!std::isfinite(problem.statistics.factor)) throw Overflow();
    }
    const double factor = problem.statistics.factor;  // a local: the products cannot alias it
    for (double& x : problem.statistics.covariance) x *= factor;
}

}  // namespace merivo
