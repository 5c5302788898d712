// The result page's chart views: the frontier with its layers, the optimal
// point beside its report, the weights and the composition, on the sample
// document and on a 250-fund database with long fund names.
#include <cmath>
#include <random>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUndoStack>

#include "analysis/analysis.h"
#include "db/funddb_writer.h"
#include "document/document_window.h"
#include "document/frontier_chart.h"
#include "document/result_page.h"
#include "model/definition.h"
#include "optimiser/problem_types.h"
#include "shell/main_window.h"
#include "shell/screenshots/shots.h"

namespace merivo::shots {
namespace {

using Layer = FrontierChartView::Layer;

// The cast is unchecked, so page 5 must stay the result page; Layers and Solved both reach the
// charts through here.
ResultPage* Result(DocumentWindow* d) { return static_cast<ResultPage*>(d->Page(5)); }

// The fixed position gives each document's window the same place in the pictures. A document
// without a subwindow is left alone.
void Front(Context& ctx, DocumentWindow* d) {
    if (QMdiSubWindow* s = ctx.main->SubWindowOf(d)) {
        s->move(300, 150);
        ctx.main->MdiArea()->setActiveSubWindow(s);
        s->raise();
    }
}

// Clears all layers before setting the listed ones, so a picture doesn't depend on what an earlier
// one left on. The loop casts 0 to kLayerCount - 1, so the Layer values must run from 0 without
// gaps.
void Layers(DocumentWindow* d, std::initializer_list<Layer> on) {
    FrontierChartView* c = Result(d)->Frontier();
    for (int l = 0; l < FrontierChartView::kLayerCount; ++l) c->SetLayer(static_cast<Layer>(l), false);
    for (Layer l : on) c->SetLayer(l, true);
}

// The document solved as type with point_count and rate while shoot runs, then
// solved again as it was, its chart layers and views as first drawn.
bool Solved(Context& ctx, DocumentWindow* d, ProblemType type, int point_count, double rate,
            const std::function<bool()>& shoot) {
    // A reference into the document: the writes below change the document itself, which is why the
    // three old values are kept. shoot should report failure by returning false, because the
    // restoring steps come after it.
    Definition& c = d->CurrData();
    const ProblemType oldType = c.parameters.problem_type;
    const int oldPoints = c.parameters.point_count;
    const double oldTint = c.parameters.rate;
    c.parameters.problem_type = type;
    c.parameters.point_count = static_cast<int>(point_count);
    c.parameters.rate = rate;
    d->Reload();
    d->UndoStack()->setClean();  // shown as saved, unmarked
    d->SolveProblem();
    // The pictures need the finished result, so the page is brought up only after this wait.
    d->WaitForSolve();
    d->ShowPage(5);
    Front(ctx, d);
    const bool ok = shoot();
    Layers(d, {FrontierChartView::kPortfolio});
    Result(d)->SetView(GivesFrontier(type) ? ResultPage::kViewFrontier : ResultPage::kViewReport);
    c.parameters.problem_type = oldType;
    c.parameters.point_count = oldPoints;
    c.parameters.rate = oldTint;
    d->Reload();
    d->UndoStack()->setClean();
    d->SolveProblem();
    d->WaitForSolve();
    return ok;
}

// 250 funds with long names over 320 weekdays: a market factor, each fund
// its own drift, loading and noise, so the frontier has some length.
QString Write250FundDb(const QTemporaryDir& dir) {
    db::FundData d;
    d.managers.push_back({1, "Gestora Internacional de Fons d'Inversió Col·lectiva"});
    const char* kinds[] = {"Renda Variable Mercats Emergents",
                           "Renda Fixa Corporativa Europea a Llarg Termini",
                           "Mixt Flexible Global",
                           "Renda Variable Tecnologia i Comunicacions",
                           "Monetari Euro Curt Termini",
                           "Immobiliari Cotitzat Internacional"};
    // The seed is fixed, so runs with one standard library draw the same prices. All draws share
    // this generator: one more draw anywhere shifts every price after it.
    std::mt19937_64 rng(250);
    std::normal_distribution<double> z(0, 1);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Date> days;
    // Starts on a Monday, so 320 weekdays are 64 full weeks and end on Friday 22 March 2024, the
    // last_date that the 250-fund shot sets. Change one and the other has to follow.
    for (Date x = Date::FromYmd(2023, 1, 2); days.size() < 320; x = x + 1)
        if (!x.IsWeekend()) days.push_back(x);
    std::vector<double> market(days.size());
    for (double& m : market) m = 0.0003 + 0.009 * z(rng);
    // Counting from 1 gives the fund numbers that set_fund_bounds is later called with. The number
    // also ends the name and keeps it unique: fund 1 is "Fons Renda Fixa Corporativa Europea a
    // Llarg Termini, classe B 1".
    for (int k = 1; k <= 250; ++k) {
        db::FundRecord f{k,
                         "Fons " + std::string(kinds[k % 6]) + ", classe " + std::string(1, char('A' + k % 4)) + " " +
                             std::to_string(k),
                         "EUR",
                         {1},
                         {}};
        // Daily figures: drift from -0.0002 to 0.0008, loading on the market from 0.2 to 1.3,
        // noise from 0.003 to 0.015. The spread keeps the funds apart on the chart.
        const double drift = -0.0002 + 0.001 * u(rng), beta = 0.2 + 1.1 * u(rng), noise = 0.003 + 0.012 * u(rng);
        // Starting levels run from 10 to 32; fund 250 starts at 30, as 250 % 23 is 20.
        double p = 10 + k % 23;
        for (size_t t = 0; t < days.size(); ++t) {
            // The market's mean of 0.0003 is taken off first, so beta scales only its swings and
            // the trend comes from drift alone. Compounding through exp keeps the price above
            // zero.
            p *= std::exp(drift + beta * (market[t] - 0.0003) + noise * z(rng));
            f.prices.push_back({days[t], p});
        }
        d.funds.push_back(std::move(f));
    }
    db::AddUnitRates(d, "EUR");
    // The file lives in the caller's temporary folder and goes with it, so the path is good only
    // while dir exists.
    const QString path = dir.filePath(QStringLiteral("fons250.db"));
    db::WriteFundDb(d, path.toStdString());
    return path;
}

}  // namespace

// One solve serves five pictures; the Grab without a name writes the one called after the shot.
MERIVO_SHOT(45, "chart_frontier_layers") {
    if (!ctx.sample) return false;
    return Solved(ctx, ctx.sample, kProblemFrontier, 40, 2.0, [&] {
        DocumentWindow* d = ctx.sample;
        QMdiSubWindow* sub = ctx.main->SubWindowOf(d);
        bool ok = ctx.Grab(sub, QStringLiteral("chart_frontier_bare"));
        Layers(d, {FrontierChartView::kFunds, FrontierChartView::kNames, FrontierChartView::kRateLine});
        FrontierChartView* c = Result(d)->Frontier();
        c->SelectPoint(28);
        // Grab stands before ok in these lines, so a failed picture doesn't stop the later ones
        // from being taken.
        ok = ctx.Grab(sub) && ok;
        // Takes back the selection of point 28, which would otherwise carry over into the next
        // picture.
        c->SelectPoint(-1);
        Layers(d, {FrontierChartView::kFunds, FrontierChartView::kRateLine, FrontierChartView::kLegend});
        ok = ctx.Grab(sub, QStringLiteral("chart_frontier_legend")) && ok;
        // The layers menu of the bar, open.
        if (auto* b = Result(d)->ViewBar()->findChild<QToolButton*>(QStringLiteral("chartLayers"))) {
            // popup() returns at once, where exec() would wait for a choice and the menu could not
            // be grabbed. The point is the button's lower left corner, so the menu hangs below it.
            b->menu()->popup(b->mapToGlobal(QPoint(0, b->height())));
            ctx.Settle();
            ok = ctx.Grab(b->menu(), QStringLiteral("chart_layers_menu")) && ok;
            b->menu()->hide();
        }
        Result(d)->SetView(ResultPage::kViewComposition);
        ok = ctx.Grab(sub, QStringLiteral("chart_composition")) && ok;
        return ok;
    });
}

// The first picture is taken before any SetView, so it shows the view the solve comes up in.
MERIVO_SHOT(46, "chart_optimal_point") {
    if (!ctx.sample) return false;
    return Solved(ctx, ctx.sample, kProblemOptimalPoint, 40, 2.0, [&] {
        DocumentWindow* d = ctx.sample;
        QMdiSubWindow* sub = ctx.main->SubWindowOf(d);
        bool ok = ctx.Grab(sub, QStringLiteral("chart_optimal_point_report"));
        Result(d)->SetView(ResultPage::kViewFrontier);
        Layers(d, {FrontierChartView::kFunds, FrontierChartView::kPortfolio, FrontierChartView::kRateLine});
        ok = ctx.Grab(sub) && ok;
        Result(d)->SetView(ResultPage::kViewWeights);
        ok = ctx.Grab(sub, QStringLiteral("chart_weights")) && ok;
        return ok;
    });
}

MERIVO_SHOT(47, "chart_250_frontier") {
    // Must outlive the work on the document, which is bound to a database file in this folder.
    QTemporaryDir dir;
    DocumentWindow* d = ctx.main->NewDocument();
    Definition& c = d->CurrData();
    c.BindDatabase(SourceType::File, Write250FundDb(dir).toStdString());
    c.select_funds(std::vector<bool>(250, true));
    // Fund numbers start at 1 here, while the selection above is a plain vector of 250 flags. With
    // at most 0.1 each, weights that add up to 1 need ten funds or more.
    for (int i = 1; i <= 250; ++i) c.set_fund_bounds(i, Interval{0, 0.1});
    c.parameters.last_date = Date::FromYmd(2024, 3, 22);
    // 250 returns at lag 1 take 251 prices, well within the 320 days written.
    c.parameters.return_count = 250;
    c.parameters.lag = 1;
    c.parameters.smoothing = 1;
    c.parameters.lambda = 0;
    const bool ok = Solved(ctx, d, kProblemOptimalPoint, 100, 1.0, [&] {
        QMdiSubWindow* sub = ctx.main->SubWindowOf(d);
        Result(d)->SetView(ResultPage::kViewFrontier);
        Layers(d, {FrontierChartView::kFunds, FrontierChartView::kNames, FrontierChartView::kPortfolio,
                   FrontierChartView::kRateLine});
        // A solve with errors fails the shot even if all its pictures get written.
        bool fine = d->Solution().problem.solution.error_count == 0;
        fine = ctx.Grab(sub) && fine;
        // A larger window gives the chart the room: more names find a place.
        const QRect was = sub->geometry();
        // Front put the window at (300, 150), so the offset moves it to (20, 20) and leaves room
        // for the larger size.
        sub->setGeometry(QRect(was.topLeft() - QPoint(280, 130), QSize(1060, 760)));
        fine = ctx.Grab(sub, QStringLiteral("chart_250_frontier_large")) && fine;
        sub->setGeometry(was);
        Layers(d, {FrontierChartView::kFunds, FrontierChartView::kPortfolio, FrontierChartView::kPath});
        fine = ctx.Grab(sub, QStringLiteral("chart_250_frontier_path")) && fine;
        Layers(d, {FrontierChartView::kFunds, FrontierChartView::kPortfolio, FrontierChartView::kRateLine});
        Result(d)->Frontier()->SelectPoint(60);
        fine = ctx.Grab(sub, QStringLiteral("chart_250_frontier_point")) && fine;
        Result(d)->SetView(ResultPage::kViewWeights);
        fine = ctx.Grab(sub, QStringLiteral("chart_250_weights")) && fine;
        Result(d)->SetView(ResultPage::kViewComposition);
        fine = ctx.Grab(sub, QStringLiteral("chart_250_composition")) && fine;
        return fine;
    });
    // Gone without the close question: it was never saved and never will be.
    if (QMdiSubWindow* sub = ctx.main->SubWindowOf(d)) sub->deleteLater();
    ctx.Settle();
    return ok;
}

// The sample's frontier of few points along its exact path: each segment its
// own curve, the turning points marked; and the tooltip of one of them.
MERIVO_SHOT(48, "chart_frontier_path") {
    if (!ctx.sample) return false;
    return Solved(ctx, ctx.sample, kProblemFrontier, 8, 0, [&] {
        DocumentWindow* d = ctx.sample;
        QMdiSubWindow* sub = ctx.main->SubWindowOf(d);
        Layers(d, {FrontierChartView::kFunds, FrontierChartView::kPath, FrontierChartView::kLegend});
        FrontierChartView* c = Result(d)->Frontier();
        // The path is tested first: without a valid one no picture is written and the shot fails.
        bool ok = c->Path().ok() && ctx.Grab(sub);
        // The turning point with the most events, named in its tooltip.
        const auto& turns = c->Path().turns;
        // The strict comparison keeps the earliest of equals: event counts 1, 3, 3 give k = 1.
        // With no turning points k stays 0, and the size test below skips the tooltip.
        size_t k = 0;
        for (size_t i = 1; i < turns.size(); ++i)
            if (turns[i].events.size() > turns[k].events.size()) k = i;
        if (k < turns.size()) {
            // Risk is the horizontal value and return the vertical one. The same viewport point
            // feeds HoverText, so the text is the one for that spot on the chart.
            const QPoint at = c->ViewPosition(QPointF(turns[k].annual_risk, turns[k].annual_return)).toPoint();
            const QString text = c->HoverText(at);
            QToolTip::showText(c->viewport()->mapToGlobal(at), text, c);
            // The label of this tooltip, not one of an earlier one on its way out.
            QPointer<QLabel> tip;
            // Qt's tooltip class is private, so the label is found by its class name and text. The
            // QPointer turns null if the label is deleted while events run, and the shot then
            // fails instead of using a dead widget.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* l = qobject_cast<QLabel*>(w); l && l->inherits("QTipLabel") && l->text() == text) tip = l;
            ctx.Settle(50);
            ok = tip && ctx.Grab(tip, QStringLiteral("chart_frontier_path_tooltip")) && ok;
            QToolTip::hideText();
        }
        return ok;
    });
}

}  // namespace merivo::shots
