// Each problem type solved end to end through GlobalSolver on the bundled
// sample database, and the answers checked against each other: the frontier's
// ends are the two extremes, the fixed return and the fixed risk lie on it,
// the optimal point is where its ratio first falls.
#include <cmath>
#include <fstream>

#include "analysis_env.h"

namespace merivo::test {
namespace {

constexpr const char* kSolvedInfo = "trobada solució óptima!";
constexpr const char* kGroup = "Energia i bancs";

class SolveE2E : public AnalysisTest {
protected:
    // All funds of "Valors Americans", each 0 ... 40 %, with one collective
    // restriction: BAC, XOM and JPM together 10 ... 50 %.
    std::unique_ptr<classMyData1> Definition(int32_t tproblem, double groupMin = 0.1, double groupMax = 0.5,
                                             double fundMax = 0.4) {
        const std::string dbPath = std::string(MERIVO_BIN_DIR) + "/localmaster.db";
        EXPECT_TRUE(std::ifstream(dbPath).good()) << dbPath << " is missing: build the sample_db target";
        auto d = std::make_unique<classMyData1>(classMyData1::NoBind{});
        d->FillClass(SourceType::File, dbPath);
        PickManager(*d, "Valors Americans");
        std::vector<classMyData1::FundCoef> group;
        for (int i = 1; i <= d->nfons(); ++i) {
            d->set_R1(i, Interval{0, fundMax});
            const Entrada f = d->fons(i);
            if (f.nom == "BAC" || f.nom == "XOM" || f.nom == "JPM") group.push_back({f.id, 1.0});
        }
        d->put_R2(1, kGroup, groupMin, groupMax, group);
        d->set_parametres({.tproblem = static_cast<ProblemType>(tproblem),
                           .ldata = Ymd(2018, 4, 11),
                           .nreturns = 250,
                           .lag = 5,
                           .lambda = 0,
                           .rvalue = 0,
                           .npunts = 20,
                           .tint = 0,
                           .suavitzat = 1});
        return d;
    }

    // Solves and checks what every successful solve shares.
    void Solve(classMyData2& s, const classMyData1& d) {
        EXPECT_TRUE(s.GlobalSolver(d)) << (s.nerrors > 0 ? s.get_errors(1) : "");
        EXPECT_EQ(s.nerrors, 0);
        EXPECT_EQ(host_.LastStatus(), "Solved!");
        EXPECT_EQ(s.nrests, 1);  // only the user's row is left
        EXPECT_EQ(s.get_rests(1).nom, kGroup);
    }

    // The weights meet the bounds, the budget and the collective row.
    static void ExpectFeasible(const classMyData2& s, const std::vector<double>& w, const std::string& what) {
        ASSERT_EQ(w.size(), static_cast<size_t>(s.nfons)) << what;
        double sum = 0, group = 0;
        const Restriccio row = s.get_rests(1);
        for (int i = 1; i <= s.nfons; ++i) {
            const double x = w[static_cast<size_t>(i - 1)];
            EXPECT_GE(x, s.get_pmin(i) - 1e-9) << what << " fund " << i;
            EXPECT_LE(x, s.get_pmax(i) + 1e-9) << what << " fund " << i;
            sum += x;
            group += row.coef[static_cast<size_t>(i - 1)] * x;
        }
        EXPECT_NEAR(sum, 1.0, 1e-9) << what;
        EXPECT_GE(group, row.min - 1e-9) << what;
        EXPECT_LE(group, row.max + 1e-9) << what;
    }

