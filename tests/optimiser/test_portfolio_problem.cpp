// The constraint model, the error list, the LP/QP solves through the real
// solver, the return row, the conversions and the feasibility check with its
// explanation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "core/precondition.h"
#include "core/regional.h"
#include "core/runerror.h"
#include "optimiser/portfolio_problem.h"
#include "problem_fixture.h"
#include "support/recording_host.h"

namespace merivo {
namespace {

using test::Diagonal;
using test::ProblemCase;
using test::Row;

// Tests also give this name to a user's row, to show that the name alone does not make a row the
// return row.
constexpr const char* kReturnRow = "restriccio sobre la rendibilitat de la cartera";

// Three funds, uncorrelated, variances 1, 4 and 9 (x 1e-4).
ProblemCase ThreeFunds() {
    // No limits or rows are set here. After Load the funds run from 0 to 1 and the budget row is
    // the sole restriction, as the accessor test below confirms.
    ProblemCase s;
    s.expected_returns = {0.001, 0.002, 0.003};
    s.cov = Diagonal({1e-4, 4e-4, 9e-4});
    return s;
}

TEST(ErrorList, KeepsNinetyNineLinesThenTooManyErrors) {
    PortfolioProblem p;
    EXPECT_EQ(p.solution.error_count, -1);
    EXPECT_EQ(p.get_error(0), "");
    for (int i = 1; i <= 150; ++i) p.add_error("line " + std::to_string(i));
    EXPECT_EQ(p.solution.error_count, 100);
    EXPECT_EQ(p.solution.errors.size(), 100u);
    EXPECT_EQ(p.get_error(0), "line 1");
    EXPECT_EQ(p.get_error(98), "line 99");
    EXPECT_EQ(p.get_error(99), "Too many errors!");
    // SIZE_MAX is what an index of -1 turns into, so it must read as out of range, like 100, the
    // first index past the end.
    EXPECT_EQ(p.get_error(SIZE_MAX), "");
    EXPECT_EQ(p.get_error(100), "");
}

// A row is void when its coefficients are all exactly zero and 0 lies within its limits, ends
// included. An empty coefficient list counts as all zero, 1e-300 does not count as zero, and a NaN
// limit makes the row non-void.
TEST(ConstraintModel, IsVoidRestriction) {
    struct Case {
        std::vector<double> coef;
        double min, max;
        bool isVoid;
    } cases[] = {
        {{0, 0, 0}, 0, 1, true},  // every portfolio satisfies it
        {{0, 0, 0}, 0.2, 1, false},  // no portfolio does: kept, the check refuses it
        {{0, 0, 0}, -1, 0, true},   {{0, 0, 0}, 0, 0, true},       {{0, 0, 0}, -0.5, -0.1, false},
        {{}, 0, 1, true},           {{0, 1e-300, 0}, 0, 1, false}, {{0, 0, 0}, std::nan(""), 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortfolioProblem::IsVoidRestriction(Row("r", c.coef, c.min, c.max)), c.isVoid)
            << c.min << " .. " << c.max;
}

// The get_ and set_ accessors forgive a bad index: reads give a default and writes are dropped.
// cov() is stricter and throws, as the next test shows.
TEST(ConstraintModel, AccessorsReadDefaultsOutOfRangeAndIgnoreWritesThere) {
    PortfolioProblem p;
    test::Load(p, ThreeFunds());
    p.solution.weights = {0.2, 0.3, 0.5};
    // Reads in range, and the covariance divided by factor.
    EXPECT_DOUBLE_EQ(p.get_expected_return(1), 0.002);
    EXPECT_DOUBLE_EQ(p.get_weight(2), 0.5);
    EXPECT_DOUBLE_EQ(p.get_max_weight(0), 1.0);
    // The stored covariance is multiplied by factor and divided again on reading, so the result
    // may differ in the last digits and needs a tolerance.
    EXPECT_NEAR(p.get_covariance(2, 2), 9e-4, 1e-18);
    // With a factor of 1 the scaled and unscaled values would coincide, and the covariance checks
    // around this line would prove nothing.
    EXPECT_NE(p.statistics.factor, 1.0);
    // The setter takes an unscaled covariance and scales it on storing, while cov() gives the
    // scaled value as it is stored.
    p.set_covariance(0, 1, 2e-4);
    EXPECT_DOUBLE_EQ(p.cov(0, 1), 2e-4 * p.statistics.factor);

    // 3 is the first index past the funds, 32767 the largest int16_t and SIZE_MAX a wrapped -1, so
    // the range test must hold without narrowing or overflowing the index.
    for (size_t i : {size_t(3), size_t(4), size_t(32767), SIZE_MAX}) {
        EXPECT_EQ(p.get_expected_return(i), 0.0) << i;
        EXPECT_EQ(p.get_weight(i), 0.0) << i;
        EXPECT_EQ(p.get_min_weight(i), 0.0) << i;
        EXPECT_EQ(p.get_max_weight(i), 0.0) << i;
        EXPECT_EQ(p.get_covariance(i, 0), 0.0) << i;
        EXPECT_EQ(p.get_covariance(0, i), 0.0) << i;
        // 7 occurs nowhere in the loaded data, so a stray write would show when the whole vectors
        // are compared after the loop.
        p.set_expected_return(i, 7);
        p.set_weight(i, 7);
        p.set_min_weight(i, 7);
        p.set_max_weight(i, 7);
        p.set_covariance(i, i, 7);
    }
    EXPECT_EQ(p.statistics.expected_returns, (std::vector<double>{0.001, 0.002, 0.003}));
    EXPECT_EQ(p.solution.weights, (std::vector<double>{0.2, 0.3, 0.5}));
    EXPECT_EQ(p.min_weights, std::vector<double>(3, 0.0));
    EXPECT_EQ(p.max_weights, std::vector<double>(3, 1.0));

    // Rows: 0 ... restriction_row_count - 1; outside, the placeholder with fund_count zero coefficients.
    for (size_t i : {size_t(1), size_t(2), SIZE_MAX - 2}) {
        LinearRestriction v = p.get_restriction_row(i);
        EXPECT_EQ(v.name, "void restriction") << i;
        EXPECT_EQ(v.n(), 3);
        EXPECT_EQ(v.min, 0.0);
        EXPECT_EQ(v.max, 0.0);
        EXPECT_EQ(v.coef, std::vector<double>(3, 0.0));
    }
    // Index 1 equals the row count. Writing there must not append a row.
    p.set_restriction_row(1, Row("x", {1, 1, 1}, 0, 0));
    EXPECT_EQ(p.restriction_rows.size(), 1u);

    // Points: the bounds of frontier_points; outside, an empty point.
    p.solution.frontier_points.assign(2, Portfolio{1.5, 2.5, {1, 0, 0}});
    EXPECT_EQ(p.get_frontier_point(1).annual_return, 1.5);
    EXPECT_TRUE(p.get_frontier_point(2).weights.empty());
    EXPECT_EQ(p.get_frontier_point(-1).annual_return, 0.0);
    p.set_frontier_point(2, Portfolio{9, 9, {}});
    EXPECT_EQ(p.solution.frontier_points.size(), 2u);
}

// Both overloads of cov() check the two indexes and the number of stored covariances before they
// touch the vector, and throw PreconditionError instead of returning a default.
TEST(ConstraintModel, ACovarianceOutsideTheFundsIsTheCallersFault) {
    PortfolioProblem p;
    p.fund_count = 2;
    p.statistics.covariance = {1, 2, 2, 5};
    EXPECT_EQ(p.cov(1, 0), 2);
    struct Case {
        const char* name;
        int fund_count;
        size_t i, j;
        const char* came;
    };
    // In the last case both indexes are below fund_count, but 3 funds need 9 covariances and 4 are
    // held, so element (2, 2) at offset 8 would lie past the end. The first text spells out
    // SIZE_MAX for a 64-bit size_t.
    const std::vector<Case> cases = {
        {"an index from below the first", 2, SIZE_MAX, 0,
         "cov(18446744073709551615, 0) over 2 funds and 4 covariances"},
        {"a fund past the last", 2, 0, 2, "cov(0, 2) over 2 funds and 4 covariances"},
        {"fewer covariances than funds need", 3, 2, 2, "cov(2, 2) over 3 funds and 4 covariances"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.fund_count = static_cast<int16_t>(c.fund_count);
        try {
            // Reading through a const reference picks the const overload. The assignment after the
            // catch block goes through the other one, which returns something writable.
            const PortfolioProblem& read = p;
            read.cov(c.i, c.j);
            ADD_FAILURE() << "no error";
        } catch (const PreconditionError& e) {
            EXPECT_EQ(e.Came(), c.came);
        }
        EXPECT_THROW(p.cov(c.i, c.j) = 0, PreconditionError);
    }
}

// Rows and frontier points go in and out by value. Changing the copy that was read, or the
// original after it was stored, must leave the problem as it was.
TEST(ConstraintModel, RecordCopiesNeverShareStorage) {
    PortfolioProblem p;
    test::Load(p, ThreeFunds());
    LinearRestriction r = p.get_restriction_row(0);
    r.coef[0] = 42;
    EXPECT_EQ(p.restriction_rows[0].coef[0], 1.0);
    LinearRestriction mine = Row("mine", {1, 2, 3}, 0, 1);
    p.set_restriction_row(0, mine);
    mine.coef[1] = 99;
    EXPECT_EQ(p.restriction_rows[0].coef[1], 2.0);

    p.solution.frontier_points.assign(1, Portfolio{1, 2, {0.5, 0.5, 0}});
    Portfolio c = p.get_frontier_point(0);
    c.weights[0] = 7;
    EXPECT_EQ(p.solution.frontier_points[0].weights[0], 0.5);
    Portfolio d{3, 4, {1, 0, 0}};
    p.set_frontier_point(0, d);
    d.weights[0] = 8;
    EXPECT_EQ(p.solution.frontier_points[0].weights[0], 1.0);
}

// A year has 260 / lag periods, so a lag of 5 gives 52. A period return of 0.001 becomes 0.001 *
// 52 * 100 = 5.2 % a year. Variance also grows with the periods, so risk is 100 times the root of
// variance * 52.
TEST(Conversions, TwoHundredSixtyTradingDays) {
    PortfolioProblem p;
    p.parameters.lag = 5;
    EXPECT_NEAR(p.AnnualReturn(0.001), 5.2, 1e-12);
    EXPECT_NEAR(p.ReturnToPeriod(5.2), 0.001, 1e-15);
    EXPECT_NEAR(p.AnnualRisk(1e-4), 100 * std::sqrt(1e-4 * 52), 1e-12);
    for (double lag : {1.0, 5.0, 20.0, 260.0}) {
        p.parameters.lag = lag;
        for (double x : {0.0, 3.7, -12.5, 150.0}) {
            EXPECT_NEAR(p.AnnualReturn(p.ReturnToPeriod(x)), x, 1e-12) << lag;
            // Risk goes through a square on the way to variance, which loses the sign, so the
            // round trip is tried with absolute values.
            EXPECT_NEAR(p.AnnualRisk(p.RiskToVariance(std::fabs(x))), std::fabs(x), 1e-12) << lag;
        }
    }
    // Rounding can leave a variance a hair below zero: that is no risk, not NaN.
    EXPECT_EQ(p.AnnualRisk(-1e-20), 0.0);
}

// A lag of 0 is refused by all four conversions as a division by zero. A lag of -5 gives -52
// periods and so a negative number under the root. That raises error 5, whereas a slightly
// negative variance with a valid lag is taken as zero.
TEST(Conversions, ALagWithoutPeriodsRaisesTheEnginesNumbers) {
    struct Case {
        double lag;
        double (PortfolioProblem::*convert)(double) const;
        long number;
        const char* description;
    } cases[] = {
        {0, &PortfolioProblem::AnnualReturn, 11, "Division by zero"},
        {0, &PortfolioProblem::AnnualRisk, 11, "Division by zero"},
        {0, &PortfolioProblem::ReturnToPeriod, 11, "Division by zero"},
        {0, &PortfolioProblem::RiskToVariance, 11, "Division by zero"},
        {-5, &PortfolioProblem::AnnualRisk, 5, "Invalid procedure call or argument"},
    };
    for (const auto& c : cases) {
        PortfolioProblem p;
        p.parameters.lag = c.lag;
        try {
            (p.*c.convert)(1);
            // Reached when the conversion returns normally. Without it, a missing error would let
            // the case pass.
            ADD_FAILURE() << c.description << " not raised";
        } catch (const RunError& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_EQ(e.Description(), c.description);
        }
    }
}

TEST(Portfolio, ReturnAndVarianceOfAWeightVector) {
    PortfolioProblem p;
    ProblemCase s = ThreeFunds();
    // Both halves are set because the matrix must stay symmetric. The pair then counts twice in
    // the variance: 2 * 0.5 * 0.5 * 1e-4 = 0.5e-4, on top of 0.25e-4 and 1e-4 from the two funds
    // alone.
    s.cov[0][1] = s.cov[1][0] = 1e-4;
    test::Load(p, s);
    const std::vector<double> w{0.5, 0.5, 0};
    EXPECT_NEAR(PortfolioProblem::PortfolioReturn(p.statistics.expected_returns, w), 0.0015, 1e-18);
    EXPECT_NEAR(p.PortfolioVariance(w), 0.25e-4 + 1e-4 + 0.5e-4, 1e-18);
    // An empty weight vector gives 0 although three returns are present, so the sum must not read
    // weights that are not there.
    EXPECT_EQ(PortfolioProblem::PortfolioReturn(p.statistics.expected_returns, {}), 0.0);
    EXPECT_EQ(p.PortfolioVariance({}), 0.0);
}

TEST(ReturnRow, AddSetRemove) {
    PortfolioProblem p;
    ProblemCase s = ThreeFunds();
    s.rows = {Row("renda variable", {1, 1, 0}, 0, 0.8)};
    test::Load(p, s);
    // A yearly percentage. The row's limit comes out as 0.001 a period, which is 5.2 / 100 / 52
    // and so matches a lag of 5.
    p.parameters.fixed_value = 5.2;
    p.AddReturnRestriction();
    // The user's row and the budget row come first, so the return row lands at index 2.
    ASSERT_EQ(p.restriction_row_count, 3);
    EXPECT_EQ(p.restriction_rows[2].name, kReturnRow);
    // With the expected returns as coefficients, the row's value is the portfolio's return for one
    // period.
    EXPECT_EQ(p.restriction_rows[2].coef, p.statistics.expected_returns);
    EXPECT_NEAR(p.restriction_rows[2].min, 0.001, 1e-15);

    // A second add moves the row already there.
    p.parameters.fixed_value = 10.4;
    p.AddReturnRestriction();
    ASSERT_EQ(p.restriction_row_count, 3);
    EXPECT_EQ(p.restriction_rows.size(), 3u);
    EXPECT_NEAR(p.restriction_rows[2].min, 0.002, 1e-15);
    EXPECT_NEAR(p.restriction_rows[2].max, 0.002, 1e-15);

    // Unlike fixed_value, these limits are already period returns and are stored without
    // conversion.
    p.SetReturnRestriction(0.001, 0.003);
    EXPECT_EQ(p.restriction_rows[2].min, 0.001);
    EXPECT_EQ(p.restriction_rows[2].max, 0.003);

    // Rows after the return row move up when it goes.
    p.restriction_rows.push_back(Row("darrera", {0, 0, 1}, 0, 1));
    // The count is kept apart from the vector, so a row pushed by hand has to be counted by hand
    // too.
    p.restriction_row_count = 4;
    p.RemoveReturnRestriction();
    ASSERT_EQ(p.restriction_row_count, 3);
    EXPECT_EQ(p.restriction_rows[2].name, "darrera");
    EXPECT_EQ(p.restriction_rows[2].coef, (std::vector<double>{0, 0, 1}));

    // Without a return row, remove and set change nothing.
    const auto before = p.restriction_rows;
    p.RemoveReturnRestriction();
    p.SetReturnRestriction(1, 2);
    EXPECT_EQ(p.restriction_row_count, 3);
    ASSERT_EQ(p.restriction_rows.size(), before.size());
    for (size_t j = 0; j < before.size(); ++j) {
        EXPECT_EQ(p.restriction_rows[j].name, before[j].name);
        EXPECT_EQ(p.restriction_rows[j].min, before[j].min);
        EXPECT_EQ(p.restriction_rows[j].coef, before[j].coef);
    }
}

// Each problem type runs on a set whose first row borrows the return row's name. Were the return
// row looked up by name, the search would overwrite this row's limits or remove it at the end.
TEST(ReturnRow, AUsersRowUnderItsNameIsTheUsers) {
    // "Fund 1 at least 50 %", named as the return row is: every problem type
    // keeps it and its limits; only the row the search adds is the return row.
    struct Case {
        const char* what;
        bool (PortfolioProblem::*run)();
    } cases[] = {{"minimum risk", &PortfolioProblem::MinRisk},
                 {"maximum return", &PortfolioProblem::MaxReturn},
                 {"fixed return", &PortfolioProblem::MinRiskFixedReturn},
                 {"fixed risk", &PortfolioProblem::MaxReturnFixedRisk},
                 {"optimal point", &PortfolioProblem::OptimalPoint}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingHost host;
        ProblemCase s = ThreeFunds();
        s.rows = {Row(kReturnRow, {1, 0, 0}, 0.5, 1)};
        // Despite their names, the fields read from these two hold period figures here: a return
        // and a variance. Their means are passed through AnnualReturn or AnnualRisk to give the
        // yearly target in fixed_value.
        Portfolio vmin, emax;
        ASSERT_TRUE(test::Extremes(s, vmin, emax));
        PortfolioProblem p;
        test::Load(p, s);
        // Targets half-way along the frontier, so the searches run.
        p.parameters.fixed_value = c.run == &PortfolioProblem::MaxReturnFixedRisk
                                       ? p.AnnualRisk((vmin.annual_risk + emax.annual_risk) / 2)
                                       : p.AnnualReturn((vmin.annual_return + emax.annual_return) / 2);
        p.parameters.point_count = 5;
        EXPECT_TRUE((p.*c.run)());
        EXPECT_EQ(p.solution.error_count, 0) << p.get_error(0);
        // The user's row and the budget row remain. A return row added during the search must be
        // gone by the time the call returns.
        ASSERT_EQ(p.restriction_row_count, 2);
        EXPECT_EQ(p.restriction_rows[0].name, kReturnRow);
        EXPECT_EQ(p.restriction_rows[0].min, 0.5);
        EXPECT_EQ(p.restriction_rows[0].max, 1);
        EXPECT_EQ(p.restriction_rows[0].coef, (std::vector<double>{1, 0, 0}));
        EXPECT_EQ(p.restriction_rows[1].role, RowRole::Budget);
        // The user's limit has to bind the solution as well as survive in the list. The small
        // margin allows for solver rounding.
        EXPECT_GE(p.solution.weights[0], 0.5 - 1e-9);
    }
}

// Mode 1 maximises and mode 0 minimises. At the maximum, fund 3 fills its limit of 0.6 and the
// other 0.4 goes to fund 2, giving 0.0018 + 0.0008 = 0.0026. At the minimum everything sits in
// fund 1.
TEST(Solves, LinearProgrammeMaximisesAndMinimisesTheReturn) {
    PortfolioProblem p;
    ProblemCase s = ThreeFunds();
    s.max_weights = {1, 1, 0.6};
    test::Load(p, s);
    std::vector<double> w(3, 0.0);
    double obj = 0;
    bool ok = false;
    int32_t mode = 1;
    p.SolveLP(obj, w, mode, ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(obj, 0.6 * 0.003 + 0.4 * 0.002, 1e-12);  // positive: the maximum itself
    EXPECT_LT(test::MaxDiff(w, {0, 0.4, 0.6}), 1e-9);
    mode = 0;
    p.SolveLP(obj, w, mode, ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(obj, 0.001, 1e-12);
    EXPECT_LT(test::MaxDiff(w, {1, 0, 0}), 1e-9);
}

// The factor scales the numbers the solver sees and must cancel out of the result. With variances
// 1e-4 and 4e-4 the weights are 0.8 and 0.2, and the variance is 0.64 * 1e-4 + 0.04 * 4e-4 =
// 0.8e-4.
TEST(Solves, QuadraticObjectiveIsTheUnscaledVarianceWhateverTheFactor) {
    ProblemCase s;
    s.expected_returns = {0.001, 0.002};
    s.cov = {{1e-4, 0}, {0, 4e-4}};
    // The last factor brings the largest stored covariance to 1000.
    for (double factor : {1.0, 500.0, 1000.0 / 4e-4}) {
        PortfolioProblem p;
        test::Load(p, s);
        p.statistics.factor = factor;
        // Factor and stored covariances must change together, or reads would divide by the wrong
        // number. k / 2 is the row and k % 2 the column, so k = 2 is element (1, 0).
        for (size_t k = 0; k < 4; ++k) p.statistics.covariance[k] = s.cov[k / 2][k % 2] * factor;
        std::vector<double> w(2, 0.0);
        double v = 0;
        bool ok = false;
        int32_t mode = 0;
        p.SolveQP(v, w, mode, ok);
        ASSERT_TRUE(ok) << factor;
        // Closed form for two uncorrelated funds: w1 = b / (a + b).
        EXPECT_LT(test::MaxDiff(w, {0.8, 0.2}), 1e-9) << factor;
        EXPECT_NEAR(v, 0.8e-4, 1e-13) << factor;
        EXPECT_NEAR(v, p.PortfolioVariance(w), 1e-13) << factor;
    }
}

// A failed solve must report ok as false, leave the caller's weights exactly as they were and give
// a finite objective, whether the cause is an impossible set or a NaN in the data.
TEST(Solves, AFailedSolveKeepsTheWeightsAndNeverGivesNaN) {
    struct Case {
        const char* what;
        void (*spoil)(PortfolioProblem&);
    } cases[] = {
        {"row max below min",
         [](PortfolioProblem& p) {
             p.restriction_rows.insert(p.restriction_rows.begin(), Row("x", {1, 0, 0}, 0.6, 0.4));
         }},
        {"zero row 0.2 .. 1",
         [](PortfolioProblem& p) {
             // All-zero coefficients can only add up to 0, which lies below the minimum of 0.2.
             p.restriction_rows.insert(p.restriction_rows.begin(), Row("x", {0, 0, 0}, 0.2, 1));
         }},
        {"bounds below the budget",
         [](PortfolioProblem& p) {
             // The three limits add up to 0.9, so the weights cannot reach the budget of 1.
             p.max_weights = {0.3, 0.3, 0.3};
         }},
        {"NaN return", [](PortfolioProblem& p) { p.statistics.expected_returns[1] = std::nan(""); }},
        {"NaN covariance", [](PortfolioProblem& p) { p.statistics.covariance[4] = std::nan(""); }},
    };
    for (const auto& c : cases) {
        PortfolioProblem p;
        test::Load(p, ThreeFunds());
        c.spoil(p);
        // Some cases insert a row straight into the vector, which leaves the count behind. Without
        // this update the last row, the budget, would fall outside it.
        p.restriction_row_count = static_cast<int16_t>(p.restriction_rows.size());
        const std::vector<double> before{0.25, 0.25, 0.5};
        for (bool quadratic : {false, true}) {
            // The QP does not read the returns, the LP not the covariance.
            if ((std::string(c.what) == "NaN return" && quadratic) ||
                (std::string(c.what) == "NaN covariance" && !quadratic))
                continue;
            std::vector<double> w = before;
            double obj = 0;
            // Starts as true so that the solve itself has to clear it.
            bool ok = true;
            int32_t mode = quadratic ? 0 : 1;
            if (quadratic)
                p.SolveQP(obj, w, mode, ok);
            else
                p.SolveLP(obj, w, mode, ok);
            EXPECT_FALSE(ok) << c.what << (quadratic ? " QP" : " LP");
            EXPECT_EQ(w, before) << c.what;
            EXPECT_TRUE(std::isfinite(obj)) << c.what;
        }
    }
}

struct FeasibilityCase {
    const char* what;
    // Edits a fresh ThreeFunds set before it is loaded, so no case sees another's changes.
    void (*shape)(ProblemCase&);
    bool feasible;
    std::string explanation;  // after the first line and a blank line
};

// The explanation names the narrowest cause: crossed limits of a fund or row, weight sums that
// miss the budget, a single row out of reach, or a pair of rows that clash.
TEST(CheckRestrictions, RefusesImpossibleSetsAndSaysWhy) {
    // The expected texts have a point as decimal separator, so a setting left by another test must
    // not leak in.
    SetRegional(Regional{});
    const FeasibilityCase cases[] = {
        {"feasible rows",
         [](ProblemCase& s) {
             s.rows = {Row("renda variable", {1, 1, 0}, 0.2, 0.6)};
         },
         true, ""},
        {"kept all-zero row",
         [](ProblemCase& s) {
             s.rows = {Row("buida", {0, 0, 0}, 0.2, 1)};
         },
         false,
         "la restricció \"buida\" només pot valer entre 0.0 % i 0.0 % amb els límits de pes dels fons, fora del seu "
         "interval de 20.0 % a 100.0 %"},
        {"minimum weights above the budget",
         [](ProblemCase& s) {
             s.min_weights = {0.5, 0.4, 0.3};
         },
         false, "la suma dels pesos mínims dels fons és del 120.0 %, per sobre del 100.0 %"},
        {"maximum weights below the budget",
         [](ProblemCase& s) {
             s.max_weights = {0.3, 0.3, 0.3};
         },
         false, "la suma dels pesos màxims dels fons és del 90.0 %, per sota del 100.0 %"},
        {"row range outside its limits under bounds and budget",
         [](ProblemCase& s) {
             s.max_weights = {0.5, 0.5, 0.5};
             // Fund 3 can take at most 0.5, so funds 1 and 2 together hold at least 0.5, above
             // this row's maximum of 0.4.
             s.rows = {Row("fons 1 i 2", {1, 1, 0}, 0, 0.4)};
         },
         false,
         "la restricció \"fons 1 i 2\" només pot valer entre 50.0 % i 100.0 % amb els límits de pes dels fons, fora "
         "del seu interval de 0.0 % a 40.0 %"},
        {"row with its minimum above its maximum",
         [](ProblemCase& s) {
             s.rows = {Row("al revés", {1, 0, 0}, 0.6, 0.4)};
         },
         false, "la restricció \"al revés\" té el mínim (60.0 %) per sobre del màxim (40.0 %)"},
        {"fund bounds crossed",
         [](ProblemCase& s) {
             // The minimums add up to 0.5 and the maximums to 2.4, so the budget is within reach
             // and the crossed pair is the sole cause. The fund at index 1 is shown as number 2.
             s.min_weights = {0, 0.5, 0};
             s.max_weights = {1, 0.4, 1};
         },
         false, "fons 2: el pes mínim (50.0 %) és superior al pes màxim (40.0 %)"},
        {"two rows that clash only together",
         [](ProblemCase& s) {
             // A wants at least 0.6 in fund 1, while B allows at most 0.5 in funds 1 and 2
             // together. Either can be met alone. C holds for any weights from 0 to 1 and sits
             // between them to show that it is not blamed.
             s.rows = {Row("A", {1, 0, 0}, 0.6, 1), Row("C", {0, 0, 1}, 0, 1), Row("B", {1, 1, 0}, 0, 0.5)};
         },
         false, "les restriccions \"A\" i \"B\" no es poden complir alhora amb els límits de pes dels fons"},
        {"a user's row under the budget row's name",
         [](ProblemCase& s) {
             // Under a budget of 1 this row's value is fixed at 1, outside 0.5 to 0.5. It must be
             // explained as a user's row and not mistaken for the budget row.
             s.rows = {Row("suma de pessos igual a 1", {1, 1, 1}, 0.5, 0.5)};
         },
         false,
         "la restricció \"suma de pessos igual a 1\" només pot valer entre 100.0 % i 100.0 % amb els límits de pes "
         "dels fons, fora del seu interval de 50.0 % a 50.0 %"},
        {"a user's row under the return row's name",
         [](ProblemCase& s) {
             s.rows = {Row(kReturnRow, {1, 0, 0}, 0.6, 0.4)};
         },
         false,
         "la restricció \"restriccio sobre la rendibilitat de la cartera\" té el mínim (60.0 %) per sobre del màxim "
         "(40.0 %)"},
    };
    for (const auto& c : cases) {
        test::RecordingHost host;
        ProblemCase s = ThreeFunds();
        c.shape(s);
        PortfolioProblem p;
        test::Load(p, s);
        // Recognisable weights, to show that the check does not store its own trial solution over
        // them.
        p.solution.weights = {0.1, 0.2, 0.7};
        EXPECT_EQ(p.CheckRestrictions(), c.feasible) << c.what;
        // The check leaves the expected returns at zero whether it passes or not, so a caller that
        // still needs them has to fill them in again afterwards.
        EXPECT_EQ(p.statistics.expected_returns, std::vector<double>(3, 0.0)) << c.what;
        EXPECT_EQ(p.solution.weights, (std::vector<double>{0.1, 0.2, 0.7})) << c.what;
        // An impossible set is reported through the host's message, not through the error list.
        EXPECT_EQ(p.solution.error_count, 0) << c.what;
        if (c.feasible) {
            EXPECT_TRUE(host.messages.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(host.messages.size(), 1u) << c.what;
        EXPECT_EQ(host.messages[0].text, "error: les restriccions no es poden satisfer\n\n" + c.explanation) << c.what;
        EXPECT_EQ(host.messages[0].caption, "Tarquel");
        EXPECT_EQ(host.messages[0].buttons, Buttons::OK);
    }
}

TEST(CheckRestrictions, AClashAmongManyRowsIsNamedWithinABoundedSearch) {
    // Two rows that clash only together among hundreds that hold: the
    // explanation names the two, and the solver calls it takes do not grow
    // with the rows.
    SetRegional(Regional{});
    // The same limit on solver calls applies to both sizes. A search that dropped rows one at a
    // time would exceed it with 100 rows already.
    for (int many : {100, 1000}) {
        SCOPED_TRACE(many);
        test::RecordingHost host;
        ProblemCase s;
        s.expected_returns.assign(5, 0.001);
        s.cov = Diagonal({1e-4, 2e-4, 3e-4, 4e-4, 5e-4});
        // A fixed seed makes the rows repeatable. Different standard libraries may still draw
        // different numbers, so the test relies on how the limits are built and not on particular
        // values.
        std::mt19937 gen(static_cast<unsigned>(many));
        std::uniform_real_distribution<double> U(0, 1);
        // Every other row holds at a portfolio that meets "almenys" and at one
        // that meets "com a molt", so those two alone clash.
        const double xa[] = {0.3, 0.3, 0.1, 0.15, 0.15}, xb[] = {0.2, 0.2, 0.1, 0.25, 0.25};
        // Both portfolios add up to 1. The first has 0.3 + 0.3 = 0.6 in funds 1 and 2, which meets
        // the minimum of 0.55. The second has 0.2 + 0.2 + 0.1 = 0.5 in funds 1 to 3, which meets
        // the maximum of 0.5.
        for (int r = 0; r < many; ++r) {
            std::vector<double> coef(5);
            double a = 0, b = 0;
            for (int i = 0; i < 5; ++i) {
                coef[i] = U(gen) < 0.5 ? 1.0 : 0.0;
                a += coef[i] * xa[i];
                b += coef[i] * xb[i];
            }
            // The limits run from at or below the smaller of the two values to at or above the
            // larger, so both portfolios satisfy the row. Should all coefficients come out zero,
            // the interval still contains 0.
            s.rows.push_back(
                Row("R" + std::to_string(r), coef, std::min(a, b) - 0.1 * U(gen), std::max(a, b) + 0.1 * U(gen)));
        }
        // Funds 1 and 2 need 0.55 here, yet the next row allows 0.5 for funds 1 to 3, and fund 3
        // cannot be negative. The pair is placed about a third and two thirds of the way down,
        // away from both ends.
        s.rows.insert(s.rows.begin() + many / 3, Row("almenys", {1, 1, 0, 0, 0}, 0.55, 1));
        s.rows.insert(s.rows.begin() + 2 * many / 3, Row("com a molt", {1, 1, 1, 0, 0}, 0, 0.5));
        PortfolioProblem p;
        test::Load(p, s);
        int calls = 0;
        // Used here to count the solver calls that the check and its explanation make.
        p.solver = test::FaultySolver({}, &calls);
        EXPECT_FALSE(p.CheckRestrictions());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text,
                  "error: les restriccions no es poden satisfer\n\nles restriccions \"almenys\" i \"com a molt\" no es "
                  "poden complir alhora amb els límits de pes dels fons");
        EXPECT_LE(calls, 45);
    }
}

TEST(CheckRestrictions, ExplanationUsesTheDecimalSeparatorAndTheFundNames) {
    Regional r;
    r.decimal = ",";
    SetRegional(r);
    test::RecordingHost host;
    ProblemCase s = ThreeFunds();
    // Fund 2 gets limits that need a decimal, 25.5 % and 12.5 %, so the separator appears in both
    // figures of the message.
    s.min_weights = {0, 0.255, 0};
    s.max_weights = {1, 0.125, 1};
    PortfolioProblem p;
    test::Load(p, s);
    // The fund at fault has a name of its own and the others share one, so a wrong index would
    // show in the text.
    p.fund_names = {"altre", "Fons Renda Fixa", "altre"};
    EXPECT_FALSE(p.CheckRestrictions());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "error: les restriccions no es poden satisfer\n\nFons Renda Fixa: el pes mínim (25,5 %) és superior al "
              "pes màxim (12,5 %)");
    // Kept for the result page, until a check that passes.
    EXPECT_EQ(p.infeasibility, host.messages[0].text);
    // 0.1 is below the maximum of 0.125, so the limits no longer cross and funds 1 and 3 can take
    // up the rest of the budget.
    p.min_weights[1] = 0.1;
    EXPECT_TRUE(p.CheckRestrictions());
    EXPECT_EQ(p.infeasibility, "");
    // The regional settings outlive the test, so the default is put back for those that follow.
    SetRegional(Regional{});
}

}  // namespace
}  // namespace merivo
