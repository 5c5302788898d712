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
        d->ldata = Ymd(2018, 4, 11);
        d->nreturns = 250;
        d->lag = 5;
        d->suavitzat = 1;
        d->lambda = 0;
        d->tproblem = tproblem;
        d->npunts = npunts;
        d->rvalue = 0;
        d->tint = tint;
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
    EXPECT_TRUE(std::any_of(traced.begin(), traced.end(),
                            [&](const Cartera& c) { return std::fabs(c.rend - s.rend) < 1e-7 && std::fabs(c.risc - s.risc) < 1e-7; }));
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
