// Daily-variation warning, returns, expected returns and the covariance matrix.
#include <cmath>
#include <random>

#include "analysis_env.h"

namespace merivo::test {
namespace {

// An analysis object holding the given price series on consecutive weekdays.
classMyData2 WithPrices(const std::vector<std::pair<std::string, std::vector<double>>>& funds, double lag = 1) {
    classMyData2 s;
    s.nfons = static_cast<int16_t>(funds.size());
    s.lag = lag;
    for (const auto& [nom, preus] : funds) {
        Serie S;
        S.nom = nom;
        S.np = static_cast<int16_t>(preus.size());
        S.preus = preus;
        S.itpl.assign(preus.size(), false);
        for (size_t j = 0; j < preus.size(); ++j) S.dates.push_back(Ymd(2024, 1, 8) + static_cast<int>(j));
        S.nret = static_cast<int16_t>(preus.size() - static_cast<size_t>(lag));
        S.ret.assign(static_cast<size_t>(S.nret), 0.0);
        s.series.push_back(S);
    }
    s.rendesp.assign(funds.size(), 0.0);
    s.covar.assign(funds.size() * funds.size(), 0.0);
    s.nerrors = 0;
    return s;
}

classMyData2 WithReturns(const std::vector<std::pair<std::string, std::vector<double>>>& funds) {
    classMyData2 s;
    s.nfons = static_cast<int16_t>(funds.size());
    for (const auto& [nom, ret] : funds) {
        Serie S;
        S.nom = nom;
        S.nret = static_cast<int16_t>(ret.size());
        S.ret = ret;
        s.series.push_back(S);
    }
    s.covar.assign(funds.size() * funds.size(), 0.0);
    s.nerrors = 0;
    return s;
}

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
        host_.messages.clear();
        classMyData2 s = WithPrices(c.funds);
        EXPECT_TRUE(s.CheckDailyVariation());
        EXPECT_EQ(s.nerrors, 0);  // a warning, never a line
        if (c.hits.empty()) {
            EXPECT_TRUE(host_.messages.empty());
            continue;
        }
        ASSERT_EQ(host_.messages.size(), 1u);
        std::string want = "ATENCIÓ: existeix variació diaria superior al 25 % en:\r\n\r\n";
        for (const auto& h : c.hits) want += h + "\r\n";
        EXPECT_EQ(host_.messages[0].text, want);
        EXPECT_EQ(host_.messages[0].caption, "Tarquel");
        EXPECT_EQ(host_.messages[0].icon, Icon::None);
        EXPECT_EQ(host_.messages[0].buttons, Buttons::OK);
    }
}

TEST_F(AnalysisTest, ReturnsOverTheLag) {
    struct Case {
        double lag;
        std::vector<double> preus;
        std::vector<double> ret;
    };
    const std::vector<Case> cases = {
        {1, {100, 110, 121}, {std::log(1.1), std::log(1.1)}},
        {2, {2, 3, 5, 7}, {std::log(5. / 2), std::log(7. / 3)}},
        {3, {1, 2, 4, 8}, {std::log(8.)}},
    };
    for (const auto& c : cases) {
        classMyData2 s = WithPrices({{"A", c.preus}}, c.lag);
        EXPECT_TRUE(s.ComputeReturns());
        ASSERT_EQ(s.series[0].ret.size(), c.ret.size());
        for (size_t j = 0; j < c.ret.size(); ++j) EXPECT_NEAR(s.series[0].ret[j], c.ret[j], 1e-15) << "lag " << c.lag;
    }
}

TEST_F(AnalysisTest, ReturnOfANonPositivePriceIsOneLineAndStops) {
    for (double bad : {0.0, -1.0}) {
        classMyData2 s = WithPrices({{"A", {1, 2, 4}}, {"B", {1, bad, 4}}, {"C", {5, 6, 7}}});
        EXPECT_FALSE(s.ComputeReturns());
        EXPECT_EQ(Errors(s), std::vector<std::string>{"error en calcul dels retorns: preu inferior o igual a 0"});
        EXPECT_NEAR(s.series[0].ret[0], std::log(2.), 1e-15);
        for (double r : s.series[1].ret) EXPECT_EQ(r, 0);  // never a NaN or an infinity
        for (double r : s.series[2].ret) EXPECT_EQ(r, 0);  // later funds untouched
    }
}

