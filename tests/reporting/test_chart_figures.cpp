// The figures the result charts draw, on real solves of the bundled sample
// database: the funds' own points against the extreme portfolios, the frontier
// traced for a picture against the solve's own, and the line from the
// interest rate through the optimal point.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "../analysis/analysis_env.h"
#include "reporting/chart_figures.h"

namespace merivo::test {
namespace {

class ChartFigures : public AnalysisTest {
protected:
    // Every fund of "Valors Americans", each 0 ... 100 %, no collective row.
    std::unique_ptr<Definition> MakeDefinition(int32_t problem_type, int16_t point_count = 20, double rate = 0) {
        const std::string dbPath = std::string(MERIVO_BIN_DIR) + "/localmaster.db";
        EXPECT_TRUE(std::ifstream(dbPath).good()) << dbPath << " is missing: build the sample_db target";
        auto d = std::make_unique<Definition>(Definition::NoBind{});
        d->BindDatabase(SourceType::File, dbPath);
        PickManager(*d, "Valors Americans");
        for (int i = 1; i <= d->fund_count(); ++i) d->set_fund_bounds(i, Interval{0, 1});
        d->parameters = {.problem_type = static_cast<ProblemType>(problem_type),
                         .last_date = Ymd(2018, 4, 11),
                         .return_count = 250,
                         .lag = 5,
                         .lambda = 0,
                         .fixed_value = 0,
                         .point_count = point_count,
                         .rate = rate,
                         .smoothing = 1};
        return d;
    }
    void Solve(Analysis& s, const Definition& d) {
        ASSERT_TRUE(s.GlobalSolver(d)) << (s.problem.solution.error_count > 0 ? s.problem.get_error(0) : "");
        ASSERT_EQ(s.problem.solution.error_count, 0);
    }
};

TEST_F(ChartFigures, FundsSitAtTheirOwnFiguresBetweenTheExtremes) {
    Analysis best, least;
    Solve(best, *MakeDefinition(kProblemMaxReturn));
    Solve(least, *MakeDefinition(kProblemMinRisk));
    const std::vector<FundFigure> funds = FundFigures(best);
    ASSERT_EQ(static_cast<int>(funds.size()), best.problem.fund_count);
    ASSERT_GT(funds.size(), 5u);
    // With every bound 0 ... 100 % the best return is the best fund's, held
    // alone; no fund is less risky than the least risky portfolio.
    const auto top = std::max_element(funds.begin(), funds.end(),
                                      [](auto& a, auto& b) { return a.annual_return < b.annual_return; });
    EXPECT_NEAR(best.problem.solution.annual_return, top->annual_return, 1e-9 * std::fabs(top->annual_return));
    EXPECT_NEAR(best.problem.solution.weights[static_cast<size_t>(top - funds.begin())], 1.0, 1e-9);
    for (const FundFigure& f : FundFigures(least)) {
        EXPECT_GE(f.annual_risk, least.problem.solution.annual_risk - 1e-9) << f.name;
        EXPECT_FALSE(f.name.empty());
        EXPECT_EQ(f.min_weights, 0);
        EXPECT_EQ(f.max_weights, 1);
    }
    EXPECT_DOUBLE_EQ(funds[0].weight, best.problem.solution.weights[0]);
}

TEST_F(ChartFigures, PictureFrontierIsTheSolvesOwnAndLeavesTheResultsAlone) {
    Analysis frontier;
    Solve(frontier, *MakeDefinition(kProblemFrontier, 12));
    Analysis s;
    Solve(s, *MakeDefinition(kProblemMaxReturn, 12));
    const double annual_return = s.problem.solution.annual_return, annual_risk = s.problem.solution.annual_risk;
    const std::vector<double> weights = s.problem.solution.weights;
    const size_t statuses = host_.statuses.size(), events = host_.events;

    ASSERT_EQ(PicturePoints(s.problem), 12);
    const std::vector<Portfolio> traced = TraceFrontier(s.problem, PicturePoints(s.problem));
    ASSERT_EQ(traced.size(), frontier.problem.solution.frontier_points.size());
    for (size_t i = 0; i < traced.size(); ++i) {
        EXPECT_NEAR(traced[i].annual_return, frontier.problem.solution.frontier_points[i].annual_return, 1e-7) << i;
        EXPECT_NEAR(traced[i].annual_risk, frontier.problem.solution.frontier_points[i].annual_risk, 1e-7) << i;
    }
    EXPECT_EQ(s.problem.solution.annual_return, annual_return);
    EXPECT_EQ(s.problem.solution.annual_risk, annual_risk);
    EXPECT_EQ(s.problem.solution.weights, weights);
    EXPECT_TRUE(s.problem.solution.frontier_points.empty());
    EXPECT_EQ(host_.statuses.size(), statuses);  // "Solved!" stays on the status line
    EXPECT_EQ(host_.events, events);
    // The maximum-return answer is the frontier's last point.
    EXPECT_NEAR(traced.back().annual_return, annual_return, 1e-7);

    s.problem.parameters.point_count = 3;  // refused by the frontier types: the picture takes its own
    EXPECT_EQ(PicturePoints(s.problem), 100);
}

TEST_F(ChartFigures, RateLinePassesThroughTheOptimalPoint) {
    Analysis s;
    Solve(s, *MakeDefinition(kProblemOptimalPoint, 40, 2));
    const std::vector<Portfolio> traced = TraceFrontier(s.problem, PicturePoints(s.problem));
    const std::optional<RateLine> line = CapitalLine(s.problem, traced);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->x0, 0);
    EXPECT_EQ(line->y0, 2);
    EXPECT_EQ(line->x1, s.problem.solution.annual_risk);
    EXPECT_EQ(line->y1, s.problem.solution.annual_return);
    // The answer is a point of the picture's frontier, and no frontier point
    // lies above the line (it touches the frontier there).
    EXPECT_TRUE(std::any_of(traced.begin(), traced.end(), [&](const Portfolio& c) {
        return std::fabs(c.annual_return - s.problem.solution.annual_return) < 1e-7 &&
               std::fabs(c.annual_risk - s.problem.solution.annual_risk) < 1e-7;
    }));
    for (const Portfolio& c : traced) EXPECT_LE(c.annual_return, line->y0 + line->Slope() * c.annual_risk + 1e-6);

