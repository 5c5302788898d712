// The result page's frontier chart offscreen, on 250 synthetic funds with
// long names and their real 1,000-point frontier (weights 0 to 30 %): the
// picture set and painted with every fund as a point (and, in the second
// case, with the funds' names), and the hover answer over a frontier point
// with the funds and the portfolio on; the same picture drawn along the exact
// path with its turning points, and that curve computed from the path. Also the weights bars and the
// composition along the frontier, set and painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScatterSeries>
#include <QTemporaryDir>

#include "document/frontier_chart.h"
#include "document/weights_chart.h"
#include "optimiser/portfolio_problem.h"
#include "reporting/chart_figures.h"
#include "support/synthetic_funds.h"
#include "qt_bench_main.h"

namespace {

using namespace merivo;

// The trace asked for kPoints returns one entry more: the first benchmark expects kPoints + 1 =
// 1,001.
constexpr int kFunds = 250, kPoints = 1000;

struct Picture {
    std::vector<Portfolio> frontier;
    std::vector<FundFigure> funds;
    Portfolio portfolio;
    std::optional<RateLine> line;
    PathFigure path;
    PortfolioProblem traced;  // holding its exact path
};

// The lambda runs once, on the first call, and later calls return the same object. It is const
// because the benchmarks share it: one that needs other values must copy, as
// BM_WeightsBars250Funds does.
const Picture& Data() {
    static const Picture pic = [] {
        const test::SyntheticFunds f = test::MakeSyntheticFunds(kFunds, 3000, 20240611u, 3);
        PortfolioProblem p;
        const size_t n = kFunds;
        p.fund_count = kFunds;
        p.parameters.lag = 1;
        p.statistics.expected_returns = f.mean;
        p.statistics.covariance = f.cov;
        p.statistics.factor = f.factor;
        p.min_weights.assign(n, 0.0);
        p.max_weights.assign(n, 0.3);
        p.solution.weights.assign(n, 0.0);
        p.user_restriction_count = 0;
        p.solution.error_count = 0;
        p.parameters.problem_type = kProblemFrontier;
        p.parameters.rate = 1;
        Picture out;
        out.frontier = TraceFrontier(p, kPoints, &out.path);
        // The copy is taken after the trace because BM_PathCurve250Funds reads the path from the
        // copy's solution. The budget row and FindExtremes then touch only the copy, so p stays as
        // the trace left it for the figures below.
        out.traced = p;
        out.traced.restriction_rows = {PortfolioProblem::BudgetRow(kFunds)};
        out.traced.restriction_row_count = 1;
        Portfolio vmin, emax;
        bool ok = false;
        out.traced.FindExtremes(vmin, emax, ok);
        // Names count from 1 and the vectors from 0: the fund ending in "A 1" takes
        // expected_returns[0] and the diagonal entry cov(0, 0). The variance is divided by the
        // statistics' factor before it is made annual.
        for (int i = 1; i <= kFunds; ++i)
            out.funds.push_back(
                {"Fons d'Inversió Internacional de Renda Variable Emergent, classe A " + std::to_string(i),
                 p.AnnualReturn(p.statistics.expected_returns[size_t(i - 1)]),
                 p.AnnualRisk(p.cov(size_t(i - 1), size_t(i - 1)) / p.statistics.factor), 0, 0.3, 0});
        // Index 500 of 0 to 1,000, the middle point of the frontier.
        out.portfolio = out.frontier[kPoints / 2];
        out.line = CapitalLine(p, out.frontier);
        return out;
    }();
    return pic;
}

// Renders at once into an image of the widget's size, so the painting falls inside the caller's
// timing and not in a later event. The painter is declared after the image and so is destroyed
// first, as Qt requires.
void Paint(QWidget* w) {
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&img);
    w->render(&painter);
}

void BM_FrontierChart250Funds1000Points(benchmark::State& state) {
    const Picture& pic = Data();
    // SkipWithError does not leave the function: the loop body is skipped, but the set-up and the
    // counters still run.
    if (pic.frontier.size() != kPoints + 1) state.SkipWithError("no frontier");
    FrontierChartView chart;
    chart.resize(700, 480);
    chart.show();
    chart.SetLayer(FrontierChartView::kFunds, true);
    chart.SetLayer(FrontierChartView::kPortfolio, true);
    chart.SetLayer(FrontierChartView::kRateLine, true);
    chart.SetLayer(FrontierChartView::kNames, state.range(0) != 0);
    for (auto _ : state) {
        // The layers are set before the loop, so each pass times only the new picture and its
        // painting.
        chart.SetPicture(pic.frontier, pic.funds, pic.portfolio, pic.line);
        Paint(&chart);
    }
    state.counters["funds"] = chart.FundSeries()->count();
    state.counters["points"] = static_cast<double>(chart.Points().size());
}
BENCHMARK(BM_FrontierChart250Funds1000Points)->Arg(0)->Arg(1)->ArgName("names")->Unit(benchmark::kMillisecond);

