// The statistics as plain functions: hand-computed values, the rules their
// inputs must meet, and the table of covariance estimators (the shrinkage
// ones against values computed elsewhere: tests/fixtures/estimators).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "analysis/estimator_fixtures.h"
#include "analysis/statistics.h"
#include "core/strings.h"

namespace merivo {
namespace {

// The size check must be fatal, since the loop indexes got by want's length. It leaves only this
// helper, so the calling test goes on afterwards.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << "element " << k;
}

// LogReturns fills the caller's slots and gives back how many it wrote. At the first return it
// cannot form it stops: for the prices 1, 2, 0, 8 it writes ln 2, meets the ratio 0 / 2 and
// returns 1.
TEST(StatisticsFunctions, LogReturnsOverTheLag) {
    const double l2 = std::log(2.0);
    // No case produces 99 as a return, so a slot that still holds it was not written.
    constexpr double kUntouched = 99;
    struct Case {
        const char* name;
        std::vector<double> prices;
        double lag;
        size_t slots;
        size_t written;
        std::vector<double> out;  // every slot, kUntouched where nothing was written
    };
    // The number of slots, not of prices, sets how many returns are asked for. In the overflow
    // case both prices are positive, but 1e300 / 1e-300 does not fit a double, so nothing is
    // written.
    const std::vector<Case> cases = {
        {"lag 1", {1, 2, 4, 8}, 1, 3, 3, {l2, l2, l2}},
        {"lag 2", {1, 2, 4, 8}, 2, 2, 2, {2 * l2, 2 * l2}},
        {"fewer slots than the prices allow", {1, 2, 4, 8}, 1, 2, 2, {l2, l2}},
        {"lag 0 compares a price with itself", {1, 2}, 0, 2, 2, {0, 0}},
        // k + 1 + 0.5 rounds half to even at each return: 2, 2, 4.
        {"half lag rounds at each return", {1, 2, 4, 8}, 0.5, 3, 3, {l2, 0, l2}},
        {"lag 0.4 rounds down", {1, 2, 4}, 0.4, 3, 3, {0, 0, 0}},
        {"no slots", {1, 2}, 1, 0, 0, {}},
        {"zero price stops before its return", {1, 2, 0, 8}, 1, 3, 1, {l2, kUntouched, kUntouched}},
        {"negative first price", {-1, 2, 4}, 1, 2, 0, {kUntouched, kUntouched}},
        {"ratio that overflows", {1e-300, 1e300, 1}, 1, 2, 0, {kUntouched, kUntouched}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> out(c.slots, kUntouched);
        EXPECT_EQ(LogReturns(c.prices, c.lag, out), c.written);
        // The whole buffer is compared, not just the written part, so a write past the reported
        // count fails too.
        ExpectNear(out, c.out, 1e-15);
    }
}

// Exponential weights use alpha = 2 / (1 + lambda) and give return k the power (1 - alpha)^(n - 1
// - k), divided by the sum. Lambda 3 makes alpha 1/2 and the powers 0.5 and 1, hence 1/3 and 2/3;
// lambda -3 makes alpha -1 and the powers 2 and 1, hence 2/3 and 1/3.
TEST(StatisticsFunctions, SmoothingWeightsMatchTheExactFractions) {
    struct Case {
        const char* name;
        bool exponential;
        double lambda;
        size_t n;
        std::vector<double> weights;
    };
    // Weights run from the oldest return to the newest. A steep linear lambda would push one end
    // below zero; that end is cut to 0 and the rest still add up to 1, as in 0, 1/6, 5/6.
    const std::vector<Case> cases = {
        {"exponential favours recent", true, 3, 2, {1. / 3, 2. / 3}},
        {"exponential favours old", true, -3, 2, {2. / 3, 1. / 3}},
        {"exponential alpha 1 keeps the newest", true, 1, 3, {0, 0, 1}},
        {"exponential single return", true, 20, 1, {1}},
        {"exponential no returns", true, 3, 0, {}},
        {"linear plain mean", false, 0, 4, {0.25, 0.25, 0.25, 0.25}},
        {"linear favours recent", false, 0.5, 4, {1. / 16, 3. / 16, 5. / 16, 7. / 16}},
        {"linear favours old", false, -0.5, 4, {7. / 16, 5. / 16, 3. / 16, 1. / 16}},
        {"linear cuts the oldest", false, 2, 3, {0, 1. / 6, 5. / 6}},
        {"linear cuts the newest", false, -2, 3, {5. / 6, 1. / 6, 0}},
        {"linear no returns", false, 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(c.exponential ? ExponentialWeights(c.lambda, c.n) : LinearWeights(c.lambda, c.n), c.weights, 1e-15);
    }
}

TEST(StatisticsFunctions, ExponentialWeightsOfManyOldReturnsStayFinite) {
    // (1 - alpha)^(n - 1 - k) = 2^2999 overflows; the normalised weights are 1/2, 1/4 ...
    const std::vector<double> w = ExponentialWeights(-3, 3000);
    // The size must hold before w[0] and w[1] are read below. Far down the series the weights
    // become too small for a double and fade to 0, which still counts as finite.
    ASSERT_EQ(w.size(), 3000u);
    double sum = 0;
    for (double x : w) {
        ASSERT_TRUE(std::isfinite(x));
        sum += x;
    }
    EXPECT_NEAR(sum, 1, 1e-12);
    EXPECT_NEAR(w[0], 0.5, 1e-15);
    EXPECT_NEAR(w[1], 0.25, 1e-15);
}

// With alpha = 2 / (1 + lambda), lambda -1 divides by zero, and lambda 0 makes 1 - alpha equal to
// -1, so an even number of weights cancels out. Lambda -0.5 makes it -3, and 3^999 is about 1e476,
// beyond a double.
TEST(StatisticsFunctions, UndefinedWeightsRaiseTheirArithmeticError) {
    struct Case {
        const char* name;
        double lambda;
        size_t n;
        long number;
    };
    const std::vector<Case> cases = {
        {"alpha = 2 / 0", -1, 3, kErrDivisionByZero},
        {"alternating weights 2, -2 add up to 0", 0, 2, kErrDivisionByZero},
        {"alternating weights overflow", -0.5, 1000, kErrOverflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ExponentialWeights(c.lambda, c.n);
            ADD_FAILURE() << "no error";
        } catch (const PreconditionError&) {
            // A PreconditionError carries a number as well, so it has its own handler ahead of the
            // RunError one; otherwise the two kinds could not be told apart here.
            ADD_FAILURE() << "an arithmetic error, not a broken rule";
        } catch (const RunError& e) {
            EXPECT_EQ(e.Number(), c.number);
        }
    }
}

TEST(StatisticsFunctions, MeansAndCovariances) {
    struct Case {
        const char* name;
        double got;
        double want;
    };
    // The calls run while the table is being built, so an exception in one of them ends the test
    // before any row is compared.
    const std::vector<Case> cases = {
        {"mean", Mean(std::vector<double>{1, 2, 3, 6}), 3},
        {"mean of one value", Mean(std::vector<double>{5}), 5},
        {"weighted mean", WeightedMean(std::vector<double>{1, 2, 3}, std::vector<double>{0.5, 0.25, 0.25}), 1.75},
        {"weighted mean of nothing", WeightedMean({}, {}), 0},
        {"covariance of two values", SampleCovariance(std::vector<double>{1, 3}, std::vector<double>{2, 0}), -2},
        {"variance", SampleCovariance(std::vector<double>{1, 2, 3, 4, 5}, std::vector<double>{1, 2, 3, 4, 5}), 2.5},
        {"covariance with one outlier",
         SampleCovariance(std::vector<double>{1, 2, 3, 4, 5}, std::vector<double>{0, 0, 0, 0, 10}), 5},
        // b is longer: its mean (3) is the caller's, the products stop at a's end.
        {"centred cross covariance, b longer",
         CentredCrossCovariance(std::vector<double>{1, 3}, 2, std::vector<double>{2, 0, 7}, 3), -2},
    };
    // In the cross covariance the given means 2 and 3 are used as they are: (1 - 2)(2 - 3) + (3 -
    // 2)(0 - 3) = -2, divided by a's count less one. The 7 takes no part beyond the mean handed
    // in.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.got, c.want) << c.name;
}

// The matrix comes row by row, entry (i, j) at i * n + j, with the lower and upper halves both
// filled. The last series of five has mean 2, so its variance is (4 * 4 + 64) / 4 = 20, the final
// entry.
TEST(StatisticsFunctions, CovarianceMatrixFillsBothTriangles) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> series;
        std::vector<double> cov;
    };
    const std::vector<Case> cases = {
        {"one series", {{1, 2, 3}}, {1}},
        {"two series of two", {{1, 3}, {2, 0}}, {2, -2, -2, 2}},
        // Odd series count and a length that is no multiple of the vector width.
        {"three series of five",
         {{1, 2, 3, 4, 5}, {2, 1, 0, -1, -2}, {0, 0, 0, 0, 10}},
         {2.5, -2.5, 5, -2.5, 2.5, -5, 5, -5, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SeriesView> views(c.series.begin(), c.series.end());
        const std::vector<double> cov = SampleCovarianceMatrix(views);
        ASSERT_EQ(cov.size(), c.cov.size());
        for (size_t k = 0; k < cov.size(); ++k) EXPECT_DOUBLE_EQ(cov[k], c.cov[k]) << "element " << k;
    }
}

// Breaking a rule about the inputs raises an error, unlike a bad price, which makes LogReturns
// stop early and report a smaller count. An empty Mean is refused too, while an empty WeightedMean
// is 0.
TEST(StatisticsFunctions, BrokenRulesRaiseAPreconditionError) {
    const std::vector<double> four = {1, 2, 4, 8}, two = {1, 2}, one = {1};
    // Four slots are the most any case needs; first(n) hands over fewer, because the length of the
    // span is the number of returns requested.
    std::vector<double> slots(4);
    struct Case {
        const char* name;
        // Wrapping each call delays it until the loop, where its exception is caught within its
        // own case.
        std::function<void()> call;
    };
    // Four returns at lag 1 from four prices would need a fifth price, and at lag -1 the first
    // return would need a price before the first one. An infinite or undefined lag gives no
    // position at all.
    const std::vector<Case> cases = {
        {"lag not a number", [&] { LogReturns(four, std::nan(""), std::span(slots).first(1)); }},
        {"infinite lag", [&] { LogReturns(four, INFINITY, std::span(slots).first(1)); }},
        {"more returns than prices", [&] { LogReturns(two, 0, std::span(slots).first(3)); }},
        {"last later price past the end", [&] { LogReturns(four, 1, slots); }},
        {"first later price before the start", [&] { LogReturns(four, -1, std::span(slots).first(2)); }},
        {"mean of nothing", [] { Mean({}); }},
        {"fewer weights than values", [&] { WeightedMean(four, two); }},
        {"more weights than values", [&] { WeightedMean(two, four); }},
        {"covariance of one value", [&] { SampleCovariance(one, one); }},
        {"covariance of unequal series", [&] { SampleCovariance(two, four); }},
        {"cross covariance with b shorter", [&] { CentredCrossCovariance(four, 0, two, 0); }},
        {"matrix of no series", [] { SampleCovarianceMatrix({}); }},
        {"matrix of one value each",
         [&] {
             const std::vector<SeriesView> v = {one, one};
             SampleCovarianceMatrix(v);
         }},
        {"matrix of unequal series",
         [&] {
             const std::vector<SeriesView> v = {four, two};
             SampleCovarianceMatrix(v);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const PreconditionError& e) {
            // Users see the index fault's line; the rule is for the programmer.
            EXPECT_EQ(e.Number(), kErrSubscript);
            EXPECT_EQ(e.Description(), ErrorText(kErrSubscript));
            // The texts naming what was expected and what came must be filled in, but their
            // wording is left free.
            EXPECT_FALSE(e.Expected().empty());
            EXPECT_FALSE(e.Came().empty());
        }
    }
}

// Walks the table itself, so a new estimator is covered as soon as its row is added. Its id must
// be unique, its label must resolve to a text, and its matrix must be symmetric.
TEST(StatisticsFunctions, EveryCovarianceEstimatorIsARowWithItsOwnId) {
    const std::vector<std::vector<double>> series = {
        {0.01, -0.02, 0.03, 0.0, 0.01}, {0.02, -0.01, 0.02, 0.01, 0.0}, {-0.01, 0.0, 0.01, 0.02, -0.03}};
    const std::vector<SeriesView> views(series.begin(), series.end());
    std::set<std::string_view> ids;
    ASSERT_FALSE(CovarianceEstimators().empty());
    for (const auto& row : CovarianceEstimators()) {
        SCOPED_TRACE(std::string(row.id));
        EXPECT_TRUE(ids.insert(row.id).second) << "an id used twice";
        EXPECT_TRUE(ResString(row.label).has_value());
        // Addresses are compared, so the lookup has to return the table's own row and not a copy.
        EXPECT_EQ(FindCovarianceEstimator(row.id), &row);
        // Whatever it estimates is a symmetric matrix with variances on its diagonal.
        const std::vector<double> cov = row.estimate(views, {}).matrix;
        ASSERT_EQ(cov.size(), 9u);
        for (size_t i = 0; i < 3; ++i) {
            // Zero is allowed, since a series of constant returns has no variance.
            EXPECT_GE(cov[i * 3 + i], 0);
            for (size_t j = 0; j < 3; ++j) EXPECT_EQ(cov[i * 3 + j], cov[j * 3 + i]);
        }
    }
    EXPECT_EQ(FindCovarianceEstimator("no such estimator"), nullptr);
    // The default is pinned to the plain sample covariance, so choosing another default has to be
    // a deliberate change here as well.
    const CovarianceEstimatorRow* sample = FindCovarianceEstimator(kDefaultCovarianceEstimator);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->id, "sample");
    const std::vector<double> cov = sample->estimate(views, {}).matrix;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            EXPECT_NEAR(cov[i * 3 + j], SampleCovariance(series[i], series[j]), 1e-18) << i << ", " << j;
}

std::vector<SeriesView> Views(const std::vector<std::vector<double>>& series) { return {series.begin(), series.end()}; }

double MaxAbs(const std::vector<double>& a) {
    double m = 0;
    // A NaN does not raise m, because comparing with it is false; the comparison of the elements
    // has to catch it.
    for (double x : a) m = std::max(m, std::fabs(x));
    return m;
}

// Entries equal to a relative 1e-12 of the matrix's largest.
void ExpectSameMatrix(const std::vector<double>& got, const std::vector<double>& want, double rel) {
    // All entries share one tolerance taken from the largest wanted value, so a small entry left
    // over from cancellation is not held to its own size. If every wanted value is 0, the
    // tolerance is 0 as well.
    ExpectNear(got, want, rel * MaxAbs(want));
}

// Cholesky without pivoting: false at the first pivot that is not positive.
bool PositiveDefinite(std::vector<double> a, size_t n) {
    // The factor is built column by column in the copy, over the lower triangle. The upper
    // triangle is never read, so symmetry has to be checked elsewhere.
    for (size_t j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (size_t k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
        // Written as a negation so that a NaN pivot also fails. For the matrix 4, 2, 2, 1 the
        // first pivot gives 2 and the entry below it 1, which leaves 1 - 1 = 0 for the second: not
        // positive definite.
        if (!(d > 0)) return false;
        d = std::sqrt(d);
        a[j * n + j] = d;
        for (size_t i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (size_t k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / d;
        }
    }
    return true;
}

// The fixtures name the estimators by id, so a renamed row fails at the lookup. Empty weights mean
// that all returns count equally.
TEST(StatisticsFunctions, ShrinkageEstimatorsGiveThePublishedIntensitiesAndMatrices) {
    for (const auto& f : estimator_fixtures::Fixtures()) {
        const std::vector<SeriesView> views = Views(f.series);
        for (const auto& e : f.expected) {
            SCOPED_TRACE(std::string(f.name) + " " + std::string(e.estimator));
            const CovarianceEstimatorRow* row = FindCovarianceEstimator(e.estimator);
            ASSERT_NE(row, nullptr);
            const CovarianceEstimate got = row->estimate(views, {});
            EXPECT_NEAR(got.intensity, e.intensity, 1e-12);
            ExpectSameMatrix(got.matrix, e.matrix, 1e-12);
        }
    }
}

TEST(StatisticsFunctions, ShrinkageTakesTheSmoothingWeights) {
    // The order of the fixtures matters: the last one is used here and must have more than
    // kDropped returns, and the singular-matrix test relies on the first being wide.
    const auto& f = estimator_fixtures::Fixtures().back();
    const std::vector<SeriesView> views = Views(f.series);
    const size_t m = f.series[0].size();
    // Returns weighted 0 are no returns: the estimate is that of the others
    // alone, intensity included (their effective count is theirs).
    constexpr size_t kDropped = 7;
    std::vector<std::vector<double>> later;
    for (const auto& s : f.series) later.emplace_back(s.begin() + kDropped, s.end());
    // The values 2.5 here and 0.3 below are arbitrary: only the proportions between weights may
    // count, so a common scale must leave the result unchanged.
    std::vector<double> dropFirst(m, 2.5);
    std::fill(dropFirst.begin(), dropFirst.begin() + kDropped, 0.0);
    const std::vector<double> equal(m, 0.3);
    std::vector<double> rising(m);
    for (size_t t = 0; t < m; ++t) rising[t] = static_cast<double>(t + 1);

    for (const auto& e : f.expected) {
        SCOPED_TRACE(std::string(e.estimator));
        const CovarianceEstimatorRow* row = FindCovarianceEstimator(e.estimator);
        ASSERT_NE(row, nullptr);
        const CovarianceEstimate plain = row->estimate(views, {});
        const CovarianceEstimate same = row->estimate(views, equal);
        EXPECT_NEAR(same.intensity, plain.intensity, 1e-14);
        ExpectSameMatrix(same.matrix, plain.matrix, 1e-14);

        // Zero weights must remove the first returns from the means, the moments and the effective
        // count alike; if one of them still included those returns, the estimate would differ from
        // that of the shortened series.
        const CovarianceEstimate cut = row->estimate(views, dropFirst);
        const CovarianceEstimate alone = row->estimate(Views(later), {});
        EXPECT_NEAR(cut.intensity, alone.intensity, 1e-13);
        ExpectSameMatrix(cut.matrix, alone.matrix, 1e-13);

        // Uneven weights are not ignored.
        const CovarianceEstimate weighted = row->estimate(views, rising);
        // Both the intensity and the matrix have to move, so weights that reached only one of them
        // would be noticed.
        EXPECT_GT(std::fabs(weighted.intensity - plain.intensity), 1e-6);
        EXPECT_GT(std::fabs(weighted.matrix[0] - plain.matrix[0]), 1e-6 * plain.matrix[0]);
    }
}

// The effective count is the square of the weights' sum over the sum of their squares. One weight
// of 2 and m - 1 of 1 add up to m + 1, and their squares to m + 3: for m = 9 that is 100 / 12,
// about 8.33, instead of 10.
TEST(StatisticsFunctions, WeightsCountThroughTheEffectiveNumberOfReturns) {
    // Weight 2 on the first return gives the moments of the returns with the
    // first one twice, but an effective count of (m + 1)^2 / (m + 3), not
    // m + 1: each intensity scales by its formula's count.
    const auto& f = estimator_fixtures::Fixtures().back();
    const size_t m = f.series[0].size();
    const double p = static_cast<double>(f.series.size());
    std::vector<std::vector<double>> twice;
    for (const auto& s : f.series) {
        twice.push_back(s);
        twice.back().insert(twice.back().begin(), s[0]);
    }
    std::vector<double> weights(m, 1.0);
    weights[0] = 2;
    const double count = static_cast<double>(m + 1);
    const double effective = count * count / static_cast<double>(m + 3);
    // The two lw intensities go as one over the count, so at m = 9 the ratio is 10 / 8.33 = 1.2.
    // The oas one has the count inside a sum: with p = 4 it is 10.5 / 8.83, about 1.19.
    const struct {
        std::string_view id;
        double ratio;  // weighted intensity over the repeated return's
    } cases[] = {{"lw-identity", count / effective},
                 {"lw-constant-correlation", count / effective},
                 {"oas", (count + 1 - 2 / p) / (effective + 1 - 2 / p)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id));
        const CovarianceEstimatorRow* row = FindCovarianceEstimator(c.id);
        ASSERT_NE(row, nullptr);
        const CovarianceEstimate weighted = row->estimate(Views(f.series), weights);
        const CovarianceEstimate repeated = row->estimate(Views(twice), {});
        // An intensity held at its upper limit of 1 would no longer show the ratio, so the fixture
        // must stay below it.
        ASSERT_LT(repeated.intensity * c.ratio, 1);  // not clipped
        EXPECT_NEAR(weighted.intensity, repeated.intensity * c.ratio, 1e-13);
    }
}

// Taking off the mean costs one degree of freedom, so m returns give a sample matrix of rank m - 1
// at most, which is below n when there are more funds than returns.
TEST(StatisticsFunctions, ShrinkageMakesASingularCovariancePositiveDefinite) {
    // More funds than returns: the sample covariance has no inverse.
    const auto& wide = estimator_fixtures::Fixtures().front();
    const size_t n = wide.series.size();
    ASSERT_GT(n, wide.series[0].size());
    const std::vector<SeriesView> views = Views(wide.series);
    EXPECT_FALSE(PositiveDefinite(SampleCovarianceMatrix(views), n));
    for (const auto& row : CovarianceEstimators()) {
        // The default row is the sample covariance just shown to be singular, so it cannot pass
        // these checks.
        if (row.id == kDefaultCovarianceEstimator) continue;
        SCOPED_TRACE(std::string(row.id));
        const CovarianceEstimate e = row.estimate(views, {});
        // With an intensity of 0 none of the target would be mixed in and the result would be the
        // singular sample matrix again.
        EXPECT_GT(e.intensity, 0);
        EXPECT_LE(e.intensity, 1);
        EXPECT_TRUE(PositiveDefinite(e.matrix, n));
    }
}

// The four bad sets are one weight short, hold a negative weight, add up to nothing, and contain a
// NaN. Each must be refused before it can turn into a matrix.
TEST(StatisticsFunctions, ShrinkageRefusesWeightsThatAreNoWeights) {
    const std::vector<std::vector<double>> series = {{0.01, -0.02, 0.03}, {0.02, -0.01, 0.02}};
    const std::vector<SeriesView> views = Views(series);
    const std::vector<std::vector<double>> bad = {{1, 1}, {1, -1, 1}, {0, 0, 0}, {1, NAN, 1}};
    for (const auto& row : CovarianceEstimators()) {
        if (row.id == kDefaultCovarianceEstimator) continue;
        for (const auto& w : bad) {
            SCOPED_TRACE(std::string(row.id) + " weights " + std::to_string(w.size()));
            EXPECT_THROW(row.estimate(views, w), PreconditionError);
        }
    }
}

TEST(StatisticsFunctions, RiskSharesAddUpToOneAndAreTheRisksDerivative) {
    // Each share is w_i d(risk)/dw_i / risk (Euler's theorem: the risk is of
    // degree 1 in the weights), checked by central differences.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto& f = estimator_fixtures::Fixtures().back();
    const std::vector<double> C = SampleCovarianceMatrix(Views(f.series));
    const size_t n = f.series.size();
    // The reference risk is computed straight from the definition, the square root of w'Cw,
    // independently of the function under test.
    const auto risk = [&](const std::vector<double>& w) {
        double v = 0;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) v += w[i] * C[i * n + j] * w[j];
        return std::sqrt(v);
    };
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<double> w(n);
        double sum = 0;
        // Each x is assigned first and then added to the sum. Dividing by that sum afterwards
        // makes the holdings add up to 1 even when some are negative.
        for (double& x : w) sum += x = unit(rng) - (trial % 2 ? 0.3 : 0);  // some short holdings too
        for (double& x : w) x /= sum;
        const HoldingStatistics h = PortfolioHoldingStatistics(w, C);
        double total = 0, squares = 0;
        for (double s : h.riskShares) total += s;
        EXPECT_NEAR(total, 1, 1e-12) << trial;
        const double r = risk(w);
        for (size_t i = 0; i < n; ++i) {
            // Only one weight moves at a time and the others are not rescaled, since the share is
            // built on the partial derivative. The step is a compromise: a larger one adds
            // curvature error, a smaller one rounding error.
            const double step = 1e-6;
            std::vector<double> up = w, down = w;
            up[i] += step;
            down[i] -= step;
            EXPECT_NEAR(h.riskShares[i], w[i] * (risk(up) - risk(down)) / (2 * step) / r, 1e-7) << trial << " " << i;
            squares += w[i] * w[i];
        }
        // One over the sum of squared weights: two halves give 1 / 0.5 = 2 effective holdings.
        EXPECT_DOUBLE_EQ(h.effectiveHoldings, 1 / squares);
    }
    // One holding: all the risk, one holding, no diversification.
    std::vector<double> single(n, 0.0);
    // Needs at least three funds in the last fixture.
    single[2] = 1;
    const HoldingStatistics one = PortfolioHoldingStatistics(single, C);
    EXPECT_DOUBLE_EQ(one.riskShares[2], 1);
    EXPECT_DOUBLE_EQ(one.effectiveHoldings, 1);
    EXPECT_NEAR(one.diversificationRatio, 1, 1e-15);
    // Two uncorrelated equal risks, half each: sqrt 2.
    const std::vector<double> pair = {0.5, 0.5}, diag = {4, 0, 0, 4};
    // Each fund has a risk of 2, so the weighted average is 2, while the portfolio variance is
    // 0.25 * 4 + 0.25 * 4 = 2 and its risk sqrt 2. The ratio is 2 / sqrt 2.
    EXPECT_NEAR(PortfolioHoldingStatistics(pair, diag).diversificationRatio, std::sqrt(2.0), 1e-15);
    // Without any variance the risk is 0 and the shares would divide by it, so the call is
    // refused.
    EXPECT_THROW(PortfolioHoldingStatistics(pair, std::vector<double>(4, 0.0)), PreconditionError);
}

}  // namespace
}  // namespace merivo
