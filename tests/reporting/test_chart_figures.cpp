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
    std::unique_ptr<classMyData1> Definition(int32_t tproblem, int16_t npunts = 20, double tint = 0) {
        const std::string dbPath = std::string(MERIVO_BIN_DIR) + "/localmaster.db";
        EXPECT_TRUE(std::ifstream(dbPath).good()) << dbPath << " is missing: build the sample_db target";
        auto d = std::make_unique<classMyData1>(classMyData1::NoBind{});
        d->FillClass(SourceType::File, dbPath);
        PickManager(*d, "Valors Americans");
        for (int i = 1; i <= d->nfons(); ++i) d->set_R1(i, Interval{0, 1});
        d->set_parametres({.tproblem = static_cast<ProblemType>(tproblem),
                           .ldata = Ymd(2018, 4, 11),
                           .nreturns = 250,
                           .lag = 5,
                           .lambda = 0,
                           .rvalue = 0,
                           .npunts = npunts,
                           .tint = tint,
                           .suavitzat = 1});
        return d;
    }
    void Solve(classMyData2& s, const classMyData1& d) {
        ASSERT_TRUE(s.GlobalSolver(d)) << (s.nerrors > 0 ? s.get_errors(1) : "");
        ASSERT_EQ(s.nerrors, 0);
    }
};

TEST_F(ChartFigures, FundsSitAtTheirOwnFiguresBetweenTheExtremes) {
    classMyData2 best, least;
    Solve(best, *Definition(kProblemMaxReturn));
    Solve(least, *Definition(kProblemMinRisk));
    const std::vector<FundFigure> funds = FundFigures(best);
    ASSERT_EQ(static_cast<int>(funds.size()), best.nfons);
    ASSERT_GT(funds.size(), 5u);
    // With every bound 0 ... 100 % the best return is the best fund's, held
    // alone; no fund is less risky than the least risky portfolio.
    const auto top = std::max_element(funds.begin(), funds.end(), [](auto& a, auto& b) { return a.rend < b.rend; });
    EXPECT_NEAR(best.rend, top->rend, 1e-9 * std::fabs(top->rend));
    EXPECT_NEAR(best.pessos[static_cast<size_t>(top - funds.begin())], 1.0, 1e-9);
    for (const FundFigure& f : FundFigures(least)) {
        EXPECT_GE(f.risc, least.risc - 1e-9) << f.nom;
        EXPECT_FALSE(f.nom.empty());
        EXPECT_EQ(f.pmin, 0);
        EXPECT_EQ(f.pmax, 1);
    }
    EXPECT_DOUBLE_EQ(funds[0].pes, best.pessos[0]);
}

TEST_F(ChartFigures, PictureFrontierIsTheSolvesOwnAndLeavesTheResultsAlone) {
    classMyData2 frontier;
    Solve(frontier, *Definition(kProblemFrontier, 12));
    classMyData2 s;
    Solve(s, *Definition(kProblemMaxReturn, 12));
    const double rend = s.rend, risc = s.risc;
    const std::vector<double> pessos = s.pessos;
    const size_t statuses = host_.statuses.size(), events = host_.events;

    ASSERT_EQ(PicturePoints(s), 12);
    const std::vector<Cartera> traced = TraceFrontier(s, PicturePoints(s));
    ASSERT_EQ(traced.size(), frontier.punts.size());
    for (size_t i = 0; i < traced.size(); ++i) {
        EXPECT_NEAR(traced[i].rend, frontier.punts[i].rend, 1e-7) << i;
        EXPECT_NEAR(traced[i].risc, frontier.punts[i].risc, 1e-7) << i;
    }
    EXPECT_EQ(s.rend, rend);
    EXPECT_EQ(s.risc, risc);
    EXPECT_EQ(s.pessos, pessos);
    EXPECT_TRUE(s.punts.empty());
    EXPECT_EQ(host_.statuses.size(), statuses);  // "Solved!" stays on the status line
    EXPECT_EQ(host_.events, events);
    // The maximum-return answer is the frontier's last point.
    EXPECT_NEAR(traced.back().rend, rend, 1e-7);

    s.npunts = 3;  // refused by the frontier types: the picture takes its own
    EXPECT_EQ(PicturePoints(s), 100);
}