    // A frontier with a rate set: the line touches the frontier at its best
    // ratio; without a rate there is none; nor for the other types.
    Analysis f;
    Solve(f, *MakeDefinition(kProblemFrontier, 40, 2));
    const std::optional<RateLine> fl = CapitalLine(f.problem, f.problem.solution.frontier_points);
    ASSERT_TRUE(fl);
    ASSERT_GE(fl->point, 0);
    EXPECT_NEAR(fl->Slope(), line->Slope(), 1e-6);
    f.problem.parameters.rate = 0;
    EXPECT_FALSE(CapitalLine(f.problem, f.problem.solution.frontier_points));
    f.problem.parameters.rate = 2;
    f.problem.parameters.problem_type = kProblemMinRisk;
    EXPECT_FALSE(CapitalLine(f.problem, f.problem.solution.frontier_points));
}

// The picture's curve lies on the engine's path: every sample at the risk and
// return the path gives at its target, through every turning point with its
// events, and dense enough that no chord strays visibly from the curve.
TEST_F(ChartFigures, PathCurveFollowsTheExactPath) {
    Analysis s;
    Solve(s, *MakeDefinition(kProblemFrontier, 10));
    ASSERT_TRUE(s.problem.solution.path.ok()) << s.problem.solution.path.declined;
    const PathFigure fig = PathCurve(s.problem);
    ASSERT_TRUE(fig.ok());
    EXPECT_TRUE(fig.declined.empty());
    ASSERT_EQ(fig.turns.size(), s.problem.solution.path.turns.size());
    ASSERT_GT(fig.turns.size(), 2u);
    bool named = false;
    for (size_t k = 0; k < fig.turns.size(); ++k) {
        const PathTurn& t = s.problem.solution.path.turns[k];
        EXPECT_EQ(fig.turns[k].target, t.target) << k;
        EXPECT_EQ(fig.turns[k].annual_return, t.annual_return) << k;
        EXPECT_EQ(fig.turns[k].annual_risk, t.annual_risk) << k;
        EXPECT_EQ(fig.turns[k].weights, t.weights) << k;
        EXPECT_EQ(fig.turns[k].events, t.events) << k;
        named = named || !t.events.empty();
    }
    EXPECT_TRUE(named);

    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); };
    const double span = fig.turns.back().annual_risk - fig.turns.front().annual_risk;
    ASSERT_GT(span, 0);
    size_t turn = 0, inner = 0;
    for (size_t i = 0; i < fig.curve.size(); ++i) {
        const CurvePoint& c = fig.curve[i];
        const Portfolio on = s.problem.PathPoint(c.target);
        EXPECT_TRUE(near(c.annual_return, on.annual_return) && near(c.annual_risk, on.annual_risk))
            << i << ": " << c.annual_risk << " vs " << on.annual_risk;
        if (turn < fig.turns.size() && c.target == fig.turns[turn].target)
            ++turn;
        else
            ++inner;
        if (i == 0) continue;
        const CurvePoint& b = fig.curve[i - 1];
        ASSERT_GE(c.target, b.target) << i;
        // The chord's middle against the path's point at its target.
        const Portfolio mid = s.problem.PathPoint((b.target + c.target) / 2);
        EXPECT_LE(std::fabs(mid.annual_risk - (b.annual_risk + c.annual_risk) / 2), 3e-4 * span) << i;
    }
    EXPECT_EQ(turn, fig.turns.size());  // every turning point is on the curve, in order
    EXPECT_GT(inner, 0u);  // segments drawn as curves, not chords
    EXPECT_EQ(fig.curve.front().target, fig.turns.front().target);
    EXPECT_EQ(fig.curve.back().target, fig.turns.back().target);
}

