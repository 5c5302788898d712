// The result page's charts through the real document window: the frontier
// with each fund at its own figures, the solved portfolio at the report's,
// the line from the interest rate through the optimal point, hover, click,
// zoom and the layers from the keyboard and by accessible actions, the
// weights as bars within their bounds and the composition along the frontier.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAreaSeries>
#include <QChart>
#include <QGraphicsSimpleTextItem>
#include <QClipboard>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QTimer>
#include <QScatterSeries>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <QtTest>

#include <algorithm>
#include <cmath>

#include "analysis/analysis.h"
#include "document/document_window.h"
#include "document/frontier_chart.h"
#include "document/result_page.h"
#include "document/weights_chart.h"
#include "model/definition.h"
#include "reporting/report.h"
#include "widgets/qsettings_store.h"
#include "shell/main_window.h"
#include "support_qt/desktop.h"
#include "support_qt/modal.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;
using namespace merivo::qtest;

namespace {

ResultPage* ResultPageOf(DocumentWindow* d) { return static_cast<ResultPage*>(d->Page(5)); }

// The bar's button for an action, found by the name a screen reader reads.
QToolButton* BarButton(ResultPage* page, const QString& name) {
    for (QToolButton* b : page->ViewBar()->findChildren<QToolButton*>()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
        if (a && a->text(QAccessible::Name) == name && b->isVisible()) return b;
    }
    return nullptr;
}

// Presses a control the way assistive technology does.
bool Press(QWidget* w) {
    QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    if (!a || !a->actionInterface()) return false;
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

DocumentWindow* Solved(Desktop& desk, int problem_type, int16_t point_count, double rate) {
    MainWindow* m = desk.main() ? desk.main() : desk.Start();
    DocumentWindow* d = m->OpenDocument(desk.SampleDocument());
    if (!d) return nullptr;
    d->CurrData().parameters.problem_type = static_cast<ProblemType>(problem_type);
    d->CurrData().parameters.point_count = point_count;
    d->CurrData().parameters.rate = rate;
    d->Reload();
    MessageBoxAnswerer ok(QMessageBox::Ok);  // the daily-variation warning, if any
    d->SolveProblem();
    d->WaitForSolve();
    d->ShowPage(5);
    RunPostedEvents();  // the chart lays itself out
    return d;
}

struct AxisState {
    double xmin, xmax, ymin, ymax;
    int xticks, yticks;
    bool operator==(const AxisState&) const = default;
};
AxisState Axes(const XYChartView* c) {
    return {c->AxisX()->min(), c->AxisX()->max(),       c->AxisY()->min(),
            c->AxisY()->max(), c->AxisX()->tickCount(), c->AxisY()->tickCount()};
}

}  // namespace

class ResultCharts : public QObject {
    Q_OBJECT
private slots:
    void frontierStartsBareAndItsLayersShowTheEnginesFigures() {
        Desktop desk;
        DocumentWindow* d = Solved(desk, kProblemFrontier, 10, 2.0);
        QVERIFY(d);
        QCOMPARE(d->Solution().problem.solution.error_count, 0);
        ResultPage* page = ResultPageOf(d);
        FrontierChartView* chart = page->Frontier();
        const Analysis& s = d->Solution();
        // As first drawn: the frontier alone, no legend.
        QVERIFY(chart->isVisible());
        QCOMPARE(chart->Points().size(), 11);
        for (QAbstractSeries* series : chart->chart()->series())
            QCOMPARE(series->isVisible(), series == chart->Series());
        QVERIFY(!chart->chart()->legend()->isVisible());
        QVERIFY(!BarButton(page, QStringLiteral("Informe")));  // a frontier has no report
        const AxisState first = Axes(chart);

        // The layers from the chart's keys: funds, their names, the rate line.
        chart->setFocus();
        QTest::keyClick(chart, Qt::Key_F);
        QTest::keyClick(chart, Qt::Key_N);
        QTest::keyClick(chart, Qt::Key_T);
        RunPostedEvents();
        QVERIFY(chart->FundSeries()->isVisible());
        QCOMPARE(chart->FundSeries()->count(), int(s.problem.fund_count));
        for (int i = 1; i <= s.problem.fund_count; ++i) {
            const QPointF p = chart->FundSeries()->at(i - 1);
            QCOMPARE(p.x(),
                     s.problem.AnnualRisk(s.problem.cov(size_t(i - 1), size_t(i - 1)) / s.problem.statistics.factor));
            QCOMPARE(p.y(), s.problem.AnnualReturn(s.problem.statistics.expected_returns[size_t(i - 1)]));
            QVERIFY(chart->NameItems()[i - 1]->text().startsWith(
                QString::fromStdString(s.problem.FundName(size_t(i - 1))).left(10)));
        }
        // The names drawn never cover one another.
        QList<QRectF> drawn;
        for (QGraphicsSimpleTextItem* t : chart->NameItems())
            if (t->isVisible()) drawn.append(t->mapRectToParent(t->boundingRect()));
        QVERIFY(drawn.size() > s.problem.fund_count / 2);
        for (qsizetype a = 0; a < drawn.size(); ++a)
            for (qsizetype b = a + 1; b < drawn.size(); ++b) QVERIFY(!drawn[a].intersects(drawn[b]));
        QVERIFY(!chart->PortfolioSeries()->isVisible());  // no portfolio to mark on a frontier
        // The line leaves the rate and touches the frontier at its best ratio:
        // no frontier point lies above it.
        QVERIFY(chart->RateLineSeries()->isVisible());
        const QList<QPointF> line = chart->RateLineSeries()->points();
        QCOMPARE(line.first(), QPointF(0, 2.0));
        const double slope = (line[1].y() - line[0].y()) / (line[1].x() - line[0].x());
        bool touches = false;
        for (const Portfolio& c : s.problem.solution.frontier_points) {
            QVERIFY(c.annual_return <= 2.0 + slope * c.annual_risk + 1e-9);
            touches = touches || (c.annual_risk == line[1].x() && c.annual_return == line[1].y());
        }
        QVERIFY(touches);
        // Every fund shown: the axes took them in.
        for (const QPointF& p : chart->FundSeries()->points())
            QVERIFY(p.x() >= chart->AxisX()->min() && p.x() <= chart->AxisX()->max());

        // Hover over frontier point 4: its figures and largest weights.
        const Portfolio& p4 = s.problem.solution.frontier_points[4];
        const QPointF at4 = chart->ViewPosition(QPointF(p4.annual_risk, p4.annual_return));
        const QString hover = chart->HoverText(at4);
        QVERIFY2(hover.startsWith(QStringLiteral("Punt 4 de la frontera")), qPrintable(hover));
        QVERIFY(hover.contains(ChartNumber(p4.annual_return)) && hover.contains(ChartNumber(p4.annual_risk)));
        const auto top = LargestWeights(p4.weights, 1);
        QVERIFY(hover.contains(QString::fromStdString(s.problem.FundName(size_t(top[0].first - 1))).left(20)));
        QVERIFY(chart->HoverText(QPointF(2, 2)).isEmpty());  // outside the plot
        // The context menu, from the keyboard's Menu key, offers the layers
        // and the zoom reset.
        QStringList offered;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    if (!a->isSeparator()) offered << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
                menu->close();
            }
        });
        probe.start(10);
        QTest::keyClick(chart, Qt::Key_Menu);
        probe.stop();
        QCOMPARE(offered,
                 (QStringList{QStringLiteral("Fons *"), QStringLiteral("Noms dels fons *"),
                              QStringLiteral("Cartera resolta *"), QString::fromUtf8("Recta del tipus d'interès *"),
                              QString::fromUtf8("Camí exacte i punts de canvi"), QStringLiteral("Llegenda"),
                              QStringLiteral("Restableix el zoom")}));
        // A click on it lists its weights; Right moves on along the frontier.
        QTest::mouseClick(chart->viewport(), Qt::LeftButton, {}, at4.toPoint());
        QCOMPARE(chart->SelectedPoint(), 4);
        QVERIFY(chart->SelectedText().contains(ChartNumber(100 * top[0].second)));
        QCOMPARE(chart->accessibleDescription(), chart->SelectedText());
        QTest::keyClick(chart, Qt::Key_Right);
        QCOMPARE(chart->SelectedPoint(), 5);
        QCOMPARE(chart->SelectedSeries()->at(0), QPointF(s.problem.solution.frontier_points[5].annual_risk,
                                                         s.problem.solution.frontier_points[5].annual_return));

        // Zoom with the wheel and with a rubber band; Home puts the axes back.
        const AxisState layered = Axes(chart);
        QWheelEvent wheel(at4, chart->viewport()->mapToGlobal(at4), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart->viewport(), &wheel);
        QVERIFY(chart->AxisX()->max() - chart->AxisX()->min() < layered.xmax - layered.xmin);
        QTest::keyClick(chart, Qt::Key_Home);
        QCOMPARE(Axes(chart), layered);
        const QRectF plot = chart->chart()->plotArea();
        const QPoint a = chart->mapFromScene(chart->chart()->mapToScene(plot.topLeft() + QPointF(20, 20)));
        const QPoint b = chart->mapFromScene(chart->chart()->mapToScene(plot.center()));
        QTest::mousePress(chart->viewport(), Qt::LeftButton, {}, a);
        QTest::mouseMove(chart->viewport(), b);
        QTest::mouseRelease(chart->viewport(), Qt::LeftButton, {}, b);
        QVERIFY(chart->AxisY()->max() < layered.ymax);
        QCOMPARE(chart->SelectedPoint(), 5);  // a drag is no click
        QTest::keyClick(chart, Qt::Key_Home);

        // The choice is kept: solved again after a restart, the layers are
        // on and the axes are the same round ticks.
        QCOMPARE(desk.store().Get("Settings", "ChartFunds").value_or(""), std::string("1"));
        desk.Restart();
        DocumentWindow* again = Solved(desk, kProblemFrontier, 10, 2.0);
        FrontierChartView* chart2 = ResultPageOf(again)->Frontier();
        QVERIFY(chart2->LayerOn(FrontierChartView::kFunds) && chart2->LayerOn(FrontierChartView::kRateLine));
        QCOMPARE(Axes(chart2), layered);
        // Switched off again, the axes are the bare frontier's of the first solve.
        chart2->setFocus();
        for (Qt::Key k : {Qt::Key_F, Qt::Key_T}) QTest::keyClick(chart2, k);
        QCOMPARE(Axes(chart2), first);
    }

    // The exact path: off at first (the solved points as always); switched on
    // from the bar's layers menu as a screen reader does, the frontier is drawn
    // along the path's own curve, its turning points marked where the engine
    // has them and named on hover; a declined path draws the solved points.
    void exactPathLayer() {
        Desktop desk;
        DocumentWindow* d = Solved(desk, kProblemFrontier, 10, 0);
        ResultPage* page = ResultPageOf(d);
        FrontierChartView* chart = page->Frontier();
        Analysis& s = d->Solution();
        QVERIFY2(s.problem.solution.path.ok(), s.problem.solution.path.declined.c_str());
        QVERIFY(chart->Series()->isVisible() && !chart->PathSeries()->isVisible() && !chart->TurnSeries()->isVisible());
        QAction* layer = chart->LayerAction(FrontierChartView::kPath);
        QVERIFY(layer->isEnabled() && !layer->isChecked());

        auto* capes = page->ViewBar()->findChild<QToolButton*>(QStringLiteral("chartLayers"));
        QVERIFY(capes && capes->menu());
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(capes->menu());
        QAccessibleInterface* item = nullptr;
        for (int i = 0; menu && i < menu->childCount(); ++i)
            if (menu->child(i)->text(QAccessible::Name) == QString::fromUtf8("Camí exacte i punts de canvi"))
                item = menu->child(i);
        QVERIFY(item && item->actionInterface());
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(layer->isChecked());
        QCOMPARE(desk.store().Get("Settings", "ChartPath").value_or(""), std::string("1"));
        QVERIFY(!chart->Series()->isVisible() && chart->PathSeries()->isVisible() && chart->TurnSeries()->isVisible());
        QCOMPARE(chart->Points().size(), 11);  // the solved points stay the chart's data

        // The curve on the path, through each turning point, denser than the turns.
        const PathFigure& fig = chart->Path();
        const QList<QPointF> curve = chart->PathSeries()->points();
        QCOMPARE(curve.size(), qsizetype(fig.curve.size()));
        QVERIFY(fig.curve.size() > s.problem.solution.path.turns.size());
        for (qsizetype i = 0; i < curve.size(); ++i) {
            const Portfolio on = s.problem.PathPoint(fig.curve[size_t(i)].target);
            QVERIFY2(
                std::fabs(curve[i].x() - on.annual_risk) <= 1e-9 * std::max(1.0, on.annual_risk) &&
                    std::fabs(curve[i].y() - on.annual_return) <= 1e-9 * std::max(1.0, std::fabs(on.annual_return)),
                qPrintable(QString::number(i)));
        }
        const QList<QPointF> turns = chart->TurnSeries()->points();
        QCOMPARE(turns.size(), qsizetype(s.problem.solution.path.turns.size()));
        int named = 0;
        for (size_t k = 0; k < s.problem.solution.path.turns.size(); ++k) {
            const PathTurn& t = s.problem.solution.path.turns[k];
            QCOMPARE(turns[qsizetype(k)], QPointF(t.annual_risk, t.annual_return));
            QVERIFY(curve.contains(turns[qsizetype(k)]));
            if (t.events.empty()) continue;
            // Two turns can be drawn within reach of one another; the one
            // under the pointer is named.
            const QString hover = chart->HoverText(chart->ViewPosition(turns[qsizetype(k)]));
            if (!hover.startsWith(QStringLiteral("Punt de canvi %1\n").arg(k))) continue;
            for (const std::string& e : t.events)
                QVERIFY2(hover.contains(QString::fromStdString(e)), qPrintable(hover));
            QVERIFY(hover.contains(ChartNumber(t.annual_return)) && hover.contains(ChartNumber(t.annual_risk)));
            ++named;
        }
        QVERIFY(named > 0);
        QVERIFY(chart->HoverText(chart->ViewPosition(turns.first())).startsWith(QString::fromUtf8("Mínima variància")));

        // From the chart's key: off and on again.
        chart->setFocus();
        QTest::keyClick(chart, Qt::Key_E);
        QVERIFY(!layer->isChecked() && chart->Series()->isVisible() && !chart->PathSeries()->isVisible());
        QTest::keyClick(chart, Qt::Key_E);
        QVERIFY(layer->isChecked() && chart->PathSeries()->isVisible());

        // A declined path: the layer stays chosen but has nothing to draw.
        s.problem.solution.path.turns.clear();
        s.problem.solution.path.declined = "a turning point breaks the optimality conditions";
        d->ShowResults();
        QVERIFY(layer->isChecked() && !layer->isEnabled());
        QVERIFY(chart->Series()->isVisible() && !chart->PathSeries()->isVisible() && !chart->TurnSeries()->isVisible());
        QCOMPARE(chart->Points().size(), 11);
        QCOMPARE(chart->Points()[3], QPointF(s.problem.solution.frontier_points[3].annual_risk,
                                             s.problem.solution.frontier_points[3].annual_return));
    }

    void compositionAlongTheFrontier() {
        Desktop desk;
        DocumentWindow* d = Solved(desk, kProblemFrontier, 20, 0);
        ResultPage* page = ResultPageOf(d);
        const Analysis& s = d->Solution();
        QVERIFY(Press(BarButton(page, QStringLiteral("Composició"))));
        CompositionChartView* comp = page->Composition();
        QVERIFY(comp->isVisible() && !page->Frontier()->isVisible());
        QVERIFY(page->ShownChart() == comp);
        // One area per fund held somewhere; stacked, the top is the whole portfolio.
        QVERIFY(!comp->Areas().isEmpty());
        const std::vector<int> funds = comp->AreaFunds();
        for (size_t k = 0; k < funds.size(); ++k) {
            const QList<QPointF> up = comp->Areas()[qsizetype(k)]->upperSeries()->points();
            // Points of the frontier, thinned where they crowd the axis.
            QVERIFY(up.size() > 1 && up.size() <= qsizetype(s.problem.solution.frontier_points.size()));
            for (const QPointF& p : up)
                QVERIFY(std::any_of(s.problem.solution.frontier_points.begin(),
                                    s.problem.solution.frontier_points.end(),
                                    [&](const Portfolio& c) { return c.annual_risk == p.x(); }));
            double held = 0;
            for (const Portfolio& c : s.problem.solution.frontier_points)
                held = std::max(held, c.weights[size_t(funds[k] - 1)]);
            QVERIFY(held > 1e-6);
        }
        for (const QPointF& p : comp->Areas().last()->upperSeries()->points()) QVERIFY(std::fabs(p.y() - 100) < 1e-6);
        QCOMPARE(comp->Areas()[0]->upperSeries()->at(0).x(), s.problem.solution.frontier_points[0].annual_risk);
        // The pointer in the middle of a band at a frontier point names its fund.
        RunPostedEvents();
        const Portfolio& p5 = s.problem.solution.frontier_points[5];
        double below = 0;
        int named = 0;
        for (int fund : funds) {
            const double w = 100 * p5.weights[size_t(fund - 1)];
            if (w > 3) {
                const QPointF at = comp->mapFromScene(comp->chart()->mapToScene(
                    comp->chart()->mapToPosition(QPointF(p5.annual_risk, below + w / 2), comp->Areas()[0])));
                const QString t = comp->HoverText(at);
                QVERIFY2(t.startsWith(QString::fromStdString(s.problem.FundName(size_t(fund - 1))) +
                                      QStringLiteral(": ") + ChartNumber(w)),
                         qPrintable(t));
                ++named;
            }
            below += w;
        }
        QVERIFY(named > 0);
        // Against return instead of risk, from the keyboard.
        comp->setFocus();
        QTest::keyClick(comp, Qt::Key_R);
        QCOMPARE(comp->Areas()[0]->upperSeries()->at(0).x(), s.problem.solution.frontier_points[0].annual_return);
        QCOMPARE(comp->AxisX()->titleText(), QStringLiteral("Rendibilitat (%)"));
        // The view is kept for the next frontier.
        QCOMPARE(desk.store().Get("Settings", "ChartFrontierView").value_or(""), std::string("3"));
    }

    void portfolioViewsBesideTheReport() {
        Desktop desk;
        DocumentWindow* d = Solved(desk, kProblemOptimalPoint, 30, 3.0);
        QCOMPARE(d->Solution().problem.solution.error_count, 0);
        ResultPage* page = ResultPageOf(d);
        const Analysis& s = d->Solution();
        // The report first, as always; the status line keeps its word.
        QVERIFY(d->reportLog()->isVisible());
        QVERIFY(!d->ShownChart());
        const QString status = desk.main()->StatusText();

        // "Frontera", by its accessible action: the frontier traced for the
        // picture, the portfolio at the report's figures.
        QToolButton* frontier = BarButton(page, QStringLiteral("Frontera"));
        QVERIFY(frontier && frontier->focusPolicy() & Qt::TabFocus);
        QVERIFY(Press(frontier));
        FrontierChartView* chart = page->Frontier();
        QVERIFY(chart->isVisible() && !d->reportLog()->isVisible());
        QCOMPARE(chart->Points().size(), 31);
        QCOMPARE(desk.main()->StatusText(), status);
        // The picture's own frontier brings its exact path.
        QVERIFY(chart->Path().ok() && chart->LayerAction(FrontierChartView::kPath)->isEnabled());
        // Its events name the funds as the document does, not by number.
        int events = 0;
        for (const TurnFigure& t : chart->Path().turns)
            for (const std::string& e : t.events) {
                bool named = false;
                for (int i = 1; i <= s.problem.fund_count && !named; ++i)
                    named = e.rfind(s.problem.FundName(size_t(i - 1)) + ' ', 0) == 0;
                for (size_t j = 0; j < static_cast<size_t>(s.problem.user_restriction_count) && !named; ++j)
                    named = e.rfind(s.problem.get_restriction_row(j).name + ' ', 0) == 0;
                QVERIFY2(named, e.c_str());
                ++events;
            }
        QVERIFY(events > 0);
        QVERIFY(chart->PortfolioSeries()->isVisible());
        const QPointF solved = chart->PortfolioSeries()->at(0);
        QCOMPARE(solved, QPointF(s.problem.solution.annual_risk, s.problem.solution.annual_return));
        page->SetView(ResultPage::kViewReport);
        const QString report = d->reportLog()->toPlainText();
        QVERIFY(report.contains(QString::fromStdString(FormatGeneralNumber(solved.y()))));
        QVERIFY(report.contains(QString::fromStdString(FormatGeneralNumber(solved.x()))));
        page->SetView(ResultPage::kViewFrontier);
        // The answer is a point of the traced frontier.
        bool onFrontier = false;
        for (const QPointF& p : chart->Points())
            onFrontier = onFrontier || (std::fabs(p.x() - s.problem.solution.annual_risk) < 1e-7 &&
                                        std::fabs(p.y() - s.problem.solution.annual_return) < 1e-7);
        QVERIFY(onFrontier);
        // The tangency line from the layers menu's action passes through the answer.
        chart->LayerAction(FrontierChartView::kRateLine)->trigger();
        const QList<QPointF> line = chart->RateLineSeries()->points();
        QCOMPARE(line[0], QPointF(0, 3.0));
        const double slope = (line.last().y() - line[0].y()) / (line.last().x() - line[0].x());
        QVERIFY(std::fabs(line[0].y() + slope * s.problem.solution.annual_risk - s.problem.solution.annual_return) <
                1e-9 * std::max(1.0, std::fabs(s.problem.solution.annual_return)));
        // Hover on the portfolio names it.
        QVERIFY(chart->HoverText(chart->ViewPosition(solved)).startsWith(QStringLiteral("Cartera resolta")));

        // "Pesos": each fund's weight over its bounds.
        QVERIFY(Press(BarButton(page, QStringLiteral("Pesos"))));
        WeightsChartView* w = page->Weights();
        QVERIFY(w->isVisible());
        // Beside each weight its share of the risk: the shares make the whole.
        double shares = 0;
        for (int i = 0; i < s.problem.fund_count; ++i) {
            const WeightsChartView::Bar bar = w->Drawn(i);
            shares += bar.risk;
            if (bar.weight == 0) QCOMPARE(bar.risk, 0.0);
            QVERIFY(w->BarText(i).contains(QString::fromUtf8("\nPart del risc: ")));
        }
        QVERIFY(std::fabs(shares - 100) < 1e-9);
        for (int i = 0; i < s.problem.fund_count; ++i) {
            const WeightsChartView::Bar bar = w->Drawn(i);
            QCOMPARE(bar.weight, 100 * s.problem.solution.weights[size_t(i)]);
            QCOMPARE(bar.lo, 100 * s.problem.min_weights[size_t(i)]);
            QCOMPARE(bar.hi, 100 * s.problem.max_weights[size_t(i)]);
            // The pointer over the bar's middle names its fund.
            const QPointF mid = w->mapFromScene(w->chart()->mapToScene(
                w->chart()->mapToPosition(QPointF(i, std::max(bar.weight, 1.0) / 2), w->chart()->series().last())));
            QCOMPARE(w->FundAt(mid), i);
            QVERIFY(w->BarText(i).startsWith(QString::fromStdString(s.problem.FundName(size_t(i)))));
        }
        QCOMPARE(w->Drawn(s.problem.fund_count).weight, 0.0);
        QVERIFY(d->ShownChart() == w);
        // The chart shown is the one Edit > Copy and the copy keys take.
        w->setFocus();
        QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QApplication::clipboard()->text().startsWith(QString::fromStdString(s.problem.FundName(0)) + u'\t'));
        // The next solve of a single portfolio opens at the view left.
        QCOMPARE(desk.store().Get("Settings", "ChartPortfolioView").value_or(""), std::string("2"));
        d->SolveProblem();
        d->WaitForSolve();
        QVERIFY(w->isVisible());
    }

    // A solve that logged errors shows them alone, with no view to switch to.
    void errorsShowNoViews() {
        Desktop desk;
        DocumentWindow* d = Solved(desk, kProblemOptimalPoint, 30, 3.0);
        ResultPage* page = ResultPageOf(d);
        page->SetView(ResultPage::kViewFrontier);
        d->Solution().Reset();
        d->Solution().problem.add_error("error PL en recerca emax");
        d->ShowResults();
        QVERIFY(d->reportLog()->isVisible() && page->ViewBar()->isHidden());
        page->SetView(ResultPage::kViewFrontier);
        QVERIFY(d->reportLog()->isVisible());
        QVERIFY(!d->ShownChart());
    }
};

MERIVO_QTEST_MAIN(ResultCharts)
#include "tst_result_charts.moc"
