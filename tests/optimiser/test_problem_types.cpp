// The six problem types on small problems with known answers, through the
// real solver.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "optimiser/problem.h"
#include "problem_fixture.h"
#include "support/recording_host.h"

namespace merivo {
namespace {

using test::Diagonal;
using test::MaxDiff;
using test::ProblemCase;
using test::Row;

constexpr const char* kSolved = "trobada solució óptima!";

// Two uncorrelated funds, variances 1 and 4 (x 1e-4): the minimum-variance
// portfolio is 80/20 with return 0.0012, the maximum return all in fund 2.
ProblemCase TwoFunds() {
    ProblemCase s;
    s.rendesp = {0.001, 0.002};
    s.cov = Diagonal({1e-4, 4e-4});
    return s;
}

// Variance of the two-fund portfolio whose return is r (the return fixes it).
double TwoFundVariance(double r) {
    const double w2 = (r - 0.001) / 0.001, w1 = 1 - w2;
    return w1 * w1 * 1e-4 + w2 * w2 * 4e-4;
}

// An rvalue whose period return is exactly r, so a target can sit on an end.
double ExactAnnualReturn(const Problem& p, double r) {
    double R = p.AnnualReturn(r);
    for (int k = 0; k < 64 && p.ReturnToPeriod(R) != r; ++k)
        R = std::nextafter(R, p.ReturnToPeriod(R) < r ? 1e300 : -1e300);
    return R;
}

TEST(Extremes, OneFundIsBothEnds) {
    test::RecordingHost host;
    ProblemCase s;
    s.rendesp = {0.0008};
    s.cov = {{2e-4}};
    Problem a, b;
    test::Load(a, s);
    test::Load(b, s);
    EXPECT_TRUE(a.MaxReturn());
    EXPECT_TRUE(b.MinRisk());
    EXPECT_EQ(a.nerrors, 0);
    EXPECT_EQ(b.nerrors, 0);
    EXPECT_NEAR(a.pessos[0], 1.0, 1e-12);
    EXPECT_NEAR(b.pessos[0], 1.0, 1e-12);
    EXPECT_NEAR(a.rend, b.rend, 1e-9);
    EXPECT_NEAR(a.risc, b.risc, 1e-9);
    EXPECT_NEAR(a.rend, 0.0008 * 52 * 100, 1e-9);
    EXPECT_NEAR(a.risc, std::sqrt(2e-4 * 52) * 100, 1e-9);
    EXPECT_EQ(a.info, kSolved);
}

TEST(Extremes, MaximumReturnFillsFundsInFallingOrderOfReturn) {
    test::RecordingHost host;
    ProblemCase s;
    s.rendesp = {0.001, 0.004, 0.002, 0.005, 0.003};
    s.cov = Diagonal({1e-4, 2e-4, 3e-4, 4e-4, 5e-4});
    s.pmax = {0.3, 0.25, 0.5, 0.2, 0.4};
    Problem p;
    test::Load(p, s);
    EXPECT_TRUE(p.MaxReturn());
    const std::vector<double> greedy{0, 0.25, 0.15, 0.2, 0.4};
    EXPECT_LT(MaxDiff(p.pessos, greedy), 1e-9);
    EXPECT_NEAR(p.rend, p.AnnualReturn(Problem::PortfolioReturn(s.rendesp, greedy)), 1e-9);
    EXPECT_NEAR(p.risc, p.AnnualRisk(p.PortfolioVariance(greedy)), 1e-9);
}

TEST(Extremes, MinimumRiskReportsTheReturnOfTheMinimumVariancePortfolio) {
    test::RecordingHost host;
    Problem p;
    test::Load(p, TwoFunds());
    // A return row left by an earlier search never constrains the next one.
    p.rvalue = 10;
    p.AddReturnRestriction();
    EXPECT_TRUE(p.MinRisk());
    EXPECT_EQ(p.nrests, 1);
    EXPECT_LT(MaxDiff(p.pessos, {0.8, 0.2}), 1e-9);
    EXPECT_NEAR(p.rend, p.AnnualReturn(0.0012), 1e-9);
    EXPECT_NEAR(p.risc, p.AnnualRisk(0.8e-4), 1e-9);
}

TEST(Extremes, FindExtremesGivesPerPeriodFigures) {
    test::RecordingHost host;
    Problem p;
    test::Load(p, TwoFunds());
    Cartera vmin, emax;
    bool ok = false;
    p.FindExtremes(vmin, emax, ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(vmin.rend, 0.0012, 1e-13);
    EXPECT_NEAR(vmin.risc, 0.8e-4, 1e-13);
    EXPECT_NEAR(emax.rend, 0.002, 1e-13);
    EXPECT_NEAR(emax.risc, 4e-4, 1e-13);
    EXPECT_LT(MaxDiff(emax.pessos, {0, 1}), 1e-9);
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
        Problem p;
        test::Load(p, TwoFunds());
        double target = c.period;
        if (c.period == 0.0012 || c.period == 0.002) {  // the ends exactly as the solver finds them
            Cartera vmin, emax;
            bool ok = false;
            p.FindExtremes(vmin, emax, ok);
            target = c.period == 0.002 ? emax.rend : vmin.rend;
        }
        p.rvalue = ExactAnnualReturn(p, target);
        EXPECT_TRUE(p.MinRiskFixedReturn()) << c.what;
        EXPECT_EQ(p.nerrors, 0) << c.what << ": " << p.get_errors(1);
        EXPECT_EQ(p.outcome, c.outcome) << c.what;
        EXPECT_EQ(p.info, c.info) << c.what;
        EXPECT_LT(MaxDiff(p.pessos, c.weights), 1e-8) << c.what;
        const double r = Problem::PortfolioReturn(p.rendesp, c.weights);
        EXPECT_NEAR(p.rend, p.AnnualReturn(r), 1e-7) << c.what;
        EXPECT_NEAR(p.risc, p.AnnualRisk(TwoFundVariance(r)), 1e-7) << c.what;
        EXPECT_EQ(p.nrests, 1) << c.what;  // the return row is gone again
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
        Problem p;
        test::Load(p, TwoFunds());
        p.rvalue = c.annualRisk;
        EXPECT_TRUE(p.MaxReturnFixedRisk());
        EXPECT_EQ(p.outcome, c.outcome);
        EXPECT_EQ(p.info, c.info);
        EXPECT_LT(MaxDiff(p.pessos, c.weights), 1e-9);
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
            Problem p;
            test::Load(p, TwoFunds());
            p.use_path = onPath;
            p.rvalue = p.AnnualRisk(TwoFundVariance(r));
            EXPECT_TRUE(p.MaxReturnFixedRisk()) << r;
            EXPECT_EQ(p.nerrors, 0) << p.get_errors(1);
            EXPECT_EQ(p.info, kSolved);
            EXPECT_NEAR(p.risc, p.rvalue, onPath ? 1e-12 : 1e-6) << r;
            EXPECT_NEAR(p.rend, p.AnnualReturn(r), onPath ? 1e-12 : 1e-5) << r;
            const double w2 = (r - 0.001) / 0.001;
            EXPECT_LT(MaxDiff(p.pessos, {1 - w2, w2}), onPath ? 1e-12 : 1e-6) << r;
            if (onPath) {
                EXPECT_TRUE(p.path.ok()) << p.path.declined;
                EXPECT_EQ(host.events, 0) << r;
            } else {
                EXPECT_GE(host.events, 3) << r;
                EXPECT_LE(host.events, 120) << r;
            }
            EXPECT_EQ(p.nrests, 1);
        }
}

TEST(FixedRisk, FlatFrontierEndsTheBisectionAfterThreeSteps) {
    // Equal returns: both ends have return 0, so lo and hi never differ in
    // return; the secant then stops as soon as two variances are equal. The
    // path is the one point of least variance: no steps, the same answer.
    test::RecordingHost host;
    ProblemCase s;
    s.rendesp = {0, 0, 0};
    s.cov = Diagonal({1e-4, 4e-4, 9e-4});
    Cartera vmin, emax;
    ASSERT_TRUE(test::Extremes(s, vmin, emax));
    ASSERT_GT(emax.risc, vmin.risc * 1.01) << "the test needs the maximum-return end above the minimum risk";

    for (const bool onPath : {false, true}) {
        host.events = 0;
        Problem p;
        test::Load(p, s);
        p.use_path = onPath;
        p.rvalue = p.AnnualRisk((vmin.risc + emax.risc) / 2);
        EXPECT_TRUE(p.MaxReturnFixedRisk());
        EXPECT_EQ(p.nerrors, 0) << p.get_errors(1);
        // Three bisection steps and two secant steps, all on the minimum-variance portfolio.
        EXPECT_EQ(host.events, onPath ? 0 : 5);
        EXPECT_LT(MaxDiff(p.pessos, vmin.pessos), 1e-9);
        EXPECT_NEAR(p.risc, p.AnnualRisk(vmin.risc), 1e-9);
    }
}

// Funds 2 and 3 share the highest return (0); the least variance on that
// edge is 80/20 (0.8e-4). The tests need the linear solve to end elsewhere on it.
ProblemCase TiedTop(Cartera& emax) {
    ProblemCase s;
    s.rendesp = {-0.001, 0, 0};
    s.cov = Diagonal({1e-4, 1e-4, 4e-4});
    Cartera vmin;
    EXPECT_TRUE(test::Extremes(s, vmin, emax));
    return s;
}

TEST(FixedRisk, AnUnreachableRiskStopsTheBisectionAtOneHundredSteps) {
    // Funds 2 and 3 share the highest return (0): the linear solve may end
    // anywhere on that edge, above the least variance there (80/20, 0.8e-4).
    // A risk between the two lies on no frontier point, so the bisection
    // closes in on return 0 from below without reaching the risk.
    test::RecordingHost host;
    Cartera emax;
    ProblemCase s = TiedTop(emax);
    ASSERT_GT(emax.risc, 0.81e-4) << "the test needs the linear solve off the least-variance point";

    // On the path, whose top is that least-variance point, the risk is past
    // the top: the top is the answer, without steps.
    for (const bool onPath : {false, true}) {
        host.events = 0;
        Problem p;
        test::Load(p, s);
        p.use_path = onPath;
        p.rvalue = p.AnnualRisk((0.8e-4 + emax.risc) / 2);
        EXPECT_TRUE(p.MaxReturnFixedRisk());
        EXPECT_EQ(p.nerrors, 0) << p.get_errors(1);
        if (onPath) {
            EXPECT_EQ(host.events, 0);
        } else {
            EXPECT_GT(host.events, 100);  // 100 bisection steps, then the secant
            EXPECT_LE(host.events, 120);
        }
        EXPECT_NEAR(p.rend, 0, 1e-6);
        EXPECT_LT(MaxDiff(p.pessos, {0, 0.8, 0.2}), 1e-6);
    }
}

TEST(FixedRisk, ASecantStepPastTheMaximumReturnIsSolvedAtThatEnd) {
    // The same tied top as above, with the risk 0.0005 % above the least risk
    // there: the bisection stops close below return 0, and the secant, from
    // two points below the target on a curve that ends at return 0, steps
    // past it. No portfolio has a return above the maximum; the end is the
    // answer.
    test::RecordingHost host;
    Cartera emax;
    ProblemCase s = TiedTop(emax);
    ASSERT_GT(emax.risc, 0.81e-4) << "the test needs the linear solve off the least-variance point";

    Problem p;
    test::Load(p, s);
    p.rvalue = p.AnnualRisk(0.8e-4) + 0.0005;
    EXPECT_TRUE(p.MaxReturnFixedRisk());
    EXPECT_EQ(p.nerrors, 0) << p.get_errors(1);
    EXPECT_LT(host.events, 100);
    EXPECT_NEAR(p.rend, 0, 1e-9);
    EXPECT_NEAR(p.risc, p.AnnualRisk(0.8e-4), 1e-6);
    EXPECT_LT(MaxDiff(p.pessos, {0, 0.8, 0.2}), 1e-6);
    EXPECT_EQ(p.nrests, 1);
}

// Seven funds over three returns, one of them pinned: the covariance is
// singular and the path declined, so the points are solved one by one. At the
// maximum return the pinned return row is one row too many (the budget row
// already fixes the weights there), or, where two funds share that return,
// the face of maxima has no interior. Each end is answered as that end.
TEST(ProblemTypes, TargetsAtTheEndsOfASingularProblemAnswerThoseEnds) {
    const std::string kAbove =
        "rendibilitat superior a la maxima rendibilitat asolible, es proporciona maxima rendibilitat";
    enum Fixed { Return, Risk };
    // Top: a portfolio of the maximum return with these weights (a vertex) or
    // any (an edge); Bottom: the least risk.
    enum Expect { TopVertex, Top, Bottom };
    using Value = std::function<double(const Problem&, const Cartera& vmin, const Cartera& emax)>;
    struct Case {
        const char* what;
        Fixed fixed;
        Value rvalue;
        std::string info;
        Expect expect;
    };
    const Case vertexCases[] = {
        {"return exactly the maximum", Return,
         [](const Problem& p, const Cartera&, const Cartera& emax) { return ExactAnnualReturn(p, emax.rend); }, kSolved,
         TopVertex},
        {"return the maximum as its annual figure", Return,
         [](const Problem& p, const Cartera&, const Cartera& emax) { return p.AnnualReturn(emax.rend); }, kSolved,
         TopVertex},
        {"return 1e-10 above the maximum", Return,
         [](const Problem& p, const Cartera&, const Cartera& emax) { return ExactAnnualReturn(p, emax.rend) + 1e-10; },
         kAbove, TopVertex},
        {"return exactly the minimum-variance return", Return,
         [](const Problem& p, const Cartera& vmin, const Cartera&) { return ExactAnnualReturn(p, vmin.rend); }, kSolved,
         Bottom},
        {"risk exactly the maximum return's", Risk,
         [](const Problem& p, const Cartera&, const Cartera& emax) { return p.AnnualRisk(emax.risc); }, kSolved,
         TopVertex},
        {"risk exactly the minimum", Risk,
         [](const Problem& p, const Cartera& vmin, const Cartera&) { return p.AnnualRisk(vmin.risc); }, kSolved,
         Bottom},
    };
    const Case edgeCases[] = {
        {"return exactly the maximum", Return,
         [](const Problem& p, const Cartera&, const Cartera& emax) { return ExactAnnualReturn(p, emax.rend); }, kSolved,
         Top},
        {"risk exactly the maximum return's", Risk,
         [](const Problem& p, const Cartera&, const Cartera& emax) { return p.AnnualRisk(emax.risc); }, kSolved, Top},
        // Between the least risk of the edge and the linear solve's end: no
        // frontier point has it, and the search closes in on the edge.
        {"risk just below the maximum return's", Risk,
         [](const Problem& p, const Cartera&, const Cartera& emax) { return p.AnnualRisk(emax.risc) - 1e-6; }, kSolved,
         Top},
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
        Cartera vmin, emax;
        ASSERT_TRUE(test::Extremes(f.s, vmin, emax)) << f.what;
        for (const bool onPath : {false, true})
            for (const auto& c : f.cases) {
                SCOPED_TRACE(std::string(f.what) + ", " + c.what + (onPath ? ", path on" : ", path off"));
                test::RecordingHost host;
                Problem p;
                test::Load(p, f.s);
                p.use_path = onPath;
                p.rvalue = c.rvalue(p, vmin, emax);
                EXPECT_TRUE(c.fixed == Return ? p.MinRiskFixedReturn() : p.MaxReturnFixedRisk());
                EXPECT_EQ(p.errors, std::vector<std::string>{});
                EXPECT_EQ(p.info, c.info);
                double sum = 0;
                for (double w : p.pessos) sum += w;
                EXPECT_NEAR(sum, 1.0, 1e-9);
                if (c.expect == Bottom) {
                    EXPECT_NEAR(p.risc, p.AnnualRisk(vmin.risc), 1e-3);
                    continue;
                }
                EXPECT_NEAR(p.rend, p.AnnualReturn(emax.rend), 1e-9);
                EXPECT_LE(p.risc, p.AnnualRisk(emax.risc) + 1e-7);
                if (c.expect == TopVertex) {
                    EXPECT_LT(MaxDiff(p.pessos, emax.pessos), 1e-9);
                }
            }

        // The frontier ends at the same two portfolios.
        for (const bool onPath : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (onPath ? ", frontier, path on" : ", frontier, path off"));
            test::RecordingHost host;
            Problem p;
            test::Load(p, f.s);
            p.use_path = onPath;
            p.npunts = 6;
            EXPECT_TRUE(p.EfficientFrontier());
            EXPECT_EQ(p.errors, std::vector<std::string>{});
            ASSERT_EQ(p.punts.size(), 7u);
            EXPECT_NEAR(p.punts.front().risc, p.AnnualRisk(vmin.risc), 1e-7);
            EXPECT_NEAR(p.punts.back().rend, p.AnnualReturn(emax.rend), 1e-9);
            EXPECT_LE(p.punts.back().risc, p.AnnualRisk(emax.risc) + 1e-7);
        }
    }
}

TEST(Frontier, SixPointsForFiveStepsWithTheirStatusTexts) {
    struct Case {
        int16_t npunts;
        std::vector<std::string> statuses;
    } cases[] = {
        {5, {"0 %", "20 %", "40 %", "60 %", "80 %", "100 %"}},
        {3, {"0 %", "33 %", "66 %", "100 %"}},
    };
    for (const auto& c : cases) {
        test::RecordingHost host;
        ProblemCase s;
        s.rendesp = {0.001, 0.002, 0.0015};
        s.cov = {{1e-4, 0.2e-4, 0}, {0.2e-4, 4e-4, 0.5e-4}, {0, 0.5e-4, 2e-4}};
        s.rows = {Row("fons 2 i 3", {0, 1, 1}, 0.1, 0.9)};
        Problem p;
        test::Load(p, s);
        p.npunts = c.npunts;
        Cartera vmin, emax;
        bool ok = false;
        p.FindExtremes(vmin, emax, ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(p.EfficientFrontier());
        EXPECT_EQ(p.nerrors, 0) << p.get_errors(1);
        EXPECT_EQ(host.statuses, c.statuses);
        EXPECT_EQ(host.events, c.npunts);
        ASSERT_EQ(p.punts.size(), static_cast<size_t>(c.npunts) + 1);
        EXPECT_LT(MaxDiff(p.punts[0].pessos, vmin.pessos), 1e-12);
        EXPECT_NEAR(p.punts.back().rend, p.AnnualReturn(emax.rend), 1e-9);
        for (size_t i = 1; i < p.punts.size(); ++i) {
            const double step = (emax.rend - vmin.rend) / c.npunts;
            EXPECT_NEAR(p.punts[i].rend, p.AnnualReturn(vmin.rend + static_cast<double>(i) * step), 1e-9) << i;
            EXPECT_GE(p.punts[i].risc, p.punts[i - 1].risc - 1e-9) << i;
        }
        // The result members stay as the preparation left them.
        EXPECT_EQ(p.rend, 0.0);
        EXPECT_EQ(p.risc, 0.0);
        EXPECT_EQ(p.pessos, std::vector<double>(3, 0.0));
        EXPECT_EQ(p.nrests, 2);
    }
}

TEST(Frontier, WarmPathGivesTheColdAnswerAtEveryPoint) {
    test::RecordingHost host;
    ProblemCase s;
    const int n = 12;
    for (int i = 0; i < n; ++i) s.rendesp.push_back(0.0005 + 0.0002 * ((i * 7) % n));
    s.cov.assign(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) s.cov[i][j] = 1e-5 * (i == j ? 4 + i % 5 : 1.0 + 0.1 * ((i + j) % 3));
    s.pmax.assign(n, 0.25);
    s.rows = {Row("primers", std::vector<double>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0.2, 0.6)};
    Problem warm, cold;
    test::Load(warm, s);
    test::Load(cold, s);
    warm.npunts = cold.npunts = 40;
    ASSERT_TRUE(warm.EfficientFrontier());
    cold.solver_memory.warm_start = false;
    const bool coldOk = cold.EfficientFrontier();
    ASSERT_TRUE(coldOk);
    ASSERT_EQ(warm.nerrors, 0);
    ASSERT_EQ(cold.nerrors, 0);
    for (size_t i = 0; i < warm.punts.size(); ++i) {
        EXPECT_LT(MaxDiff(warm.punts[i].pessos, cold.punts[i].pessos), 1e-9) << i;
        EXPECT_NEAR(warm.punts[i].risc, cold.punts[i].risc, 1e-9) << i;
        EXPECT_GT(warm.punts[i].risc, 0.0) << i;  // no point failed
    }
}

TEST(Frontier, EqualEndsGiveStepZeroAndRepeatTheMinimumVariancePortfolio) {
    test::RecordingHost host;
    ProblemCase s;
    s.rendesp = {0, 0, 0};
    s.cov = Diagonal({1e-4, 4e-4, 9e-4});
    Problem p;
    test::Load(p, s);
    p.npunts = 5;
    EXPECT_TRUE(p.EfficientFrontier());
    EXPECT_EQ(p.nerrors, 0) << p.get_errors(1);
    ASSERT_EQ(p.punts.size(), 6u);
    for (const auto& pt : p.punts) {
        EXPECT_LT(MaxDiff(pt.pessos, p.punts[0].pessos), 1e-9);
        EXPECT_NEAR(pt.risc, p.punts[0].risc, 1e-9);
    }
}

TEST(OptimalPoint, StopsAtTheFirstFallOfTheRatio) {
    ProblemCase s;
    s.rendesp = {0.0004, 0.001, 0.0022, 0.003};
    s.cov = {{0.5e-4, 0.1e-4, 0, 0}, {0.1e-4, 1e-4, 0.2e-4, 0}, {0, 0.2e-4, 3e-4, 0.5e-4}, {0, 0, 0.5e-4, 9e-4}};
    struct Case {
        const char* what;
        double tint;
        int expected;  // -1: the first fall of the frontier's own ratio
    } cases[] = {
        {"falls at point 1: the minimum-variance portfolio", -1000, 0},
        {"rises to the end: the maximum-return portfolio", 1000, 20},
        {"interior", 2, -1},
    };
    for (const auto& c : cases) {
        test::RecordingHost host;
        Problem frontier, p;
        test::Load(frontier, s);
        test::Load(p, s);
        frontier.npunts = p.npunts = 20;
        frontier.tint = p.tint = c.tint;
        ASSERT_TRUE(frontier.EfficientFrontier());
        int expected = c.expected;
        if (expected < 0) {
            expected = 20;
            for (int i = 1; i <= 20; ++i) {
                const auto& a = frontier.punts[static_cast<size_t>(i - 1)];
                const auto& b = frontier.punts[static_cast<size_t>(i)];
                if ((b.rend - c.tint) / b.risc < (a.rend - c.tint) / a.risc) {
                    expected = i - 1;
                    break;
                }
            }
            ASSERT_GT(expected, 0) << "the interior case must stop inside the frontier";
            ASSERT_LT(expected, 20);
        }
        host.statuses.clear();
        EXPECT_TRUE(p.OptimalPoint()) << c.what;
        EXPECT_EQ(p.nerrors, 0) << c.what;
        EXPECT_EQ(p.info, kSolved);
        EXPECT_TRUE(p.punts.empty()) << c.what;
        EXPECT_EQ(p.nrests, 1);
        const auto& want = frontier.punts[static_cast<size_t>(expected)];
        EXPECT_LT(MaxDiff(p.pessos, want.pessos), 1e-8) << c.what;
        EXPECT_NEAR(p.rend, want.rend, 1e-8) << c.what;
        EXPECT_NEAR(p.risc, want.risc, 1e-8) << c.what;
        EXPECT_EQ(host.statuses.front(), "0 %");
        EXPECT_EQ(host.statuses.size(), static_cast<size_t>(std::min(expected + 1, 20) + 1)) << c.what;
    }
}

TEST(OptimalPoint, PointsWithoutRiskTakeNoPartAndTheMaximumReturnStands) {
    test::RecordingHost host;
    ProblemCase s;
    s.rendesp = {0.001, 0.002, 0.003};
    s.cov = Diagonal({0, 0, 0});
    Problem p;
    test::Load(p, s);
    p.npunts = 5;
    p.tint = 1;
    EXPECT_TRUE(p.OptimalPoint());
    EXPECT_EQ(p.nerrors, 0) << p.get_errors(1);
    EXPECT_LT(MaxDiff(p.pessos, {0, 0, 1}), 1e-9);
    EXPECT_NEAR(p.rend, p.AnnualReturn(0.003), 1e-9);
    EXPECT_EQ(p.risc, 0.0);
    EXPECT_TRUE(std::isfinite(p.rend));
    EXPECT_TRUE(p.punts.empty());
}

TEST(ProblemTypes, AnImpossibleSetLogsEachTypesMessages) {
    struct Case {
        const char* what;
        bool (Problem::*run)();
        bool answer;
        std::vector<std::string> lines;
    } cases[] = {
        {"maximum return", &Problem::MaxReturn, true, {"error PL al resoldre problema maxima rendibilitat"}},
        {"minimum risk", &Problem::MinRisk, true, {"error QP al resoldre problema minim risc"}},
        {"fixed return", &Problem::MinRiskFixedReturn, false, {"error PL en recerca emax", "error QP en recerca vmin"}},
        {"fixed risk", &Problem::MaxReturnFixedRisk, false, {"error PL en recerca emax", "error QP en recerca vmin"}},
        {"frontier", &Problem::EfficientFrontier, false, {"error PL en recerca emax", "error QP en recerca vmin"}},
        {"optimal point", &Problem::OptimalPoint, false, {"error PL en recerca emax", "error QP en recerca vmin"}},
    };
    for (const auto& c : cases) {
        test::RecordingHost host;
        ProblemCase s = TwoFunds();
        s.pmax = {0.4, 0.4};
        Problem p;
        test::Load(p, s);
        p.npunts = 5;
        p.rvalue = 5;
        EXPECT_EQ((p.*c.run)(), c.answer) << c.what;
        ASSERT_EQ(p.nerrors, static_cast<int16_t>(c.lines.size())) << c.what;
        for (size_t k = 0; k < c.lines.size(); ++k) EXPECT_EQ(p.errors[k], c.lines[k]) << c.what;
        EXPECT_EQ(p.rend, 0.0);
        EXPECT_EQ(p.risc, 0.0);
        EXPECT_EQ(p.pessos, std::vector<double>(2, 0.0));
        EXPECT_TRUE(std::isfinite(p.rend) && std::isfinite(p.risc));
    }
}

// Every failure path of the problem types, through a fault injector in front
// of the real solver: which call fails and how, what is logged and answered,
// and what the failure leaves behind. Calls 1 and 2 are the two extremes.
TEST(ProblemTypes, FailedSolvesTakeTheirOwnPaths) {
    const std::string kBisection = "error QP al resoldre el problema maxima rendibilitat fixat el risc (biseccio)";
    const std::string kSecant = "error QP al resoldre el problema maxima rendibilitat fixat el risc (secant)";
    auto twoFunds = [](Problem& p) { test::Load(p, TwoFunds()); };
    auto fixedReturn = [](Problem& p) {
        test::Load(p, TwoFunds());
        p.rvalue = ExactAnnualReturn(p, 0.0015);
    };
    auto fixedRisk = [](Problem& p) {
        test::Load(p, TwoFunds());
        p.rvalue = p.AnnualRisk(TwoFundVariance(0.00153));  // no bisection point hits it
    };
    auto points = [](Problem& p) {
        test::Load(p, TwoFunds());
        p.npunts = 5;
        p.tint = 1000;  // the ratio rises to the last point
    };
    // The bisection of the tied top runs its 100 steps (calls 3 ... 102).
    auto tiedTop = [](Problem& p) {
        Cartera emax;
        test::Load(p, TiedTop(emax));
        p.rvalue = p.AnnualRisk((0.8e-4 + emax.risc) / 2);
    };
    auto untouched = [](const Problem& p) {
        EXPECT_EQ(p.rend, 0.0);
        EXPECT_EQ(p.risc, 0.0);
        EXPECT_EQ(p.pessos, std::vector<double>(p.pessos.size(), 0.0));
    };
    auto pointThreeAtZero = [](const Problem& p) {
        ASSERT_EQ(p.punts.size(), 6u);
        EXPECT_EQ(p.punts[3].rend, 0.0);
        EXPECT_EQ(p.punts[3].risc, 0.0);
        EXPECT_EQ(p.punts[3].pessos, std::vector<double>(2, 0.0));
        for (int i : {1, 2, 4, 5}) EXPECT_GT(p.punts[static_cast<size_t>(i)].risc, 0.0) << i;
        EXPECT_EQ(p.nrests, 1);
    };
    const int kLastCall = -1;  // the last call of a run without faults
    struct Case {
        const char* what;
        std::function<void(Problem&)> setup;
        bool (Problem::*run)();
        test::Fault fault;
        bool answer;
        std::vector<std::string> lines;
        std::function<void(const Problem&)> check;
    } cases[] = {
        {"minimum risk, solver fails",
         twoFunds,
         &Problem::MinRisk,
         {test::Fault::Status, 1},
         true,
         {"error QP al resoldre problema minim risc"},
         untouched},
        {"minimum risk, optimal without an objective",
         twoFunds,
         &Problem::MinRisk,
         {test::Fault::NanObjective, 1},
         true,
         {"error QP al resoldre problema minim risc"},
         untouched},
        {"minimum risk, a weight not a number",
         twoFunds,
         &Problem::MinRisk,
         {test::Fault::NanWeight, 1},
         true,
         {"error QP al resoldre problema minim risc"},
         untouched},
        {"maximum return, optimal without an objective",
         twoFunds,
         &Problem::MaxReturn,
         {test::Fault::NanObjective, 1},
         true,
         {"error PL al resoldre problema maxima rendibilitat"},
         untouched},
        {"fixed return, the pinned solve fails",
         fixedReturn,
         &Problem::MinRiskFixedReturn,
         {test::Fault::Status, 3},
         true,
         {"error QP al resoldre problema minim risc fixada la rendibilitat"},
         [&](const Problem& p) {
             untouched(p);
             EXPECT_EQ(p.nrests, 1);  // the return row removed all the same
         }},
        {"fixed return, optimal without an objective",
         fixedReturn,
         &Problem::MinRiskFixedReturn,
         {test::Fault::NanObjective, 3},
         true,
         {"error QP al resoldre problema minim risc fixada la rendibilitat"},
         untouched},
        {"fixed risk, the first bisection step fails",
         fixedRisk,
         &Problem::MaxReturnFixedRisk,
         {test::Fault::Status, 3},
         false,
         {kBisection},
         [&](const Problem& p) {
             untouched(p);
             EXPECT_EQ(p.nrests, 2);  // the return row stays for the driver's trim
         }},
        {"fixed risk, the last secant step fails",
         fixedRisk,
         &Problem::MaxReturnFixedRisk,
         {test::Fault::Status, kLastCall},
         false,
         {kSecant},
         untouched},
        {"fixed risk, step 100 of the bisection fails",
         tiedTop,
         &Problem::MaxReturnFixedRisk,
         {test::Fault::Status, 102},
         false,
         {kBisection},
         untouched},
        {"fixed risk, the step after the 100th is the secant's",
         tiedTop,
         &Problem::MaxReturnFixedRisk,
         {test::Fault::Status, 103},
         false,
         {kSecant},
         untouched},
        {"frontier, a point fails",
         points,
         &Problem::EfficientFrontier,
         {test::Fault::Status, 5},
         true,
         {},
         pointThreeAtZero},
        {"frontier, a point optimal without an objective",
         points,
         &Problem::EfficientFrontier,
         {test::Fault::NanObjective, 5},
         true,
         {},
         pointThreeAtZero},
        {"optimal point, a frontier point fails",
         points,
         &Problem::OptimalPoint,
         {test::Fault::Status, 4},
         false,
         {"error QP al resoldre el problema well point"},
         [](const Problem& p) {
             // The provisional answer: the maximum-return portfolio.
             EXPECT_LT(MaxDiff(p.pessos, {0, 1}), 1e-9);
             EXPECT_NEAR(p.rend, p.AnnualReturn(0.002), 1e-9);
             EXPECT_NEAR(p.risc, p.AnnualRisk(4e-4), 1e-9);
             EXPECT_TRUE(p.punts.empty());
             EXPECT_EQ(p.nrests, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingHost host;
        test::Fault fault = c.fault;
        if (fault.at == kLastCall) {
            Problem clean;
            c.setup(clean);
            int calls = 0;
            clean.solver = test::FaultySolver({}, &calls);
            ASSERT_TRUE((clean.*c.run)());
            ASSERT_EQ(clean.nerrors, 0);
            fault.at = calls;
        }
        Problem p;
        c.setup(p);
        int calls = 0;
        p.solver = test::FaultySolver(fault, &calls);
        EXPECT_EQ((p.*c.run)(), c.answer);
        EXPECT_EQ(p.errors, c.lines);
        if (c.run == &Problem::EfficientFrontier)
            EXPECT_EQ(calls, 7);  // the trace goes on past a failed point
        else
            EXPECT_EQ(calls, fault.at);  // a failure ends the routine at once
        c.check(p);
    }
}

}  // namespace
}  // namespace merivo