TEST_F(AnalysisTest, ExpectedReturnsUseTheDocumentsSmoothing) {
    classMyData2 s = WithReturns({{"A", {0.01, 0.02, 0.03, 0.04}}, {"B", {0.04, 0.0, 0.0, 0.0}}});
    s.rendesp.assign(2, 0.0);
    s.suavitzat = 1;
    s.lambda = 0.5;
    EXPECT_TRUE(s.ComputeExpectedReturns());
    EXPECT_NEAR(s.rendesp[0], (0.01 * 1 + 0.02 * 3 + 0.03 * 5 + 0.04 * 7) / 16, 1e-17);
    EXPECT_NEAR(s.rendesp[1], 0.04 / 16, 1e-17);
}

TEST_F(AnalysisTest, CovarianceExamples) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<double>>> funds;
        std::vector<double> covar;  // before scaling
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
        classMyData2 s = WithReturns(c.funds);
        EXPECT_TRUE(s.ComputeCovariance());
        for (size_t k = 0; k < c.covar.size(); ++k) EXPECT_DOUBLE_EQ(s.covar[k], c.covar[k]) << k;
        s.ScaleCovariance();
        EXPECT_DOUBLE_EQ(s.factor, c.factor);
        for (size_t k = 0; k < c.scaled.size(); ++k) EXPECT_DOUBLE_EQ(s.covar[k], c.scaled[k]) << k;
        EXPECT_EQ(s.nerrors, 0);
    }
}

TEST_F(AnalysisTest, CovarianceMatrixMatchesThePairFormulaAndIsSymmetric) {
    // Sizes that exercise the blocked product's edges: odd fund counts, return
    // counts that are not multiples of the vector width or of the block.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0005, 0.01);
    for (auto [n, m] : {std::pair{7, 259}, std::pair{12, 513}, std::pair{3, 3}}) {
        std::vector<std::pair<std::string, std::vector<double>>> funds;
        std::vector<double> common(static_cast<size_t>(m));
        for (auto& x : common) x = noise(rng);
        for (int i = 0; i < n; ++i) {
            std::vector<double> r(static_cast<size_t>(m));
            for (int k = 0; k < m; ++k) r[k] = 0.5 * common[k] + noise(rng);
            funds.push_back({"F" + std::to_string(i), r});
        }
        classMyData2 s = WithReturns(funds);
        s.ComputeCovariance();
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) {
                EXPECT_EQ(s.cov(i, j), s.cov(j, i));  // bit for bit
                const double plain = s.Covariance(s.series[i - 1], s.series[j - 1]);
                EXPECT_NEAR(s.cov(i, j), plain, 1e-15 + 1e-12 * std::fabs(plain));
            }
        }
        EXPECT_EQ(s.nerrors, 0);
    }
}

TEST_F(AnalysisTest, CovarianceThatIsNotFiniteIsALineAndZero) {
    classMyData2 s = WithReturns({{"Big", {1e200, -1e200, 1e200}}, {"Small", {0.1, 0.2, 0.3}}});
    s.ComputeCovariance();
    EXPECT_EQ(Errors(s), std::vector<std::string>{"error en calcul de la covariança de les series Big i Big"});
    EXPECT_EQ(s.covar[0], 0);
    for (double x : s.covar) EXPECT_TRUE(std::isfinite(x));
    // The pair formula takes the same path.
    classMyData2 t = WithReturns({{"Big", {1e200, -1e200, 1e200}}});
    EXPECT_EQ(t.Covariance(t.series[0], t.series[0]), 0);
    EXPECT_EQ(Errors(t), std::vector<std::string>{"error en calcul de la covariança de les series Big i Big"});
}

}  // namespace
}  // namespace merivo::test
