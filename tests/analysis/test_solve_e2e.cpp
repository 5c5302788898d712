// Each problem type solved end to end through GlobalSolver on the bundled
// sample database, and the answers checked against each other: the frontier's
// ends are the two extremes, the fixed return and the fixed risk lie on it,
// the optimal point is where its ratio first falls.
#include <cmath>
#include <fstream>

#include "analysis_env.h"
#include "core/strings.h"

namespace merivo::test {
namespace {

// Solves one portfolio definition under each problem type and uses the solved frontier as the
// yardstick for the other answers. A test builds a definition, changes the parameters it cares
// about and passes it to Solve, which runs the solver and checks the state common to successful
// runs; ExpectFeasible then tests the weights against the limits held in the solved problem. The
// types in use are 0 for fixed risk, 1 for fixed return, 2 for maximum return, 3 for minimum risk,
// 4 for the frontier and 5 for the best ratio. Status lines and messages are read from the
// fixture's host, so they must be checked before another solve adds its own.
constexpr const char* kSolvedInfo = "trobada solució óptima!";
constexpr const char* kGroup = "Energia i bancs";

class SolveE2E : public AnalysisTest {
protected:
    // All funds of "Valors Americans", each 0 ... 40 %, with one collective
    // restriction: BAC, XOM and JPM together 10 ... 50 %.
    std::unique_ptr<Definition> MakeDefinition(int32_t problem_type, double groupMin = 0.1, double groupMax = 0.5,
                                               double fundMax = 0.4) {
        const std::string dbPath = std::string(MERIVO_BIN_DIR) + "/localmaster.db";
        EXPECT_TRUE(std::ifstream(dbPath).good()) << dbPath << " is missing: build the sample_db target";
        // The definition starts unbound, and the database has to be bound before a manager can be
        // picked from it.
        auto d = std::make_unique<Definition>(Definition::NoBind{});
        d->BindDatabase(SourceType::File, dbPath);
        PickManager(*d, "Valors Americans");
        std::vector<Definition::FundCoef> group;
        // Funds are numbered from 1 here, while the solved problem's weights, bounds and
        // coefficients are indexed from 0.
        for (int i = 1; i <= d->fund_count(); ++i) {
            d->set_fund_bounds(i, Interval{0, fundMax});
            const ListEntry f = d->fund(i);
            // A coefficient of 1 for each member makes the restriction a plain sum of their
            // weights, so 0.1 to 0.5 reads as 10 to 50 % of the portfolio.
            if (f.name == "BAC" || f.name == "XOM" || f.name == "JPM") group.push_back({f.id, 1.0});
        }
        d->put_restriction(1, kGroup, groupMin, groupMax, group);
        // Smoothing 1 with lambda 0 weighs the 250 returns equally. Tests overwrite fixed_value,
        // rate or return_count afterwards, since those matter only to some problem types.
        d->parameters = {.problem_type = static_cast<ProblemType>(problem_type),
                         .last_date = Ymd(2018, 4, 11),
                         .return_count = 250,
                         .lag = 5,
                         .lambda = 0,
                         .fixed_value = 0,
                         .point_count = 20,
                         .rate = 0,
                         .smoothing = 1};
        return d;
    }

    // Solves and checks what every successful solve shares.
    void Solve(Analysis& s, const Definition& d, const std::string& status = "Solved!") {
        EXPECT_TRUE(s.GlobalSolver(d)) << (s.problem.solution.error_count > 0 ? s.problem.get_error(0) : "");
        EXPECT_EQ(s.problem.solution.error_count, 0);
        EXPECT_EQ(host_.LastStatus(), status);
        EXPECT_EQ(s.problem.restriction_row_count, 1);  // only the user's row is left
        EXPECT_EQ(s.problem.get_restriction_row(0).name, kGroup);
    }

