// Daily-variation warning, returns, expected returns and the covariance matrix.
#include <cmath>
#include <random>

#include "analysis_env.h"

namespace merivo::test {
namespace {

// An analysis object holding the given price series on consecutive weekdays.
Analysis WithPrices(const std::vector<std::pair<std::string, std::vector<double>>>& funds, double lag = 1) {
    Analysis s;
    s.problem.fund_count = static_cast<int16_t>(funds.size());
    s.problem.parameters.lag = lag;
    for (const auto& [name, prices] : funds) {
        PriceSeries S;
        S.name = name;
        S.price_count = static_cast<int16_t>(prices.size());
        S.prices = prices;
        S.interpolated.assign(prices.size(), false);
        // The first price falls on Monday 8 January 2024 and each later one a calendar day on, so
        // the dates stay weekdays only up to five prices. The second price is 9 January, the day
        // the warning cases expect.
        for (size_t j = 0; j < prices.size(); ++j) S.dates.push_back(Ymd(2024, 1, 8) + static_cast<int>(j));
        // Each return needs a price one lag later, so the last lag prices start none: 4 prices at
        // lag 2 give 2 returns. The subtraction is unsigned, so the lag must not exceed the number
        // of prices.
        S.return_count = static_cast<int16_t>(prices.size() - static_cast<size_t>(lag));
        // The zeros double as a marker: a return still 0 after a failed ComputeReturns was not
        // written.
        S.returns.assign(static_cast<size_t>(S.return_count), 0.0);
        s.series.push_back(S);
    }
    s.problem.statistics.expected_returns.assign(funds.size(), 0.0);
    s.problem.statistics.covariance.assign(funds.size() * funds.size(), 0.0);
    s.problem.solution.error_count = 0;
    return s;
}

// Starts from ready-made returns and leaves prices, dates, lag and expected_returns unset, so a
// test that needs one of them has to fill it in itself, as the expected-returns test does.
Analysis WithReturns(const std::vector<std::pair<std::string, std::vector<double>>>& funds) {
    Analysis s;
    s.problem.fund_count = static_cast<int16_t>(funds.size());
    for (const auto& [name, returns] : funds) {
        PriceSeries S;
        S.name = name;
        S.return_count = static_cast<int16_t>(returns.size());
        S.returns = returns;
        s.series.push_back(S);
    }
    s.problem.statistics.covariance.assign(funds.size() * funds.size(), 0.0);
    s.problem.solution.error_count = 0;
    return s;
}

// The limit is strict in both directions: 100 to 125 and 100 to 75 are exactly 25 % and stay
// silent, while 126 and 74 warn. The date reported is that of the later price of the pair.
TEST_F(AnalysisTest, DailyVariationWarnsAboveTwentyFivePercent) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<double>>> funds;
        std::vector<std::string> hits;  // "\t<date> - <fund>" lines
    };
    const std::vector<Case> cases = {
        {"26 % up", {{"A", {100, 126}}}, {"\t09/01/2024 - A"}},
        {"exactly 25 % up", {{"A", {100, 125}}}, {}},
        {"26 % down", {{"A", {100, 74}}}, {"\t09/01/2024 - A"}},
        {"exactly 25 % down", {{"A", {100, 75}}}, {}},
        {"two funds, fund and day order",
         {{"A", {100, 101, 140}}, {"B", {10, 20, 20}}},
         {"\t10/01/2024 - A", "\t09/01/2024 - B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases share one host, so a message left by an earlier case would spoil the count
        // of this one.
        host_.messages.clear();
        Analysis s = WithPrices(c.funds);
        EXPECT_TRUE(s.CheckDailyVariation());
        EXPECT_EQ(s.problem.solution.error_count, 0);  // a warning, never a line
        // Without hits there must be no message at all, rather than a heading over an empty list.
        if (c.hits.empty()) {
            EXPECT_TRUE(host_.messages.empty());
            continue;
        }
        // All hits go into one message, ordered by fund and then by day: A's 10 January (101 to
        // 140) comes before B's 9 January (10 to 20).
        ASSERT_EQ(host_.messages.size(), 1u);
        std::string want = "ATENCIÓ: existeix variació diaria superior al 25 % en:\r\n\r\n";
        for (const auto& h : c.hits) want += h + "\r\n";
        EXPECT_EQ(host_.messages[0].text, want);
        EXPECT_EQ(host_.messages[0].caption, "Tarquel");
        EXPECT_EQ(host_.messages[0].icon, Icon::None);
        EXPECT_EQ(host_.messages[0].buttons, Buttons::OK);
    }
}

// Return j is the logarithm of price j + lag over price j, so the spans overlap for lags above 1:
// at lag 2 the prices 2, 3, 5, 7 give ln(5/2) and ln(7/3).
TEST_F(AnalysisTest, ReturnsOverTheLag) {
    struct Case {
        double lag;
        std::vector<double> prices;
        std::vector<double> returns;
    };
    const std::vector<Case> cases = {
        {1, {100, 110, 121}, {std::log(1.1), std::log(1.1)}},
        {2, {2, 3, 5, 7}, {std::log(5. / 2), std::log(7. / 3)}},
        {3, {1, 2, 4, 8}, {std::log(8.)}},
    };
    for (const auto& c : cases) {
        Analysis s = WithPrices({{"A", c.prices}}, c.lag);
        EXPECT_TRUE(s.ComputeReturns());
        ASSERT_EQ(s.series[0].returns.size(), c.returns.size());
        for (size_t j = 0; j < c.returns.size(); ++j)
            EXPECT_NEAR(s.series[0].returns[j], c.returns[j], 1e-15) << "lag " << c.lag;
    }
}

// Fund B's bad price is the later one of its first return and the earlier one of its second, yet
// only one line is logged, because the calculation ends at the first. A, handled before B, keeps
// its result.
TEST_F(AnalysisTest, ReturnOfANonPositivePriceIsOneLineAndStops) {
    for (double bad : {0.0, -1.0}) {
        Analysis s = WithPrices({{"A", {1, 2, 4}}, {"B", {1, bad, 4}}, {"C", {5, 6, 7}}});
        EXPECT_FALSE(s.ComputeReturns());
        EXPECT_EQ(Errors(s), std::vector<std::string>{"error en calcul dels retorns: preu inferior o igual a 0"});
        EXPECT_NEAR(s.series[0].returns[0], std::log(2.), 1e-15);
        for (double r : s.series[1].returns) EXPECT_EQ(r, 0);  // never a NaN or an infinity
        for (double r : s.series[2].returns) EXPECT_EQ(r, 0);  // later funds untouched
    }
}

// Smoothing 1 with lambda 0.5 weights four returns 1, 3, 5 and 7 sixteenths, oldest first. A comes
// to 0.5 / 16 = 0.03125; B has only its oldest return, so it shows that weight alone.
TEST_F(AnalysisTest, ExpectedReturnsUseTheDocumentsSmoothing) {
    Analysis s = WithReturns({{"A", {0.01, 0.02, 0.03, 0.04}}, {"B", {0.04, 0.0, 0.0, 0.0}}});
    s.problem.statistics.expected_returns.assign(2, 0.0);
    s.problem.parameters.smoothing = 1;
    s.problem.parameters.lambda = 0.5;
    EXPECT_TRUE(s.ComputeExpectedReturns());
    EXPECT_NEAR(s.problem.statistics.expected_returns[0], (0.01 * 1 + 0.02 * 3 + 0.03 * 5 + 0.04 * 7) / 16, 1e-17);
    EXPECT_NEAR(s.problem.statistics.expected_returns[1], 0.04 / 16, 1e-17);
}

// The divisor is the count less one: {1, 3} and {2, 0} deviate by -1, 1 and 1, -1 from their
// means, which gives -2 / 1 = -2. Scaling then brings the largest entry to 1000, so 2 needs a
// factor of 500 and 20 one of 50; a matrix of zeros keeps factor 1.
TEST_F(AnalysisTest, CovarianceExamples) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<double>>> funds;
        std::vector<double> covariance;  // before scaling
        double factor;
        std::vector<double> scaled;
    };
    const std::vector<Case> cases = {
        {"two funds", {{"A", {1, 3}}, {"B", {2, 0}}}, {2, -2, -2, 2}, 500, {1000, -1000, -1000, 1000}},
        {"constant returns", {{"A", {1, 1, 1}}, {"B", {2, 2, 2}}}, {0, 0, 0, 0}, 1, {0, 0, 0, 0}},
        {"one fund", {{"A", {1, 2, 3}}}, {1}, 1000, {1000}},
        {"three funds, odd count",
         {{"A", {1, 2, 3, 4, 5}}, {"B", {2, 1, 0, -1, -2}}, {"C", {0, 0, 0, 0, 10}}},
         {2.5, -2.5, 5, -2.5, 2.5, -5, 5, -5, 20},
         50,
         {125, -125, 250, -125, 125, -250, 250, -250, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Analysis s = WithReturns(c.funds);
        EXPECT_TRUE(s.ComputeCovariance());
        for (size_t k = 0; k < c.covariance.size(); ++k)
            EXPECT_DOUBLE_EQ(s.problem.statistics.covariance[k], c.covariance[k]) << k;
        // ScaleCovariance overwrites the matrix in place, so the unscaled values have to be
        // checked before this call.
        s.ScaleCovariance();
        EXPECT_DOUBLE_EQ(s.problem.statistics.factor, c.factor);
        for (size_t k = 0; k < c.scaled.size(); ++k)
            EXPECT_DOUBLE_EQ(s.problem.statistics.covariance[k], c.scaled[k]) << k;
        EXPECT_EQ(s.problem.solution.error_count, 0);
    }
}

TEST_F(AnalysisTest, CovarianceMatrixMatchesThePairFormulaAndIsSymmetric) {
    // Sizes that exercise the blocked product's edges: odd fund counts, return
    // counts that are not multiples of the vector width or of the block.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0005, 0.01);
    for (auto [n, m] : {std::pair{7, 259}, std::pair{12, 513}, std::pair{3, 3}}) {
        std::vector<std::pair<std::string, std::vector<double>>> funds;
        // Half of this shared series goes into every fund, which gives any two of them an expected
        // correlation of 0.25 / 1.25 = 0.2 and keeps the entries off the diagonal from being mere
        // noise around zero.
        std::vector<double> common(static_cast<size_t>(m));
        for (auto& x : common) x = noise(rng);
        for (int i = 0; i < n; ++i) {
            std::vector<double> r(static_cast<size_t>(m));
            for (int k = 0; k < m; ++k) r[k] = 0.5 * common[k] + noise(rng);
            funds.push_back({"F" + std::to_string(i), r});
        }
        Analysis s = WithReturns(funds);
        s.ComputeCovariance();
        for (size_t i = 0; i < size_t(n); ++i) {
            for (size_t j = 0; j < size_t(n); ++j) {
                EXPECT_EQ(s.problem.cov(i, j), s.problem.cov(j, i));  // bit for bit
                const double plain = s.Covariance(s.series[i], s.series[j]);
                // The two ways may add the products in a different order, so they agree only up to
                // rounding: a relative 1e-12, with a small absolute floor for entries close to
                // zero.
                EXPECT_NEAR(s.problem.cov(i, j), plain, 1e-15 + 1e-12 * std::fabs(plain));
            }
        }
        EXPECT_EQ(s.problem.solution.error_count, 0);
    }
}

// Squares of 1e200 exceed the range of a double, so Big's variance is not finite. Its products
// with Small stay near 1e199, which is why only the pair Big and Big is reported.
TEST_F(AnalysisTest, CovarianceThatIsNotFiniteIsALineAndZero) {
    Analysis s = WithReturns({{"Big", {1e200, -1e200, 1e200}}, {"Small", {0.1, 0.2, 0.3}}});
    s.ComputeCovariance();
    EXPECT_EQ(Errors(s), std::vector<std::string>{"error en calcul de la covariança de les series Big i Big"});
    EXPECT_EQ(s.problem.statistics.covariance[0], 0);
    for (double x : s.problem.statistics.covariance) EXPECT_TRUE(std::isfinite(x));
    // The pair formula takes the same path.
    Analysis t = WithReturns({{"Big", {1e200, -1e200, 1e200}}});
    // A fresh object is used so that its error list holds nothing but the line from this call.
    EXPECT_EQ(t.Covariance(t.series[0], t.series[0]), 0);
    EXPECT_EQ(Errors(t), std::vector<std::string>{"error en calcul de la covariança de les series Big i Big"});
}

}  // namespace
}  // namespace merivo::test