// A problem type that traces no path draws none; the picture traced for it
// brings the path of its own frontier. A declined path comes with its reason
// and no curve, while the frontier still comes point by point.
TEST_F(ChartFigures, PathOfThePictureAbsentOrDeclined) {
    Analysis frontier, best;
    Solve(frontier, *MakeDefinition(kProblemFrontier, 12));
    Solve(best, *MakeDefinition(kProblemMaxReturn, 12));
    EXPECT_FALSE(PathCurve(best.problem).ok());
    EXPECT_TRUE(PathCurve(best.problem).declined.empty());
    PathFigure traced;
    ASSERT_EQ(TraceFrontier(best.problem, PicturePoints(best.problem), &traced).size(), 13u);
    ASSERT_TRUE(traced.ok());
    const PathFigure own = PathCurve(frontier.problem);
    ASSERT_EQ(traced.turns.size(), own.turns.size());
    for (size_t k = 0; k < own.turns.size(); ++k) {
        EXPECT_NEAR(traced.turns[k].target, own.turns[k].target, 1e-12) << k;
        EXPECT_EQ(traced.turns[k].events, own.turns[k].events) << k;
    }

    // No risk anywhere: nothing to trade the return against.
    PortfolioProblem flat;
    flat.fund_count = 3;
    flat.parameters.lag = 5;
    flat.statistics.expected_returns = {0.001, 0.002, 0.003};
    flat.statistics.covariance.assign(9, 0.0);
    flat.min_weights.assign(3, 0.0);
    flat.max_weights.assign(3, 1.0);
    flat.solution.weights.assign(3, 0.0);
    flat.parameters.problem_type = kProblemMaxReturn;
    flat.solution.error_count = 0;
    PathFigure declined;
    EXPECT_EQ(TraceFrontier(flat, 5, &declined).size(), 6u);
    EXPECT_FALSE(declined.ok());
    EXPECT_TRUE(declined.turns.empty());
    EXPECT_EQ(declined.declined, "no risk to trade against the return");
}

TEST(LargestWeights, LargestFirstTiesInFundOrderDustLeftOut) {
    const struct {
        std::vector<double> w;
        size_t k;
        std::vector<std::pair<int, double>> want;
    } cases[] = {
        {{0.2, 0.5, 0.3}, 2, {{2, 0.5}, {3, 0.3}}},
        {{0.25, 0.25, 0.5}, 5, {{3, 0.5}, {1, 0.25}, {2, 0.25}}},
        {{1e-9, 1.0, 0}, 5, {{2, 1.0}}},
        {{}, 3, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(LargestWeights(c.w, c.k), c.want);
}

}  // namespace
}  // namespace merivo::test