    // The frontier of the definition, for comparisons.
    classMyData2& Frontier() {
        if (!frontier_) {
            frontier_ = std::make_unique<classMyData2>();
            auto d = Definition(4);
            Solve(*frontier_, *d);
        }
        return *frontier_;
    }

private:
    std::unique_ptr<classMyData2> frontier_;
};

TEST_F(SolveE2E, FrontierRunsFromTheMinimumRiskToTheMaximumReturn) {
    classMyData2& f = Frontier();
    ASSERT_EQ(f.punts.size(), 21u);
    EXPECT_EQ(f.nfons, 12);
    const double step = (f.punts[20].rend - f.punts[0].rend) / 20;
    EXPECT_GT(step, 0);
    for (int i = 0; i <= 20; ++i) {
        const Cartera p = f.get_punts(i);
        ExpectFeasible(f, p.pessos, "point " + std::to_string(i));
        EXPECT_NEAR(p.rend, f.punts[0].rend + i * step, 1e-9) << i;
        if (i > 0) {
            EXPECT_GE(p.risc, f.punts[static_cast<size_t>(i - 1)].risc - 1e-9) << i;
        }
        EXPECT_NEAR(p.risc, f.AnnualRisk(f.PortfolioVariance(p.pessos)), 1e-9) << i;
    }
    EXPECT_EQ(f.rend, 0.0);
    EXPECT_EQ(f.risc, 0.0);
    EXPECT_EQ(host_.statuses.back(), "Solved!");
    EXPECT_EQ(host_.statuses[host_.statuses.size() - 2], "100 %");

    classMyData2 lo, hi;
    Solve(lo, *Definition(3));
    Solve(hi, *Definition(2));
    EXPECT_EQ(lo.info, kSolvedInfo);
    EXPECT_EQ(hi.info, kSolvedInfo);
    ExpectFeasible(lo, lo.pessos, "minimum risk");
    ExpectFeasible(hi, hi.pessos, "maximum return");
    EXPECT_NEAR(lo.rend, f.punts[0].rend, 1e-9);
    EXPECT_NEAR(lo.risc, f.punts[0].risc, 1e-7);
    EXPECT_NEAR(hi.rend, f.punts[20].rend, 1e-9);
    EXPECT_NEAR(hi.risc, f.punts[20].risc, 1e-6);
    for (const auto& p : f.punts) {
        EXPECT_GE(p.risc, lo.risc - 1e-7);
        EXPECT_LE(p.rend, hi.rend + 1e-9);
    }
}

TEST_F(SolveE2E, FixedReturnAndFixedRiskLieOnTheFrontier) {
    classMyData2& f = Frontier();
    // A return between points 12 and 13, and its risk as the fixed risk.
    const double R = (f.punts[12].rend + f.punts[13].rend) / 2;
    classMyData2 byReturn;
    auto d1 = Definition(1);
    d1->rvalue = R;
    Solve(byReturn, *d1);
    EXPECT_EQ(byReturn.info, kSolvedInfo);
    ExpectFeasible(byReturn, byReturn.pessos, "fixed return");
    EXPECT_NEAR(byReturn.rend, R, 1e-9);
    EXPECT_GE(byReturn.risc, f.punts[12].risc - 1e-9);
    EXPECT_LE(byReturn.risc, (f.punts[12].risc + f.punts[13].risc) / 2 + 1e-9);  // the frontier is convex

    classMyData2 byRisk;
    auto d0 = Definition(0);
    d0->rvalue = byReturn.risc;
    Solve(byRisk, *d0);
    EXPECT_EQ(byRisk.info, kSolvedInfo);
    ExpectFeasible(byRisk, byRisk.pessos, "fixed risk");
    EXPECT_NEAR(byRisk.risc, byReturn.risc, 1e-6);
    EXPECT_NEAR(byRisk.rend, R, 1e-4);
    double diff = 0;
    for (size_t i = 0; i < byRisk.pessos.size(); ++i)
        diff = std::max(diff, std::fabs(byRisk.pessos[i] - byReturn.pessos[i]));
    EXPECT_LT(diff, 1e-4);

    // Beyond the ends: the nearest extreme and the explanation.
    classMyData2 tooHigh;
    auto d2 = Definition(1);
    d2->rvalue = f.punts[20].rend + 5;
    Solve(tooHigh, *d2);
    EXPECT_EQ(tooHigh.info,
              "rendibilitat superior a la maxima rendibilitat asolible, es proporciona maxima rendibilitat");
    EXPECT_NEAR(tooHigh.rend, f.punts[20].rend, 1e-9);
    classMyData2 tooSafe;
    auto d3 = Definition(0);
    d3->rvalue = f.punts[0].risc / 2;
    Solve(tooSafe, *d3);
    EXPECT_EQ(tooSafe.info, "risc inferior al minim risc asolible, es proporciona el risc mes baix que es pot asolir");
    EXPECT_NEAR(tooSafe.risc, f.punts[0].risc, 1e-7);
}

TEST_F(SolveE2E, OptimalPointIsWhereTheFrontiersRatioFirstFalls) {
    classMyData2& f = Frontier();
    // An interest rate that puts the best ratio inside the frontier.
    const double tint = f.punts[0].rend - 0.5 * (f.punts[20].rend - f.punts[0].rend);
    int want = 20;
    for (int i = 1; i <= 20; ++i) {
        const auto& a = f.punts[static_cast<size_t>(i - 1)];
        const auto& b = f.punts[static_cast<size_t>(i)];
        if ((b.rend - tint) / b.risc < (a.rend - tint) / a.risc) {
            want = i - 1;
            break;
        }
    }
    ASSERT_GT(want, 0);
    ASSERT_LT(want, 20);
    classMyData2 s;
    auto d = Definition(5);
    d->tint = tint;
    Solve(s, *d);
    EXPECT_EQ(s.info, kSolvedInfo);
    EXPECT_TRUE(s.punts.empty());
    const auto& p = f.punts[static_cast<size_t>(want)];
    EXPECT_NEAR(s.rend, p.rend, 1e-9);
    EXPECT_NEAR(s.risc, p.risc, 1e-7);
    ExpectFeasible(s, s.pessos, "optimal point");
}

TEST_F(SolveE2E, MoreFundsThanReturnsStillTracesTheFrontier) {
    // Eight returns for twelve funds: the covariance is singular.
    classMyData2 s;
    auto d = Definition(4);
    d->nreturns = 8;
    Solve(s, *d);
    ASSERT_EQ(s.punts.size(), 21u);
    for (int i = 0; i <= 20; ++i) {
        ExpectFeasible(s, s.punts[static_cast<size_t>(i)].pessos, "point " + std::to_string(i));
        if (i > 0) {
            EXPECT_GE(s.punts[static_cast<size_t>(i)].risc, s.punts[static_cast<size_t>(i - 1)].risc - 1e-9);
        }
    }
    EXPECT_GT(s.punts[20].rend, s.punts[0].rend);
}

TEST_F(SolveE2E, AnImpossibleRestrictionIsExplainedAndTheSolveFails) {
    // BAC, XOM and JPM at most 30 % each cannot make 95 % together.
    classMyData2 s;
    auto d = Definition(3, 0.95, 1.0, 0.3);
    EXPECT_FALSE(s.GlobalSolver(*d));
    ASSERT_FALSE(host_.messages.empty());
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