    // The weights meet the bounds, the budget and the collective row.
    static void ExpectFeasible(const Analysis& s, const std::vector<double>& w, const std::string& what) {
        // A fatal failure leaves only this helper; the calling test carries on with its next
        // check.
        ASSERT_EQ(w.size(), static_cast<size_t>(s.problem.fund_count)) << what;
        double sum = 0, group = 0;
        // Row 0 is the collective restriction, which Solve has already checked to be the single
        // row remaining.
        const LinearRestriction row = s.problem.get_restriction_row(0);
        for (size_t i = 0; i < w.size(); ++i) {
            const double x = w[i];
            EXPECT_GE(x, s.problem.get_min_weight(i) - 1e-9) << what << " fund " << i + 1;
            EXPECT_LE(x, s.problem.get_max_weight(i) + 1e-9) << what << " fund " << i + 1;
            sum += x;
            group += row.coef[i] * x;
        }
        EXPECT_NEAR(sum, 1.0, 1e-9) << what;
        EXPECT_GE(group, row.min - 1e-9) << what;
        EXPECT_LE(group, row.max + 1e-9) << what;
    }

    // The frontier of the definition, for comparisons.
    Analysis& Frontier() {
        // Solved on first use and then kept. The framework builds a new fixture for each test, so
        // the frontier is computed at most once per test and the returned reference lives until
        // that test ends.
        if (!frontier_) {
            frontier_ = std::make_unique<Analysis>();
            auto d = MakeDefinition(4);
            Solve(*frontier_, *d);
        }
        return *frontier_;
    }

private:
    std::unique_ptr<Analysis> frontier_;
};

TEST_F(SolveE2E, FrontierRunsFromTheMinimumRiskToTheMaximumReturn) {
    Analysis& f = Frontier();
    // A point_count of 20 gives 20 intervals and therefore 21 points, numbered 0 to 20.
    ASSERT_EQ(f.problem.solution.frontier_points.size(), 21u);
    EXPECT_EQ(f.problem.fund_count, 12);
    // The points are evenly spaced in return, not in risk, so one step taken from the two ends
    // predicts the return of each point between them.
    const double step =
        (f.problem.solution.frontier_points[20].annual_return - f.problem.solution.frontier_points[0].annual_return) /
        20;
    EXPECT_GT(step, 0);
    for (int i = 0; i <= 20; ++i) {
        const Portfolio p = f.problem.get_frontier_point(i);
        ExpectFeasible(f, p.weights, "point " + std::to_string(i));
        EXPECT_NEAR(p.annual_return, f.problem.solution.frontier_points[0].annual_return + i * step, 1e-9) << i;
        if (i > 0) {
            // Asking for more return can't lower the least risk that achieves it; the slack only
            // absorbs numerical error.
            EXPECT_GE(p.annual_risk, f.problem.solution.frontier_points[static_cast<size_t>(i - 1)].annual_risk - 1e-9)
                << i;
        }
        // Recomputes the risk from the weights, so a stored figure that doesn't belong to its
        // portfolio is caught.
        EXPECT_NEAR(p.annual_risk, f.problem.AnnualRisk(f.problem.PortfolioVariance(p.weights)), 1e-9) << i;
    }
    // A frontier run answers with its points and leaves the single-solution figures at zero.
    EXPECT_EQ(f.problem.solution.annual_return, 0.0);
    EXPECT_EQ(f.problem.solution.annual_risk, 0.0);
    EXPECT_EQ(host_.statuses.back(), "Solved!");
    // The last progress line comes just before the final status. Both are read here, ahead of the
    // two solves below, which report to the same host.
    EXPECT_EQ(host_.statuses[host_.statuses.size() - 2], "100 %");

    Analysis lo, hi;
    Solve(lo, *MakeDefinition(3));
    Solve(hi, *MakeDefinition(2));
    EXPECT_EQ(lo.problem.solution.info, kSolvedInfo);
    EXPECT_EQ(hi.problem.solution.info, kSolvedInfo);
    ExpectFeasible(lo, lo.problem.solution.weights, "minimum risk");
    ExpectFeasible(hi, hi.problem.solution.weights, "maximum return");
    EXPECT_NEAR(lo.problem.solution.annual_return, f.problem.solution.frontier_points[0].annual_return, 1e-9);
    EXPECT_NEAR(lo.problem.solution.annual_risk, f.problem.solution.frontier_points[0].annual_risk, 1e-7);
    EXPECT_NEAR(hi.problem.solution.annual_return, f.problem.solution.frontier_points[20].annual_return, 1e-9);
    EXPECT_NEAR(hi.problem.solution.annual_risk, f.problem.solution.frontier_points[20].annual_risk, 1e-6);
    // The two separate solves must bound the whole curve: no point is less risky than the minimum
    // risk or earns more than the maximum return.
    for (const auto& p : f.problem.solution.frontier_points) {
        EXPECT_GE(p.annual_risk, lo.problem.solution.annual_risk - 1e-7);
        EXPECT_LE(p.annual_return, hi.problem.solution.annual_return + 1e-9);
    }
}

TEST_F(SolveE2E, FixedReturnAndFixedRiskLieOnTheFrontier) {
    Analysis& f = Frontier();
    // A return between points 12 and 13, and its risk as the fixed risk.
    const double R =
        (f.problem.solution.frontier_points[12].annual_return + f.problem.solution.frontier_points[13].annual_return) /
        2;
    Analysis byReturn;
    auto d1 = MakeDefinition(1);
    d1->parameters.fixed_value = R;
    Solve(byReturn, *d1);
    EXPECT_EQ(byReturn.problem.solution.info, kSolvedInfo);
    ExpectFeasible(byReturn, byReturn.problem.solution.weights, "fixed return");
    EXPECT_NEAR(byReturn.problem.solution.annual_return, R, 1e-9);
    EXPECT_GE(byReturn.problem.solution.annual_risk, f.problem.solution.frontier_points[12].annual_risk - 1e-9);
    // At the midpoint of two returns a convex curve lies on or below the chord, so the mean of the
    // two risks is an upper limit. Risks of 10 and 12, for example, would allow at most 11.
    EXPECT_LE(
        byReturn.problem.solution.annual_risk,
        (f.problem.solution.frontier_points[12].annual_risk + f.problem.solution.frontier_points[13].annual_risk) / 2 +
            1e-9);  // the frontier is convex

    Analysis byRisk;
    auto d0 = MakeDefinition(0);
    // Feeds the risk just found back in as the target. Both problems should then land on the same
    // portfolio, so risk, return and each weight are compared.
    d0->parameters.fixed_value = byReturn.problem.solution.annual_risk;
    Solve(byRisk, *d0);
    EXPECT_EQ(byRisk.problem.solution.info, kSolvedInfo);
    ExpectFeasible(byRisk, byRisk.problem.solution.weights, "fixed risk");
    EXPECT_NEAR(byRisk.problem.solution.annual_risk, byReturn.problem.solution.annual_risk, 1e-6);
    EXPECT_NEAR(byRisk.problem.solution.annual_return, R, 1e-4);
    double diff = 0;
    for (size_t i = 0; i < byRisk.problem.solution.weights.size(); ++i)
        diff = std::max(diff, std::fabs(byRisk.problem.solution.weights[i] - byReturn.problem.solution.weights[i]));
    EXPECT_LT(diff, 1e-4);

    // Beyond the ends: the nearest extreme and the explanation.
    Analysis tooHigh;
    auto d2 = MakeDefinition(1);
    // Any target above the last point is out of reach; the solve still succeeds, returns the
    // maximum-return portfolio and says so in info.
    d2->parameters.fixed_value = f.problem.solution.frontier_points[20].annual_return + 5;
    Solve(tooHigh, *d2);
    EXPECT_EQ(tooHigh.problem.solution.info,
              "rendibilitat superior a la maxima rendibilitat asolible, es proporciona maxima rendibilitat");
    EXPECT_NEAR(tooHigh.problem.solution.annual_return, f.problem.solution.frontier_points[20].annual_return, 1e-9);
    Analysis tooSafe;
    auto d3 = MakeDefinition(0);
    d3->parameters.fixed_value = f.problem.solution.frontier_points[0].annual_risk / 2;
    // Half the smallest attainable risk can't be met either, and the answer falls back to the
    // minimum-risk portfolio.
    Solve(tooSafe, *d3);
    EXPECT_EQ(tooSafe.problem.solution.info,
              "risc inferior al minim risc asolible, es proporciona el risc mes baix que es pot asolir");
    EXPECT_NEAR(tooSafe.problem.solution.annual_risk, f.problem.solution.frontier_points[0].annual_risk, 1e-7);
}

TEST_F(SolveE2E, OptimalPointIsWhereTheFrontiersRatioFirstFalls) {
    Analysis& f = Frontier();
    // An interest rate that puts the best ratio inside the frontier.
    const double rate = f.problem.solution.frontier_points[0].annual_return -
                        0.5 * (f.problem.solution.frontier_points[20].annual_return -
                               f.problem.solution.frontier_points[0].annual_return);
    // Stays at the last point if the ratio never falls.
    int want = 20;
    for (int i = 1; i <= 20; ++i) {
        const auto& a = f.problem.solution.frontier_points[static_cast<size_t>(i - 1)];
        const auto& b = f.problem.solution.frontier_points[static_cast<size_t>(i)];
        if ((b.annual_return - rate) / b.annual_risk < (a.annual_return - rate) / a.annual_risk) {
            // The fall is seen at point i, so the best point is the one before it.
            want = i - 1;
            break;
        }
    }
    // Requires an interior optimum; at either end the test could not tell the best ratio from a
    // plain extreme.
    ASSERT_GT(want, 0);
    ASSERT_LT(want, 20);
    Analysis s;
    auto d = MakeDefinition(5);
    d->parameters.rate = rate;
    Solve(s, *d);
    EXPECT_EQ(s.problem.solution.info, kSolvedInfo);
    EXPECT_TRUE(s.problem.solution.frontier_points.empty());
    const auto& p = f.problem.solution.frontier_points[static_cast<size_t>(want)];
    // The expected answer is one of the frontier's own points, not a refined position between two
    // of them.
    EXPECT_NEAR(s.problem.solution.annual_return, p.annual_return, 1e-9);
    EXPECT_NEAR(s.problem.solution.annual_risk, p.annual_risk, 1e-7);
    ExpectFeasible(s, s.problem.solution.weights, "optimal point");
}

TEST_F(SolveE2E, MoreFundsThanReturnsStillTracesTheFrontier) {
    // Eight returns for twelve funds: the covariance is singular.
    Analysis s;
    auto d = MakeDefinition(4);
    // A sample covariance from 8 returns has rank at most 7, too low for 12 funds, so some mixes
    // of funds show no variance at all.
    d->parameters.return_count = 8;
    // It solves all the same, and says the risks are too low.
    const std::string warning = FillIn(LoadResString(sid::kWarnFewReturns), {"8", "12"});
    // The warning is appended to the success status and also kept in the solution, while the error
    // count stays at zero.
    Solve(s, *d, "Solved! " + warning);
    EXPECT_EQ(s.problem.solution.warnings, std::vector<std::string>{warning});
    ASSERT_EQ(s.problem.solution.frontier_points.size(), 21u);
    for (int i = 0; i <= 20; ++i) {
        ExpectFeasible(s, s.problem.solution.frontier_points[static_cast<size_t>(i)].weights,
                       "point " + std::to_string(i));
        if (i > 0) {
            EXPECT_GE(s.problem.solution.frontier_points[static_cast<size_t>(i)].annual_risk,
                      s.problem.solution.frontier_points[static_cast<size_t>(i - 1)].annual_risk - 1e-9);
        }
    }
    EXPECT_GT(s.problem.solution.frontier_points[20].annual_return,
              s.problem.solution.frontier_points[0].annual_return);
}

TEST_F(SolveE2E, AnImpossibleRestrictionIsExplainedAndTheSolveFails) {
    // BAC, XOM and JPM at most 30 % each cannot make 95 % together.
    Analysis s;
    // The budget itself can be met, since twelve funds at 30 % allow far more than 100 %; only the
    // group's minimum is impossible.
    auto d = MakeDefinition(3, 0.95, 1.0, 0.3);
    EXPECT_FALSE(s.GlobalSolver(*d));
    // Fatal, because the checks below read the first message.
    ASSERT_FALSE(host_.messages.empty());
    // The quoted range is what the fund limits allow the group: three times 0 % up to three times
    // 30 %, or 90 %, which falls short of the 95 % asked for.
    EXPECT_EQ(host_.messages[0].text,
              "error: les restriccions no es poden satisfer\n\nla restricció \"Energia i bancs\" només pot valer entre "
              "0.0 % i 90.0 % amb els límits de pes dels fons, fora del seu interval de 95.0 % a 100.0 %");
    EXPECT_EQ(host_.messages[0].caption, "Tarquel");
    EXPECT_EQ(Errors(s), (std::vector<std::string>{"error QP al resoldre problema minim risc"}));
    // The routine answers true, but a line was logged: the status must not claim success.
    EXPECT_EQ(host_.LastStatus(), "No Solved!");
}

}  // namespace
}  // namespace merivo::test