TEST_F(ChartFigures, RateLinePassesThroughTheOptimalPoint) {
    classMyData2 s;
    Solve(s, *Definition(kProblemOptimalPoint, 40, 2));
    const std::vector<Cartera> traced = TraceFrontier(s, PicturePoints(s));
    const std::optional<RateLine> line = CapitalLine(s, traced);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->x0, 0);
    EXPECT_EQ(line->y0, 2);
    EXPECT_EQ(line->x1, s.risc);
    EXPECT_EQ(line->y1, s.rend);
    // The answer is a point of the picture's frontier, and no frontier point
    // lies above the line (it touches the frontier there).
    EXPECT_TRUE(std::any_of(traced.begin(), traced.end(), [&](const Cartera& c) {
        return std::fabs(c.rend - s.rend) < 1e-7 && std::fabs(c.risc - s.risc) < 1e-7;
    }));
    for (const Cartera& c : traced) EXPECT_LE(c.rend, line->y0 + line->Slope() * c.risc + 1e-6);

    // A frontier with a rate set: the line touches the frontier at its best
    // ratio; without a rate there is none; nor for the other types.
    classMyData2 f;
    Solve(f, *Definition(kProblemFrontier, 40, 2));
    const std::optional<RateLine> fl = CapitalLine(f, f.punts);
    ASSERT_TRUE(fl);
    ASSERT_GE(fl->point, 0);
    EXPECT_NEAR(fl->Slope(), line->Slope(), 1e-6);
    f.tint = 0;
    EXPECT_FALSE(CapitalLine(f, f.punts));
    f.tint = 2;
    f.tproblem = kProblemMinRisk;
    EXPECT_FALSE(CapitalLine(f, f.punts));
}

// The picture's curve lies on the engine's path: every sample at the risk and
// return the path gives at its target, through every turning point with its
// events, and dense enough that no chord strays visibly from the curve.
TEST_F(ChartFigures, PathCurveFollowsTheExactPath) {
    classMyData2 s;
    Solve(s, *Definition(kProblemFrontier, 10));
    ASSERT_TRUE(s.path.ok()) << s.path.declined;
    const PathFigure fig = PathCurve(s);
    ASSERT_TRUE(fig.ok());
    EXPECT_TRUE(fig.declined.empty());
    ASSERT_EQ(fig.turns.size(), s.path.turns.size());
    ASSERT_GT(fig.turns.size(), 2u);
    bool named = false;
    for (size_t k = 0; k < fig.turns.size(); ++k) {
        const PathTurn& t = s.path.turns[k];
        EXPECT_EQ(fig.turns[k].target, t.target) << k;
        EXPECT_EQ(fig.turns[k].rend, t.rend) << k;
        EXPECT_EQ(fig.turns[k].risc, t.risc) << k;
        EXPECT_EQ(fig.turns[k].pessos, t.pessos) << k;
        EXPECT_EQ(fig.turns[k].events, t.events) << k;
        named = named || !t.events.empty();
    }
    EXPECT_TRUE(named);

    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); };
    const double span = fig.turns.back().risc - fig.turns.front().risc;
    ASSERT_GT(span, 0);
    size_t turn = 0, inner = 0;
    for (size_t i = 0; i < fig.curve.size(); ++i) {
        const CurvePoint& c = fig.curve[i];
        const Cartera on = s.PathPoint(c.target);
        EXPECT_TRUE(near(c.rend, on.rend) && near(c.risc, on.risc)) << i << ": " << c.risc << " vs " << on.risc;
        if (turn < fig.turns.size() && c.target == fig.turns[turn].target)
            ++turn;
        else
            ++inner;
        if (i == 0) continue;
        const CurvePoint& b = fig.curve[i - 1];
        ASSERT_GE(c.target, b.target) << i;
        // The chord's middle against the path's point at its target.
        const Cartera mid = s.PathPoint((b.target + c.target) / 2);
        EXPECT_LE(std::fabs(mid.risc - (b.risc + c.risc) / 2), 3e-4 * span) << i;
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
    classMyData2 frontier, best;
    Solve(frontier, *Definition(kProblemFrontier, 12));
    Solve(best, *Definition(kProblemMaxReturn, 12));
    EXPECT_FALSE(PathCurve(best).ok());
    EXPECT_TRUE(PathCurve(best).declined.empty());
    PathFigure traced;
    ASSERT_EQ(TraceFrontier(best, PicturePoints(best), &traced).size(), 13u);
    ASSERT_TRUE(traced.ok());
    const PathFigure own = PathCurve(frontier);
    ASSERT_EQ(traced.turns.size(), own.turns.size());
    for (size_t k = 0; k < own.turns.size(); ++k) {
        EXPECT_NEAR(traced.turns[k].target, own.turns[k].target, 1e-12) << k;
        EXPECT_EQ(traced.turns[k].events, own.turns[k].events) << k;
    }

    // No risk anywhere: nothing to trade the return against.
    Problem flat;
    flat.nfons = 3;
    flat.lag = 5;
    flat.rendesp = {0.001, 0.002, 0.003};
    flat.covar.assign(9, 0.0);
    flat.pmin.assign(3, 0.0);
    flat.pmax.assign(3, 1.0);
    flat.pessos.assign(3, 0.0);
    flat.tproblem = kProblemMaxReturn;
    flat.nerrors = 0;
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
