// The six problem types on small problems with known answers, through the
// real solver.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "optimiser/portfolio_problem.h"
#include "problem_fixture.h"
#include "support/recording_host.h"

namespace merivo {
namespace {

using test::Diagonal;
using test::MaxDiff;
using test::ProblemCase;
using test::Row;

// Tests compare this text for exact equality with solution.info, so spelling, accents and the
// exclamation mark all count. A target beyond either end of the frontier gets a different text
// even though a valid portfolio is returned.
constexpr const char* kSolved = "trobada solució óptima!";

// Two uncorrelated funds, variances 1 and 4 (x 1e-4): the minimum-variance
// portfolio is 80/20 with return 0.0012, the maximum return all in fund 2.
ProblemCase TwoFunds() {
    // The default bounds let every mix from all fund 1 to all fund 2 occur. With no covariance,
    // the least variance puts 4e-4 / (1e-4 + 4e-4) = 0.8 in fund 1, and its variance is 0.64 x
    // 1e-4 + 0.04 x 4e-4 = 0.8e-4. Several tests below use these figures as literals, so changing
    // a number here means changing them too.
    ProblemCase s;
    s.expected_returns = {0.001, 0.002};
    s.cov = Diagonal({1e-4, 4e-4});
    return s;
}

// Variance of the two-fund portfolio whose return is r (the return fixes it).
double TwoFundVariance(double r) {
    // The weights sum to 1, so r = 0.001 + 0.001 x w2, which is solved for w2. For r = 0.0015 both
    // weights are 0.5 and the variance is 0.25e-4 + 1e-4 = 1.25e-4. There is no cross term because
    // the funds are uncorrelated.
    const double w2 = (r - 0.001) / 0.001, w1 = 1 - w2;
    return w1 * w1 * 1e-4 + w2 * w2 * 4e-4;
}

// An fixed_value whose period return is exactly r, so a target can sit on an end.
double ExactAnnualReturn(const PortfolioProblem& p, double r) {
    // Converting to an annual figure and back can lose the last bit, and a target one bit past an
    // end may be judged outside it. The loop therefore moves R one representable double at a time,
    // up or down, until the way back gives r exactly. After 64 steps it gives up and returns the
    // last value tried, with no signal to the caller.
    double R = p.AnnualReturn(r);
    for (int k = 0; k < 64 && p.ReturnToPeriod(R) != r; ++k)
        R = std::nextafter(R, p.ReturnToPeriod(R) < r ? 1e300 : -1e300);
    return R;
}

// With one fund and the whole budget to place, weight 1 is the sole portfolio, so the linear and
// the quadratic solve must agree. The test also pins the annual scale: return is multiplied by 52
// and by 100 (0.0008 gives 4.16), while risk is the root of 52 times the variance, times 100 (2e-4
// gives about 10.2).
TEST(Extremes, OneFundIsBothEnds) {
    test::RecordingHost host;
    ProblemCase s;
    s.expected_returns = {0.0008};
    s.cov = {{2e-4}};
    PortfolioProblem a, b;
    test::Load(a, s);
    test::Load(b, s);
    EXPECT_TRUE(a.MaxReturn());
    EXPECT_TRUE(b.MinRisk());
    EXPECT_EQ(a.solution.error_count, 0);
    EXPECT_EQ(b.solution.error_count, 0);
    EXPECT_NEAR(a.solution.weights[0], 1.0, 1e-12);
    EXPECT_NEAR(b.solution.weights[0], 1.0, 1e-12);
    EXPECT_NEAR(a.solution.annual_return, b.solution.annual_return, 1e-9);
    EXPECT_NEAR(a.solution.annual_risk, b.solution.annual_risk, 1e-9);
    EXPECT_NEAR(a.solution.annual_return, 0.0008 * 52 * 100, 1e-9);
    EXPECT_NEAR(a.solution.annual_risk, std::sqrt(2e-4 * 52) * 100, 1e-9);
    EXPECT_EQ(a.solution.info, kSolved);
}

// The expected weights come from filling the caps by hand: fund 4 takes 0.2, fund 2 takes 0.25 and
// fund 5 takes 0.4, which makes 0.85. The remaining 0.15 goes to fund 3, below its cap of 0.5, and
// fund 1 gets nothing. The return per period is 0.0035.
TEST(Extremes, MaximumReturnFillsFundsInFallingOrderOfReturn) {
    test::RecordingHost host;
    ProblemCase s;
    s.expected_returns = {0.001, 0.004, 0.002, 0.005, 0.003};
    s.cov = Diagonal({1e-4, 2e-4, 3e-4, 4e-4, 5e-4});
    s.max_weights = {0.3, 0.25, 0.5, 0.2, 0.4};
    PortfolioProblem p;
    test::Load(p, s);
    EXPECT_TRUE(p.MaxReturn());
    const std::vector<double> greedy{0, 0.25, 0.15, 0.2, 0.4};
    EXPECT_LT(MaxDiff(p.solution.weights, greedy), 1e-9);
    EXPECT_NEAR(p.solution.annual_return, p.AnnualReturn(PortfolioProblem::PortfolioReturn(s.expected_returns, greedy)),
                1e-9);
    EXPECT_NEAR(p.solution.annual_risk, p.AnnualRisk(p.PortfolioVariance(greedy)), 1e-9);
}

TEST(Extremes, MinimumRiskReportsTheReturnOfTheMinimumVariancePortfolio) {
    test::RecordingHost host;
    PortfolioProblem p;
    test::Load(p, TwoFunds());
    // A return row left by an earlier search never constrains the next one.
    p.parameters.fixed_value = 10;
    // On the 52 x 100 scale, 10 a year is about 0.00192 per period, which would push fund 2 to
    // about 0.92 if the row still held. Getting 80/20 shows that MinRisk dropped it, and the row
    // count of 1 afterwards is the budget row alone.
    p.AddReturnRestriction();
    EXPECT_TRUE(p.MinRisk());
    EXPECT_EQ(p.restriction_row_count, 1);
    EXPECT_LT(MaxDiff(p.solution.weights, {0.8, 0.2}), 1e-9);
    EXPECT_NEAR(p.solution.annual_return, p.AnnualReturn(0.0012), 1e-9);
    EXPECT_NEAR(p.solution.annual_risk, p.AnnualRisk(0.8e-4), 1e-9);
}

// In the portfolios that FindExtremes fills, annual_return holds the return per period and
// annual_risk holds the variance per period, not a deviation. Other tests here rely on this when
// they pass these fields through AnnualReturn and AnnualRisk before comparing them with a
// solution, whose figures are annual.
TEST(Extremes, FindExtremesGivesPerPeriodFigures) {
    test::RecordingHost host;
    PortfolioProblem p;
    test::Load(p, TwoFunds());
    Portfolio vmin, emax;
    bool ok = false;
    p.FindExtremes(vmin, emax, ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(vmin.annual_return, 0.0012, 1e-13);
    EXPECT_NEAR(vmin.annual_risk, 0.8e-4, 1e-13);
    EXPECT_NEAR(emax.annual_return, 0.002, 1e-13);
    EXPECT_NEAR(emax.annual_risk, 4e-4, 1e-13);
    EXPECT_LT(MaxDiff(emax.weights, {0, 1}), 1e-9);
}

TEST(FixedReturn, TargetsBelowAboveInsideAndAtEachEnd) {
    struct Case {
        const char* what;
        double period;  // target return per period
        SolveOutcome outcome;
        std::string info;
        std::vector<double> weights;
    } cases[] = {
        {"below the minimum-variance return",
         0.0011,
         SolveOutcome::BelowMinimumReturn,
         "rendibilitat inferior a la minima rendibilitat asolible, es proporciona minima risc",
         {0.8, 0.2}},
        {"above the maximum return",
         0.0021,
         SolveOutcome::AboveMaximumReturn,
         "rendibilitat superior a la maxima rendibilitat asolible, es proporciona maxima rendibilitat",
         {0, 1}},
        {"inside", 0.0015, SolveOutcome::Optimal, kSolved, {0.5, 0.5}},
        {"at the minimum-variance end", 0.0012, SolveOutcome::Optimal, kSolved, {0.8, 0.2}},
        {"at the maximum-return end", 0.002, SolveOutcome::Optimal, kSolved, {0, 1}},
    };
    for (const auto& c : cases) {
        test::RecordingHost host;
        PortfolioProblem p;
        test::Load(p, TwoFunds());
        double target = c.period;
        // Comparing doubles with == works because both sides come from the same literals. The
        // solver's own ends can differ from 0.0012 and 0.002 in the last bits, and a target off by
        // that much could count as outside, so these two cases take the ends from FindExtremes.
        if (c.period == 0.0012 || c.period == 0.002) {  // the ends exactly as the solver finds them
            Portfolio vmin, emax;
            bool ok = false;
            p.FindExtremes(vmin, emax, ok);
            target = c.period == 0.002 ? emax.annual_return : vmin.annual_return;
        }
        // ExactAnnualReturn is used instead of AnnualReturn so that the routine, converting back
        // to a period, sees exactly the chosen target.
        p.parameters.fixed_value = ExactAnnualReturn(p, target);
        EXPECT_TRUE(p.MinRiskFixedReturn()) << c.what;
        EXPECT_EQ(p.solution.error_count, 0) << c.what << ": " << p.get_error(0);
        EXPECT_EQ(p.solution.outcome, c.outcome) << c.what;
        EXPECT_EQ(p.solution.info, c.info) << c.what;
        EXPECT_LT(MaxDiff(p.solution.weights, c.weights), 1e-8) << c.what;
        // Expected figures are worked out from the expected weights, not from the target, because
        // a target outside the range is answered with an end: for 0.0011 the return must be that
        // of 80/20, 0.0012.
        const double r = PortfolioProblem::PortfolioReturn(p.statistics.expected_returns, c.weights);
        EXPECT_NEAR(p.solution.annual_return, p.AnnualReturn(r), 1e-7) << c.what;
        EXPECT_NEAR(p.solution.annual_risk, p.AnnualRisk(TwoFundVariance(r)), 1e-7) << c.what;
        EXPECT_EQ(p.restriction_row_count, 1) << c.what;  // the return row is gone again
    }
}

TEST(FixedRisk, TargetsOutsideTheFrontierGiveTheNearestEnd) {
    struct Case {
        double annualRisk;
        SolveOutcome outcome;
        std::string info;
        std::vector<double> weights;
    } cases[] = {
        {200.0,
         SolveOutcome::AboveMaximumRisk,
         "risc superior al màxim risc asolible, es proporciona la rendibilitat mes alta que es pot asolir",
         {0, 1}},
        {1.0,
         SolveOutcome::BelowMinimumRisk,
         "risc inferior al minim risc asolible, es proporciona el risc mes baix que es pot asolir",
         {0.8, 0.2}},
    };
    for (const auto& c : cases) {
        test::RecordingHost host;
        PortfolioProblem p;
        test::Load(p, TwoFunds());
        p.parameters.fixed_value = c.annualRisk;
        EXPECT_TRUE(p.MaxReturnFixedRisk());
        EXPECT_EQ(p.solution.outcome, c.outcome);
        EXPECT_EQ(p.solution.info, c.info);
        EXPECT_LT(MaxDiff(p.solution.weights, c.weights), 1e-9);
        // No event is raised, so the answer comes straight from the two extremes. The solves that
        // find the extremes are not counted as events, which is why the step counts in the later
        // tests can be read as search steps alone.
        EXPECT_EQ(host.events, 0);
    }
}

TEST(FixedRisk, InsideTheFrontierFindsTheReturnOfThatRisk) {
    // Targets: the risk of the first bisection point (return 0.0016: the
    // search still takes three steps) and that of return 0.0013. Point by
    // point that is the bisection; on the path the root of its segment, with
    // no steps at all.
    for (const bool onPath : {false, true})
        for (double r : {0.0016, 0.0013, 0.00195}) {
            test::RecordingHost host;
            PortfolioProblem p;
            test::Load(p, TwoFunds());
            p.use_path = onPath;
            // The target is built from a known return, so the right answer is known too. For r =
            // 0.0016 the weights are 0.4 and 0.6, the variance is 1.6e-4 and the annual risk about
            // 9.12. Each risk above the minimum belongs to one return on the rising side of the
            // frontier.
            p.parameters.fixed_value = p.AnnualRisk(TwoFundVariance(r));
            EXPECT_TRUE(p.MaxReturnFixedRisk()) << r;
            EXPECT_EQ(p.solution.error_count, 0) << p.get_error(0);
            EXPECT_EQ(p.solution.info, kSolved);
            // The path solves for the point directly and is held to rounding error, while the
            // search stops once it is close enough, so it gets the wider tolerance.
            EXPECT_NEAR(p.solution.annual_risk, p.parameters.fixed_value, onPath ? 1e-12 : 1e-6) << r;
            EXPECT_NEAR(p.solution.annual_return, p.AnnualReturn(r), onPath ? 1e-12 : 1e-5) << r;
            const double w2 = (r - 0.001) / 0.001;
            EXPECT_LT(MaxDiff(p.solution.weights, {1 - w2, w2}), onPath ? 1e-12 : 1e-6) << r;
            if (onPath) {
                EXPECT_TRUE(p.solution.path.ok()) << p.solution.path.declined;
                EXPECT_EQ(host.events, 0) << r;
            } else {
                // The lower bound holds even when the first midpoint already hits the target. The
                // upper bound leaves room for 100 bisection steps followed by a short secant
                // phase.
                EXPECT_GE(host.events, 3) << r;
                EXPECT_LE(host.events, 120) << r;
            }
            EXPECT_EQ(p.restriction_row_count, 1);
        }
}

TEST(FixedRisk, FlatFrontierEndsTheBisectionAfterThreeSteps) {
    // Equal returns: both ends have return 0, so lo and hi never differ in
    // return; the secant then stops as soon as two variances are equal. The
    // path is the one point of least variance: no steps, the same answer.
    test::RecordingHost host;
    ProblemCase s;
    s.expected_returns = {0, 0, 0};
    s.cov = Diagonal({1e-4, 4e-4, 9e-4});
    Portfolio vmin, emax;
    ASSERT_TRUE(test::Extremes(s, vmin, emax));
    // The target below is halfway between the two variances. If the linear solve happened to end
    // on the minimum-variance portfolio, that midpoint would be the minimum itself and there would
    // be nothing to search. Since all returns are equal, the solver may end on any portfolio, so
    // the gap is checked and not assumed.
    ASSERT_GT(emax.annual_risk, vmin.annual_risk * 1.01)
        << "the test needs the maximum-return end above the minimum risk";

    for (const bool onPath : {false, true}) {
        host.events = 0;
        PortfolioProblem p;
        test::Load(p, s);
        p.use_path = onPath;
        // AnnualRisk takes a variance, so the average is taken over variances before converting.
        // No frontier point has this risk: the answer is the minimum-variance portfolio (36/49,
        // 9/49, 4/49), with a lower risk than asked and no error logged.
        p.parameters.fixed_value = p.AnnualRisk((vmin.annual_risk + emax.annual_risk) / 2);
        EXPECT_TRUE(p.MaxReturnFixedRisk());
        EXPECT_EQ(p.solution.error_count, 0) << p.get_error(0);
        // Three bisection steps and two secant steps, all on the minimum-variance portfolio.
        EXPECT_EQ(host.events, onPath ? 0 : 5);
        EXPECT_LT(MaxDiff(p.solution.weights, vmin.weights), 1e-9);
        EXPECT_NEAR(p.solution.annual_risk, p.AnnualRisk(vmin.annual_risk), 1e-9);
    }
}

// Funds 2 and 3 share the highest return (0); the least variance on that
// edge is 80/20 (0.8e-4). The tests need the linear solve to end elsewhere on it.
ProblemCase TiedTop(Portfolio& emax) {
    // The caller gets the linear solve's end through emax, since where it lands on the tied edge
    // decides which target risks are unreachable. A failure to find the extremes is recorded
    // without stopping the caller. The tests that need an end off the least-variance point assert
    // that themselves.
    ProblemCase s;
    s.expected_returns = {-0.001, 0, 0};
    s.cov = Diagonal({1e-4, 1e-4, 4e-4});
    Portfolio vmin;
    EXPECT_TRUE(test::Extremes(s, vmin, emax));
    return s;
}

TEST(FixedRisk, AnUnreachableRiskStopsTheBisectionAtOneHundredSteps) {
    // Funds 2 and 3 share the highest return (0): the linear solve may end
    // anywhere on that edge, above the least variance there (80/20, 0.8e-4).
    // A risk between the two lies on no frontier point, so the bisection
    // closes in on return 0 from below without reaching the risk.
    test::RecordingHost host;
    Portfolio emax;
    ProblemCase s = TiedTop(emax);
    ASSERT_GT(emax.annual_risk, 0.81e-4) << "the test needs the linear solve off the least-variance point";

    // On the path, whose top is that least-variance point, the risk is past
    // the top: the top is the answer, without steps.
    for (const bool onPath : {false, true}) {
        host.events = 0;
        PortfolioProblem p;
        test::Load(p, s);
        p.use_path = onPath;
        // The target is midway between the least variance of the tied edge and the variance of the
        // linear solve's end. If that end were all in fund 3, for example, this would be (0.8e-4 +
        // 4e-4) / 2 = 2.4e-4, while the frontier itself stops at 0.8e-4.
        p.parameters.fixed_value = p.AnnualRisk((0.8e-4 + emax.annual_risk) / 2);
        EXPECT_TRUE(p.MaxReturnFixedRisk());
        EXPECT_EQ(p.solution.error_count, 0) << p.get_error(0);
        if (onPath) {
            EXPECT_EQ(host.events, 0);
        } else {
            EXPECT_GT(host.events, 100);  // 100 bisection steps, then the secant
            EXPECT_LE(host.events, 120);
        }
        // Both ways end at the top of the frontier, and the looser tolerance is for the search,
        // which approaches return 0 from below. Missing the target risk is not reported as an
        // error.
        EXPECT_NEAR(p.solution.annual_return, 0, 1e-6);
        EXPECT_LT(MaxDiff(p.solution.weights, {0, 0.8, 0.2}), 1e-6);
    }
}

TEST(FixedRisk, ASecantStepPastTheMaximumReturnIsSolvedAtThatEnd) {
    // The same tied top as above, with the risk 0.0005 % above the least risk
    // there: the bisection stops close below return 0, and the secant, from
    // two points below the target on a curve that ends at return 0, steps
    // past it. No portfolio has a return above the maximum; the end is the
    // answer.
    test::RecordingHost host;
    Portfolio emax;
    ProblemCase s = TiedTop(emax);
    ASSERT_GT(emax.annual_risk, 0.81e-4) << "the test needs the linear solve off the least-variance point";

    PortfolioProblem p;
    test::Load(p, s);
    // AnnualRisk(0.8e-4) is about 6.45, and the added 0.0005 is in the same annual unit. The
    // target is thus just beyond the frontier's top, yet below the risk of the linear solve's end,
    // so it is not answered as a risk above the maximum.
    p.parameters.fixed_value = p.AnnualRisk(0.8e-4) + 0.0005;
    EXPECT_TRUE(p.MaxReturnFixedRisk());
    EXPECT_EQ(p.solution.error_count, 0) << p.get_error(0);
    // Fewer than 100 events show that the bisection stopped on closeness and not on its limit,
    // which leaves the last move to the secant.
    EXPECT_LT(host.events, 100);
    EXPECT_NEAR(p.solution.annual_return, 0, 1e-9);
    // The tolerance is far smaller than the 0.0005 added to the target, so a portfolio with the
    // requested risk would fail here. The answer has to be the end itself.
    EXPECT_NEAR(p.solution.annual_risk, p.AnnualRisk(0.8e-4), 1e-6);
    EXPECT_LT(MaxDiff(p.solution.weights, {0, 0.8, 0.2}), 1e-6);
    EXPECT_EQ(p.restriction_row_count, 1);
}

// Seven funds over three returns, one of them pinned: the covariance is
// singular and the path declined, so the points are solved one by one. At the
// maximum return the pinned return row is one row too many (the budget row
// already fixes the weights there), or, where two funds share that return,
// the face of maxima has no interior. Each end is answered as that end.
TEST(ProblemTypes, TargetsAtTheEndsOfASingularProblemAnswerThoseEnds) {
    // This text and kSolved can come with the same weights. What separates them is whether the
    // target was judged to be at the maximum or beyond it.
    const std::string kAbove =
        "rendibilitat superior a la maxima rendibilitat asolible, es proporciona maxima rendibilitat";
    enum Fixed { Return, Risk };
    // Top: a portfolio of the maximum return with these weights (a vertex) or
    // any (an edge); Bottom: the least risk.
    enum Expect { TopVertex, Top, Bottom };
    using Value = std::function<double(const PortfolioProblem&, const Portfolio& vmin, const Portfolio& emax)>;
    // Targets are functions because they depend on the extremes, which are known only once the
    // fixture has been solved. They receive the loaded problem for its conversions, and return the
    // annual figure that goes into fixed_value.
    struct Case {
        const char* what;
        Fixed fixed;
        Value fixed_value;
        std::string info;
        Expect expect;
    };
    const Case vertexCases[] = {
        {"return exactly the maximum", Return,
         [](const PortfolioProblem& p, const Portfolio&, const Portfolio& emax) {
             // A target that converts back to the solver's own maximum, bit for bit, must count as
             // reached and not as beyond.
             return ExactAnnualReturn(p, emax.annual_return);
         },
         kSolved, TopVertex},
        {"return the maximum as its annual figure", Return,
         [](const PortfolioProblem& p, const Portfolio&, const Portfolio& emax) {
             // Here the plain annual figure is used, which may come back one rounding step above
             // or below the maximum. Such a difference must still be taken as the maximum, with
             // the solved text.
             return p.AnnualReturn(emax.annual_return);
         },
         kSolved, TopVertex},
        {"return 1e-10 above the maximum", Return,
         [](const PortfolioProblem& p, const Portfolio&, const Portfolio& emax) {
             // An excess of 1e-10 a year is about 2e-14 per period. That is small but more than
             // rounding, so it must be reported as above the maximum. Together with the previous
             // case it brackets how much slack the end comparison may have: widening it past this
             // figure would change the text.
             return ExactAnnualReturn(p, emax.annual_return) + 1e-10;
         },
         kAbove, TopVertex},
        {"return exactly the minimum-variance return", Return,
         [](const PortfolioProblem& p, const Portfolio& vmin, const Portfolio&) {
             return ExactAnnualReturn(p, vmin.annual_return);
         },
         kSolved, Bottom},
        {"risk exactly the maximum return's", Risk,
         [](const PortfolioProblem& p, const Portfolio&, const Portfolio& emax) {
             return p.AnnualRisk(emax.annual_risk);
         },
         kSolved, TopVertex},
        {"risk exactly the minimum", Risk,
         [](const PortfolioProblem& p, const Portfolio& vmin, const Portfolio&) {
             return p.AnnualRisk(vmin.annual_risk);
         },
         kSolved, Bottom},
    };
    // With two funds sharing the highest return, the top is an edge and not a single point. The
    // answer may differ from the linear solve's portfolio, so these cases check the return and an
    // upper limit on the risk, not the weights.
    const Case edgeCases[] = {
        {"return exactly the maximum", Return,
         [](const PortfolioProblem& p, const Portfolio&, const Portfolio& emax) {
             return ExactAnnualReturn(p, emax.annual_return);
         },
         kSolved, Top},
        {"risk exactly the maximum return's", Risk,
         [](const PortfolioProblem& p, const Portfolio&, const Portfolio& emax) {
             return p.AnnualRisk(emax.annual_risk);
         },
         kSolved, Top},
        // Between the least risk of the edge and the linear solve's end: no
        // frontier point has it, and the search closes in on the edge.
        {"risk just below the maximum return's", Risk,
         [](const PortfolioProblem& p, const Portfolio&, const Portfolio& emax) {
             return p.AnnualRisk(emax.annual_risk) - 1e-6;
         },
         kSolved, Top},
    };
    struct Fixture {
        const char* what;
        ProblemCase s;
        std::vector<Case> cases;
    } fixtures[] = {
        {"one fund of the highest return",
         test::SevenFundsThreeReturns(),
         {std::begin(vertexCases), std::end(vertexCases)}},
        {"two funds of the highest return",
         test::SevenFundsTiedAtTheTop(),
         {std::begin(edgeCases), std::end(edgeCases)}},
    };
    for (const auto& f : fixtures) {
        Portfolio vmin, emax;
        // Extremes are taken once per fixture, apart from the problem under test, and serve both
        // to build the targets and to check the answers. The assertion ends the test at once,
        // because every later value depends on them.
        ASSERT_TRUE(test::Extremes(f.s, vmin, emax)) << f.what;
        for (const bool onPath : {false, true})
            for (const auto& c : f.cases) {
                SCOPED_TRACE(std::string(f.what) + ", " + c.what + (onPath ? ", path on" : ", path off"));
                test::RecordingHost host;
                PortfolioProblem p;
                test::Load(p, f.s);
                p.use_path = onPath;
                p.parameters.fixed_value = c.fixed_value(p, vmin, emax);
                // Both routines read the same fixed_value, as a return or as a risk, so the case
                // has to say which one to run.
                EXPECT_TRUE(c.fixed == Return ? p.MinRiskFixedReturn() : p.MaxReturnFixedRisk());
                EXPECT_EQ(p.solution.errors, std::vector<std::string>{});
                EXPECT_EQ(p.solution.info, c.info);
                double sum = 0;
                for (double w : p.solution.weights) sum += w;
                EXPECT_NEAR(sum, 1.0, 1e-9);
                if (c.expect == Bottom) {
                    // The least-risk end is judged by its risk alone. The continue is needed
                    // because the checks after it compare with the maximum-return end.
                    EXPECT_NEAR(p.solution.annual_risk, p.AnnualRisk(vmin.annual_risk), 1e-3);
                    continue;
                }
                EXPECT_NEAR(p.solution.annual_return, p.AnnualReturn(emax.annual_return), 1e-9);
                // The risk has an upper limit and no equality because a routine that minimises
                // risk on the tied edge may improve on the linear solve's choice. The return must
                // still match closely.
                EXPECT_LE(p.solution.annual_risk, p.AnnualRisk(emax.annual_risk) + 1e-7);
                if (c.expect == TopVertex) {
                    EXPECT_LT(MaxDiff(p.solution.weights, emax.weights), 1e-9);
                }
            }

        // The frontier ends at the same two portfolios.
        for (const bool onPath : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (onPath ? ", frontier, path on" : ", frontier, path off"));
            test::RecordingHost host;
            PortfolioProblem p;
            test::Load(p, f.s);
            p.use_path = onPath;
            // Six steps give seven points, the first at the least risk and the last at the highest
            // return. The last point is where the pinned return row becomes redundant, so a point
            // that failed there would show as zeros and miss the return check.
            p.parameters.point_count = 6;
            EXPECT_TRUE(p.EfficientFrontier());
            EXPECT_EQ(p.solution.errors, std::vector<std::string>{});
            ASSERT_EQ(p.solution.frontier_points.size(), 7u);
            EXPECT_NEAR(p.solution.frontier_points.front().annual_risk, p.AnnualRisk(vmin.annual_risk), 1e-7);
            EXPECT_NEAR(p.solution.frontier_points.back().annual_return, p.AnnualReturn(emax.annual_return), 1e-9);
            EXPECT_LE(p.solution.frontier_points.back().annual_risk, p.AnnualRisk(emax.annual_risk) + 1e-7);
        }
    }
}

// The point count is really the number of steps: n steps give n + 1 points, 0 to n. Status texts
// are cut down to whole percentages, not rounded, so two steps of three read 66 and not 67. There
// is one text for the start and one for each later point.
TEST(Frontier, SixPointsForFiveStepsWithTheirStatusTexts) {
    struct Case {
        int16_t point_count;
        std::vector<std::string> statuses;
    } cases[] = {
        {5, {"0 %", "20 %", "40 %", "60 %", "80 %", "100 %"}},
        {3, {"0 %", "33 %", "66 %", "100 %"}},
    };
    for (const auto& c : cases) {
        test::RecordingHost host;
        ProblemCase s;
        s.expected_returns = {0.001, 0.002, 0.0015};
        s.cov = {{1e-4, 0.2e-4, 0}, {0.2e-4, 4e-4, 0.5e-4}, {0, 0.5e-4, 2e-4}};
        // The extra row holds funds 2 and 3 together between 0.1 and 0.9, so fund 1 keeps at least
        // 0.1. The best return is then 0.9 x 0.002 + 0.1 x 0.001 = 0.0019, not the 0.002 of fund 2
        // alone.
        s.rows = {Row("fons 2 i 3", {0, 1, 1}, 0.1, 0.9)};
        PortfolioProblem p;
        test::Load(p, s);
        p.parameters.point_count = c.point_count;
        Portfolio vmin, emax;
        bool ok = false;
        p.FindExtremes(vmin, emax, ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(p.EfficientFrontier());
        EXPECT_EQ(p.solution.error_count, 0) << p.get_error(0);
        EXPECT_EQ(host.statuses, c.statuses);
        // One event fewer than there are points: point 0 is the minimum-variance portfolio already
        // found with the extremes, and each later point raises one event.
        EXPECT_EQ(host.events, c.point_count);
        ASSERT_EQ(p.solution.frontier_points.size(), static_cast<size_t>(c.point_count) + 1);
        EXPECT_LT(MaxDiff(p.solution.frontier_points[0].weights, vmin.weights), 1e-12);
        EXPECT_NEAR(p.solution.frontier_points.back().annual_return, p.AnnualReturn(emax.annual_return), 1e-9);
        for (size_t i = 1; i < p.solution.frontier_points.size(); ++i) {
            // Points are evenly spaced in return, not in risk. The difference is taken per period
            // and each point is then converted to an annual figure.
            const double step = (emax.annual_return - vmin.annual_return) / c.point_count;
            EXPECT_NEAR(p.solution.frontier_points[i].annual_return,
                        p.AnnualReturn(vmin.annual_return + static_cast<double>(i) * step), 1e-9)
                << i;
            // Going up in return from the minimum-variance portfolio cannot lower the risk. The
            // small allowance covers rounding between neighbouring points that are almost equal.
            EXPECT_GE(p.solution.frontier_points[i].annual_risk, p.solution.frontier_points[i - 1].annual_risk - 1e-9)
                << i;
        }
        // The result members stay as the preparation left them.
        EXPECT_EQ(p.solution.annual_return, 0.0);
        EXPECT_EQ(p.solution.annual_risk, 0.0);
        EXPECT_EQ(p.solution.weights, std::vector<double>(3, 0.0));
        // The budget row and the one row of the case remain, which shows that the return row used
        // for tracing was taken off again.
        EXPECT_EQ(p.restriction_row_count, 2);
    }
}

TEST(Frontier, WarmPathGivesTheColdAnswerAtEveryPoint) {
    test::RecordingHost host;
    ProblemCase s;
    const int n = 12;
    // Since 7 and 12 share no factor, (i * 7) % 12 takes each value from 0 to 11 once. The twelve
    // returns are therefore distinct, from 0.0005 to 0.0027, but not in fund order.
    for (int i = 0; i < n; ++i) s.expected_returns.push_back(0.0005 + 0.0002 * ((i * 7) % n));
    s.cov.assign(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) s.cov[i][j] = 1e-5 * (i == j ? 4 + i % 5 : 1.0 + 0.1 * ((i + j) % 3));
    // A cap of 0.25 means at least four funds are held at every point. Together with the group
    // row, this makes the set of funds at a bound change along the frontier, where a reused
    // starting point could go wrong.
    s.max_weights.assign(n, 0.25);
    s.rows = {Row("primers", std::vector<double>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0.2, 0.6)};
    PortfolioProblem warm, cold;
    test::Load(warm, s);
    test::Load(cold, s);
    warm.parameters.point_count = cold.parameters.point_count = 40;
    ASSERT_TRUE(warm.EfficientFrontier());
    // This is the one setting in which the two problems differ, and it must be changed before cold
    // runs. Any gap between the results then comes from starting each solve with or without what
    // the previous one left.
    cold.solver_memory.warm_start = false;
    const bool coldOk = cold.EfficientFrontier();
    ASSERT_TRUE(coldOk);
    ASSERT_EQ(warm.solution.error_count, 0);
    ASSERT_EQ(cold.solution.error_count, 0);
    for (size_t i = 0; i < warm.solution.frontier_points.size(); ++i) {
        EXPECT_LT(MaxDiff(warm.solution.frontier_points[i].weights, cold.solution.frontier_points[i].weights), 1e-9)
            << i;
        EXPECT_NEAR(warm.solution.frontier_points[i].annual_risk, cold.solution.frontier_points[i].annual_risk, 1e-9)
            << i;
        EXPECT_GT(warm.solution.frontier_points[i].annual_risk, 0.0) << i;  // no point failed
    }
}

// Both ends have return 0, so the step is 0 / 5 = 0 and every point asks for the same return. Even
// though the linear solve may end at a higher risk, all six points must repeat the first one.
TEST(Frontier, EqualEndsGiveStepZeroAndRepeatTheMinimumVariancePortfolio) {
    test::RecordingHost host;
    ProblemCase s;
    s.expected_returns = {0, 0, 0};
    s.cov = Diagonal({1e-4, 4e-4, 9e-4});
    PortfolioProblem p;
    test::Load(p, s);
    p.parameters.point_count = 5;
    EXPECT_TRUE(p.EfficientFrontier());
    EXPECT_EQ(p.solution.error_count, 0) << p.get_error(0);
    ASSERT_EQ(p.solution.frontier_points.size(), 6u);
    for (const auto& pt : p.solution.frontier_points) {
        EXPECT_LT(MaxDiff(pt.weights, p.solution.frontier_points[0].weights), 1e-9);
        EXPECT_NEAR(pt.annual_risk, p.solution.frontier_points[0].annual_risk, 1e-9);
    }
}

// The ratio is (return - rate) / risk, and the search stops at the first point where it falls.
// Rates of -1000 and 1000 swamp the returns, leaving the sign to decide. If risk rises from 5 to
// 10, the ratio goes from about 200 to 100 with the first, a fall at once, and from about -200 to
// -100 with the second, a rise to the end.
TEST(OptimalPoint, StopsAtTheFirstFallOfTheRatio) {
    ProblemCase s;
    s.expected_returns = {0.0004, 0.001, 0.0022, 0.003};
    s.cov = {{0.5e-4, 0.1e-4, 0, 0}, {0.1e-4, 1e-4, 0.2e-4, 0}, {0, 0.2e-4, 3e-4, 0.5e-4}, {0, 0, 0.5e-4, 9e-4}};
    struct Case {
        const char* what;
        double rate;
        int expected;  // -1: the first fall of the frontier's own ratio
    } cases[] = {
        {"falls at point 1: the minimum-variance portfolio", -1000, 0},
        {"rises to the end: the maximum-return portfolio", 1000, 20},
        {"interior", 2, -1},
    };
    for (const auto& c : cases) {
        test::RecordingHost host;
        PortfolioProblem frontier, p;
        test::Load(frontier, s);
        test::Load(p, s);
        frontier.parameters.point_count = p.parameters.point_count = 20;
        frontier.parameters.rate = p.parameters.rate = c.rate;
        ASSERT_TRUE(frontier.EfficientFrontier());
        int expected = c.expected;
        // For the interior case the answer is read off the full frontier by the same rule. The
        // strict comparison lets equal ratios carry on, and the point before the first fall is the
        // one expected.
        if (expected < 0) {
            expected = 20;
            for (int i = 1; i <= 20; ++i) {
                const auto& a = frontier.solution.frontier_points[static_cast<size_t>(i - 1)];
                const auto& b = frontier.solution.frontier_points[static_cast<size_t>(i)];
                if ((b.annual_return - c.rate) / b.annual_risk < (a.annual_return - c.rate) / a.annual_risk) {
                    expected = i - 1;
                    break;
                }
            }
            // Without these two checks the rate could drift to an end of the frontier after a
            // change in the data, and the case would silently repeat one of the other two.
            ASSERT_GT(expected, 0) << "the interior case must stop inside the frontier";
            ASSERT_LT(expected, 20);
        }
        // Both problems report to the same host, and the full frontier has just filled the list.
        // Clearing it leaves the texts of OptimalPoint alone for the checks below.
        host.statuses.clear();
        EXPECT_TRUE(p.OptimalPoint()) << c.what;
        EXPECT_EQ(p.solution.error_count, 0) << c.what;
        EXPECT_EQ(p.solution.info, kSolved);
        EXPECT_TRUE(p.solution.frontier_points.empty()) << c.what;
        EXPECT_EQ(p.restriction_row_count, 1);
        const auto& want = frontier.solution.frontier_points[static_cast<size_t>(expected)];
        EXPECT_LT(MaxDiff(p.solution.weights, want.weights), 1e-8) << c.what;
        EXPECT_NEAR(p.solution.annual_return, want.annual_return, 1e-8) << c.what;
        EXPECT_NEAR(p.solution.annual_risk, want.annual_risk, 1e-8) << c.what;
        EXPECT_EQ(host.statuses.front(), "0 %");
        // A fall is noticed one point after the best one, so points up to expected + 1 are traced,
        // plus the opening text. Stopping at point 7 gives 9 texts. The min covers a ratio that
        // rises to the end: there is no point 21, so the count is 21.
        EXPECT_EQ(host.statuses.size(), static_cast<size_t>(std::min(expected + 1, 20) + 1)) << c.what;
    }
}

TEST(OptimalPoint, PointsWithoutRiskTakeNoPartAndTheMaximumReturnStands) {
    test::RecordingHost host;
    ProblemCase s;
    s.expected_returns = {0.001, 0.002, 0.003};
    // Every portfolio has variance 0, so the ratio would divide by zero at each point. Such points
    // are left out of the comparison, and with none left the maximum-return portfolio, all in fund
    // 3, is the answer without an error.
    s.cov = Diagonal({0, 0, 0});
    PortfolioProblem p;
    test::Load(p, s);
    p.parameters.point_count = 5;
    p.parameters.rate = 1;
    EXPECT_TRUE(p.OptimalPoint());
    EXPECT_EQ(p.solution.error_count, 0) << p.get_error(0);
    EXPECT_LT(MaxDiff(p.solution.weights, {0, 0, 1}), 1e-9);
    EXPECT_NEAR(p.solution.annual_return, p.AnnualReturn(0.003), 1e-9);
    EXPECT_EQ(p.solution.annual_risk, 0.0);
    EXPECT_TRUE(std::isfinite(p.solution.annual_return));
    EXPECT_TRUE(p.solution.frontier_points.empty());
}

// The return value does not tell whether a portfolio was found. MaxReturn and MinRisk log their
// error and still answer true, while the four types that begin with the extremes answer false.
// Those log two lines, since a failed linear solve does not stop the quadratic one from being
// tried.
TEST(ProblemTypes, AnImpossibleSetLogsEachTypesMessages) {
    struct Case {
        const char* what;
        bool (PortfolioProblem::*run)();
        bool answer;
        std::vector<std::string> lines;
    } cases[] = {
        {"maximum return", &PortfolioProblem::MaxReturn, true, {"error PL al resoldre problema maxima rendibilitat"}},
        {"minimum risk", &PortfolioProblem::MinRisk, true, {"error QP al resoldre problema minim risc"}},
        {"fixed return",
         &PortfolioProblem::MinRiskFixedReturn,
         false,
         {"error PL en recerca emax", "error QP en recerca vmin"}},
        {"fixed risk",
         &PortfolioProblem::MaxReturnFixedRisk,
         false,
         {"error PL en recerca emax", "error QP en recerca vmin"}},
        {"frontier",
         &PortfolioProblem::EfficientFrontier,
         false,
         {"error PL en recerca emax", "error QP en recerca vmin"}},
        {"optimal point",
         &PortfolioProblem::OptimalPoint,
         false,
         {"error PL en recerca emax", "error QP en recerca vmin"}},
    };
    for (const auto& c : cases) {
        test::RecordingHost host;
        ProblemCase s = TwoFunds();
        // The caps add up to 0.8, so no choice of weights can place the whole budget.
        s.max_weights = {0.4, 0.4};
        PortfolioProblem p;
        test::Load(p, s);
        p.parameters.point_count = 5;
        p.parameters.fixed_value = 5;
        EXPECT_EQ((p.*c.run)(), c.answer) << c.what;
        // The fatal form stops the test before the loop below reads entries of errors that might
        // not exist.
        ASSERT_EQ(p.solution.error_count, static_cast<int16_t>(c.lines.size())) << c.what;
        for (size_t k = 0; k < c.lines.size(); ++k) EXPECT_EQ(p.solution.errors[k], c.lines[k]) << c.what;
        EXPECT_EQ(p.solution.annual_return, 0.0);
        EXPECT_EQ(p.solution.annual_risk, 0.0);
        EXPECT_EQ(p.solution.weights, std::vector<double>(2, 0.0));
        EXPECT_TRUE(std::isfinite(p.solution.annual_return) && std::isfinite(p.solution.annual_risk));
    }
}

// Every failure path of the problem types, through a fault injector in front
// of the real solver: which call fails and how, what is logged and answered,
// and what the failure leaves behind. Calls 1 and 2 are the two extremes.
TEST(ProblemTypes, FailedSolvesTakeTheirOwnPaths) {
    const std::string kBisection = "error QP al resoldre el problema maxima rendibilitat fixat el risc (biseccio)";
    const std::string kSecant = "error QP al resoldre el problema maxima rendibilitat fixat el risc (secant)";
    auto twoFunds = [](PortfolioProblem& p) { test::Load(p, TwoFunds()); };
    // A return of 0.0015 is strictly between the ends, so the extremes do not settle it and the
    // third solver call is the one with the return row.
    auto fixedReturn = [](PortfolioProblem& p) {
        test::Load(p, TwoFunds());
        p.parameters.fixed_value = ExactAnnualReturn(p, 0.0015);
    };
    auto fixedRisk = [](PortfolioProblem& p) {
        test::Load(p, TwoFunds());
        // 0.00153 lies 0.4125 of the way from 0.0012 to 0.002, a fraction that no finite run of
        // halvings reaches. The bisection must therefore hand over to the secant, which makes the
        // last call a secant step.
        p.parameters.fixed_value = p.AnnualRisk(TwoFundVariance(0.00153));  // no bisection point hits it
    };
    auto points = [](PortfolioProblem& p) {
        test::Load(p, TwoFunds());
        p.parameters.point_count = 5;
        p.parameters.rate = 1000;  // the ratio rises to the last point
    };
    // The bisection of the tied top runs its 100 steps (calls 3 ... 102).
    auto tiedTop = [](PortfolioProblem& p) {
        Portfolio emax;
        test::Load(p, TiedTop(emax));
        p.parameters.fixed_value = p.AnnualRisk((0.8e-4 + emax.annual_risk) / 2);
    };
    auto untouched = [](const PortfolioProblem& p) {
        EXPECT_EQ(p.solution.annual_return, 0.0);
        EXPECT_EQ(p.solution.annual_risk, 0.0);
        EXPECT_EQ(p.solution.weights, std::vector<double>(p.solution.weights.size(), 0.0));
    };
    // Calls 1 and 2 find the extremes and call 3 solves point 1, so a fault at call 5 hits point
    // 3. That point stays at zero while the other traced points, including those after it, have
    // real figures. A zero risk is thus how a failed point shows, with nothing logged.
    auto pointThreeAtZero = [](const PortfolioProblem& p) {
        ASSERT_EQ(p.solution.frontier_points.size(), 6u);
        EXPECT_EQ(p.solution.frontier_points[3].annual_return, 0.0);
        EXPECT_EQ(p.solution.frontier_points[3].annual_risk, 0.0);
        EXPECT_EQ(p.solution.frontier_points[3].weights, std::vector<double>(2, 0.0));
        for (int i : {1, 2, 4, 5}) EXPECT_GT(p.solution.frontier_points[static_cast<size_t>(i)].annual_risk, 0.0) << i;
        EXPECT_EQ(p.restriction_row_count, 1);
    };
    // How many calls the search needs depends on its convergence, so this marker is replaced by a
    // counted number before the case runs. Real calls are numbered from 1, so -1 cannot clash with
    // one.
    const int kLastCall = -1;  // the last call of a run without faults
    // Each case names the call that fails and the manner: a bad status, or an optimal status with
    // an objective or weight that is not a number. The second kind must be treated as a failure as
    // well, or the NaN would reach the figures shown to the user.
    struct Case {
        const char* what;
        std::function<void(PortfolioProblem&)> setup;
        bool (PortfolioProblem::*run)();
        test::Fault fault;
        bool answer;
        std::vector<std::string> lines;
        std::function<void(const PortfolioProblem&)> check;
    } cases[] = {
        {"minimum risk, solver fails",
         twoFunds,
         &PortfolioProblem::MinRisk,
         {test::Fault::Status, 1},
         true,
         {"error QP al resoldre problema minim risc"},
         untouched},
        {"minimum risk, optimal without an objective",
         twoFunds,
         &PortfolioProblem::MinRisk,
         {test::Fault::NanObjective, 1},
         true,
         {"error QP al resoldre problema minim risc"},
         untouched},
        {"minimum risk, a weight not a number",
         twoFunds,
         &PortfolioProblem::MinRisk,
         {test::Fault::NanWeight, 1},
         true,
         {"error QP al resoldre problema minim risc"},
         untouched},
        {"maximum return, optimal without an objective",
         twoFunds,
         &PortfolioProblem::MaxReturn,
         {test::Fault::NanObjective, 1},
         true,
         {"error PL al resoldre problema maxima rendibilitat"},
         untouched},
        {"fixed return, the pinned solve fails",
         fixedReturn,
         &PortfolioProblem::MinRiskFixedReturn,
         {test::Fault::Status, 3},
         true,
         {"error QP al resoldre problema minim risc fixada la rendibilitat"},
         [&](const PortfolioProblem& p) {
             untouched(p);
             // Here the routine tidies up after a failed solve, unlike the fixed-risk search in
             // the bisection case below, which leaves its row behind.
             EXPECT_EQ(p.restriction_row_count, 1);  // the return row removed all the same
         }},
        {"fixed return, optimal without an objective",
         fixedReturn,
         &PortfolioProblem::MinRiskFixedReturn,
         {test::Fault::NanObjective, 3},
         true,
         {"error QP al resoldre problema minim risc fixada la rendibilitat"},
         untouched},
        {"fixed risk, the first bisection step fails",
         fixedRisk,
         &PortfolioProblem::MaxReturnFixedRisk,
         {test::Fault::Status, 3},
         false,
         {kBisection},
         [&](const PortfolioProblem& p) {
             untouched(p);
             EXPECT_EQ(p.restriction_row_count, 2);  // the return row stays for the driver's trim
         }},
        {"fixed risk, the last secant step fails",
         fixedRisk,
         &PortfolioProblem::MaxReturnFixedRisk,
         {test::Fault::Status, kLastCall},
         false,
         {kSecant},
         untouched},
        {"fixed risk, step 100 of the bisection fails",
         tiedTop,
         &PortfolioProblem::MaxReturnFixedRisk,
         {test::Fault::Status, 102},
         false,
         {kBisection},
         untouched},
        {"fixed risk, the step after the 100th is the secant's",
         tiedTop,
         &PortfolioProblem::MaxReturnFixedRisk,
         {test::Fault::Status, 103},
         false,
         {kSecant},
         untouched},
        {"frontier, a point fails",
         points,
         &PortfolioProblem::EfficientFrontier,
         {test::Fault::Status, 5},
         true,
         {},
         pointThreeAtZero},
        {"frontier, a point optimal without an objective",
         points,
         &PortfolioProblem::EfficientFrontier,
         {test::Fault::NanObjective, 5},
         true,
         {},
         pointThreeAtZero},
        {"optimal point, a frontier point fails",
         points,
         &PortfolioProblem::OptimalPoint,
         {test::Fault::Status, 4},
         false,
         {"error QP al resoldre el problema well point"},
         [](const PortfolioProblem& p) {
             // The provisional answer: the maximum-return portfolio.
             EXPECT_LT(MaxDiff(p.solution.weights, {0, 1}), 1e-9);
             // With a rate of 1000 the ratio would have risen to the last point anyway, but the
             // trace broke off at point 2 (call 4). The figures come from the answer set before
             // tracing. Unlike the frontier, this type logs the failed point and answers false.
             EXPECT_NEAR(p.solution.annual_return, p.AnnualReturn(0.002), 1e-9);
             EXPECT_NEAR(p.solution.annual_risk, p.AnnualRisk(4e-4), 1e-9);
             EXPECT_TRUE(p.solution.frontier_points.empty());
             EXPECT_EQ(p.restriction_row_count, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingHost host;
        test::Fault fault = c.fault;
        // A first run without faults counts the calls, and that count becomes the number of the
        // call to break. It must succeed without errors, or its last call would not be the one
        // that normally ends the search. Both runs use the same setup, so they make the same calls
        // up to the fault.
        if (fault.at == kLastCall) {
            PortfolioProblem clean;
            c.setup(clean);
            int calls = 0;
            clean.solver = test::FaultySolver({}, &calls);
            ASSERT_TRUE((clean.*c.run)());
            ASSERT_EQ(clean.solution.error_count, 0);
            fault.at = calls;
        }
        PortfolioProblem p;
        c.setup(p);
        int calls = 0;
        // The injector goes in after setup, so call 1 is the routine's own first solve. It counts
        // through the pointer, and calls is read after the run.
        p.solver = test::FaultySolver(fault, &calls);
        EXPECT_EQ((p.*c.run)(), c.answer);
        EXPECT_EQ(p.solution.errors, c.lines);
        // The frontier makes two calls for the extremes and five for its points, seven in all,
        // whichever point fails. For the other types the count must stop at the faulty call, which
        // shows that there was no retry and no further solve.
        if (c.run == &PortfolioProblem::EfficientFrontier)
            EXPECT_EQ(calls, 7);  // the trace goes on past a failed point
        else
            EXPECT_EQ(calls, fault.at);  // a failure ends the routine at once
        c.check(p);
    }
}

}  // namespace
}  // namespace merivo