void BM_FrontierChartExactPath(benchmark::State& state) {
    const Picture& pic = Data();
    if (!pic.path.ok()) state.SkipWithError("no path");
    FrontierChartView chart;
    chart.resize(700, 480);
    chart.show();
    chart.SetLayer(FrontierChartView::kFunds, true);
    chart.SetLayer(FrontierChartView::kPortfolio, true);
    chart.SetLayer(FrontierChartView::kPath, true);
    for (auto _ : state) {
        // The path as fifth argument goes with the kPath layer switched on above.
        chart.SetPicture(pic.frontier, pic.funds, pic.portfolio, pic.line, pic.path);
        Paint(&chart);
    }
    state.counters["turns"] = static_cast<double>(pic.path.turns.size());
    state.counters["curve"] = static_cast<double>(pic.path.curve.size());
}
BENCHMARK(BM_FrontierChartExactPath)->Unit(benchmark::kMillisecond);

void BM_PathCurve250Funds(benchmark::State& state) {
    const PortfolioProblem& p = Data().traced;
    if (!p.solution.path.ok()) state.SkipWithError("no path");
    // DoNotOptimize keeps the compiler from dropping a call whose result is not used.
    for (auto _ : state) benchmark::DoNotOptimize(PathCurve(p));
}
BENCHMARK(BM_PathCurve250Funds)->Unit(benchmark::kMillisecond);

void BM_FrontierHover(benchmark::State& state) {
    const Picture& pic = Data();
    FrontierChartView chart;
    chart.resize(700, 480);
    chart.show();
    chart.SetLayer(FrontierChartView::kFunds, true);
    chart.SetLayer(FrontierChartView::kPortfolio, true);
    // Set and painted once, before the loop, so that only HoverText is timed.
    chart.SetPicture(pic.frontier, pic.funds, pic.portfolio, pic.line);
    Paint(&chart);
    std::vector<QPointF> at;
    // Every 37th of 1,001 points gives 28 positions, the last at index 999; x is the risk and y
    // the return.
    for (size_t i = 0; i < pic.frontier.size(); i += 37)
        at.push_back(chart.ViewPosition(QPointF(pic.frontier[i].annual_risk, pic.frontier[i].annual_return)));
    size_t k = 0, found = 0;
    for (auto _ : state) {
        // The positions are taken in turn: after at[27], k = 28 starts again at at[0]. The
        // remainder needs at least one position.
        const QString t = chart.HoverText(at[k++ % at.size()]);
        found += t.isEmpty() ? 0 : 1;
        benchmark::DoNotOptimize(t);
    }
    // One non-empty answer is enough to pass; the error is for a run that timed only misses.
    if (found == 0) state.SkipWithError("no point found under the pointer");
}
BENCHMARK(BM_FrontierHover)->Unit(benchmark::kMicrosecond);

void BM_WeightsBars250Funds(benchmark::State& state) {
    std::vector<FundFigure> funds = Data().funds;
    const Portfolio& p = Data().portfolio;
    // Weights and funds share the same order, so index i is the same fund in both.
    for (size_t i = 0; i < funds.size(); ++i) funds[i].weight = p.weights[i];
    WeightsChartView chart;
    chart.resize(700, 480);
    chart.show();
    for (auto _ : state) {
        chart.SetFunds(funds);
        Paint(&chart);
    }
}
BENCHMARK(BM_WeightsBars250Funds)->Unit(benchmark::kMillisecond);

void BM_Composition1000Points(benchmark::State& state) {
    CompositionChartView chart;
    chart.resize(700, 480);
    chart.show();
    for (auto _ : state) {
        chart.SetFrontier(Data().frontier, Data().funds);
        Paint(&chart);
    }
    // Read after the loop, from the last picture set.
    state.counters["areas"] = chart.Areas().size();
}
BENCHMARK(BM_Composition1000Points)->Unit(benchmark::kMillisecond);

}  // namespace

// Qt widgets need a QApplication before the first is made, so the plain BENCHMARK_MAIN would not
// do here.
int main(int argc, char** argv) { return merivo::bench::RunQtBenchmarks(argc, argv); }
