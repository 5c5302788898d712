// Smoothing weights, the coefficient rule and the weighted mean.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "analysis/analysis.h"
#include "analysis/smoothing_weights.h"
#include "core/runerror.h"

namespace merivo {
namespace {

// Checks the tables that spread weights over a run of returns, and the mean built on them. The
// tests call the table functions directly with cases whose weights are simple fractions, then go
// through empty, very long and undefined input, the rule that accepts or refuses a lambda, and the
// weighted mean. In a non-empty table row i holds i and the weight of return i, oldest first, and
// the weights sum to 1.
struct WeightCase {
    const char* name;
    int32_t smoothing;
    double lambda;
    int16_t n;
    std::vector<double> weights;  // rows 1 ... n
};

TEST(Smoothing, WeightTablesMatchTheExactFractions) {
    // The exponential rows follow from alpha = 2 / (lambda + 1) and raw weights alpha * (1 -
    // alpha)^(n - i), divided by their sum. With lambda 3 and n 2, alpha is 1/2, the raw weights
    // are 1/4 and 1/2, and the result is 1/3 and 2/3.
    const std::vector<WeightCase> cases = {
        {"linear plain mean", 1, 0, 4, {0.25, 0.25, 0.25, 0.25}},
        {"linear favours recent", 1, 0.5, 4, {1. / 16, 3. / 16, 5. / 16, 7. / 16}},
        {"linear favours old", 1, -0.5, 4, {7. / 16, 5. / 16, 3. / 16, 1. / 16}},
        {"linear cuts the oldest", 1, 2, 3, {0, 1. / 6, 5. / 6}},
        {"linear cuts the newest", 1, -2, 3, {5. / 6, 1. / 6, 0}},
        {"linear single return", 1, 7, 1, {1}},
        {"exponential recent", 0, 3, 2, {1. / 3, 2. / 3}},
        {"exponential old", 0, -3, 2, {2. / 3, 1. / 3}},
        {"exponential alpha 1", 0, 1, 3, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmoothingWeights W =
            c.smoothing == 0 ? ExponentialWeightTable(c.lambda, c.n) : LinearWeightTable(c.lambda, c.n);
        // Fatal, because the loop below indexes rows up to n.
        ASSERT_EQ(W.size(), static_cast<size_t>(c.n) + 1);
        double sum = 0;
        for (int i = 1; i <= c.n; ++i) {
            EXPECT_EQ(W[i][0], i);
            EXPECT_NEAR(W[i][1], c.weights[i - 1], 1e-15) << "row " << i;
            EXPECT_GE(W[i][1], 0);
            sum += W[i][1];
        }
        EXPECT_NEAR(sum, 1, 1e-15);
        EXPECT_EQ(W[0], W[1]);  // the step line starts from a copy of row 1
    }
}

TEST(Smoothing, EmptyTableIsOneZeroRow) {
    // With n 0 there is no row 1 to copy, so row 0 stands alone.
    for (auto W : {ExponentialWeightTable(3, 0), LinearWeightTable(3, 0)}) {
        ASSERT_EQ(W.size(), 1u);
        EXPECT_EQ(W[0][0], 0);
        EXPECT_EQ(W[0][1], 0);
    }
}

TEST(Smoothing, ExponentialWithManyOldReturnsStaysFinite) {
    // (1 - alpha)^(n - i) = 2^2999 overflows; the normalised weights do not.
    SmoothingWeights W = ExponentialWeightTable(-3, 3000);
    double sum = 0;
    for (int i = 1; i <= 3000; ++i) {
        ASSERT_TRUE(std::isfinite(W[i][1])) << i;
        sum += W[i][1];
    }
    EXPECT_NEAR(sum, 1, 1e-12);
    EXPECT_NEAR(W[1][1], 0.5, 1e-15);  // r = 1/2: 1/2, 1/4, 1/8 ...
    EXPECT_NEAR(W[2][1], 0.25, 1e-15);
    // Where no overflow happens the direct formula is kept: lambda -3, n 2.
    EXPECT_DOUBLE_EQ(ExponentialWeightTable(-3, 2)[1][1], 2. / 3);
}

TEST(Smoothing, UndefinedExponentialWeightsRaiseRunErrors) {
    struct Case {
        double lambda;
        int16_t n;
        long number;
    } cases[] = {
        {-1, 3, kErrDivisionByZero},  // alpha = 2 / 0
        {0, 2, kErrDivisionByZero},  // alternating raw weights 2, -2 sum to 0
        {-0.5, 3000, kErrOverflow},  // alternating and overflowing: no finite form
    };
    for (const auto& c : cases) {
        try {
            ExponentialWeightTable(c.lambda, c.n);
            // Reached only when nothing was thrown; it records a failure but lets the remaining
            // cases run.
            ADD_FAILURE() << "lambda " << c.lambda << " accepted";
        } catch (const RunError& e) {
            EXPECT_EQ(e.Number(), c.number) << "lambda " << c.lambda;
        }
    }
}

TEST(Smoothing, LambdaRule) {
    // Type 1 takes each lambda tried here, type 0 only those above 1 in absolute value, so exactly
    // 1 and -1 fail; types 2 and -1 are refused.
    struct Case {
        double lambda;
        int32_t smoothing;
        bool valid;
    } cases[] = {
        {0, 1, true},    {-1e9, 1, true}, {1, 1, true},  {1, 0, false},        {0, 0, false}, {-1, 0, false},
        {0.5, 0, false}, {2, 0, true},    {-2, 0, true}, {1.0000001, 0, true}, {2, 2, false}, {0, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LambdaIsValid(c.lambda, c.smoothing), c.valid) << c.lambda << " type " << c.smoothing;
}

TEST(Smoothing, WeightedMeanUsesTheTypeOfSmoothing) {
    PriceSeries S;
    S.return_count = 4;
    S.returns = {0.01, 0.02, 0.03, 0.04};
    EXPECT_DOUBLE_EQ(Analysis::WeightedMean(S, 0, 1), 0.025);
    // The sum is 0.5 / 16 = 0.03125, above the plain mean of 0.025 because the later, larger
    // returns weigh more.
    EXPECT_DOUBLE_EQ(Analysis::WeightedMean(S, 0.5, 1), (0.01 * 1 + 0.02 * 3 + 0.03 * 5 + 0.04 * 7) / 16);
    S.return_count = 2;
    S.returns = {3, 6};
    EXPECT_DOUBLE_EQ(Analysis::WeightedMean(S, 3, 0), 3. / 3 + 6. * 2 / 3);
}

}  // namespace
}  // namespace merivo
