/*
 * Draws the efficient frontier with its switchable layers and lets the user hover, select and
 * zoom. SetPicture keeps the figures of a solve and loads them into the series; ApplyLayers then
 * decides what is visible and Rescale fits the axes to it, in that order, because Rescale asks the
 * series whether they are visible. The fund names and the callout are scene items outside the
 * series, so PlaceOverlays moves them whenever the plot area or an axis range changes. The
 * selection is an index into frontier_, with -1 for none, and points are found by pixel distance,
 * not by data values.
 */
#include "document/frontier_chart.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QChart>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>

#include "core/regional.h"
#include "widgets/view_settings.h"

namespace merivo {

namespace {
constexpr double kReach = 8;  // pixels from a point that still find it
constexpr size_t kHoverWeights = 5;  // the largest weights a hover lists
// The most weights the callout and the selection's description list; in a low plot the callout
// shows fewer.
constexpr size_t kCalloutWeights = 15;

// One row per layer, indexed by Layer, so the rows must keep the order of that enum. A changed key
// loses the choice stored under the old one.
struct LayerText {
    const char* text;
    const char* key;  // settings key
    const char* name;  // object name
    Qt::Key shortcut;
};
// As first drawn only the solved portfolio is on: the frontier of its own type
// has none, so the frontier chart starts as the bare frontier.
constexpr LayerText kLayerTexts[] = {
    {"Fons", "ChartFunds", "chartFunds", Qt::Key_F},
    {"Noms dels fons", "ChartFundNames", "chartNames", Qt::Key_N},
    {"Cartera resolta", "ChartPortfolio", "chartPortfolio", Qt::Key_P},
    {"Recta del tipus d'interès", "ChartRateLine", "chartRateLine", Qt::Key_T},
    {"Camí exacte i punts de canvi", "ChartPath", "chartPath", Qt::Key_E},
    {"Llegenda", "ChartLegend", "chartLegend", Qt::Key_L},
};

// Long names lose their middle: funds of one family differ at the end.
QString Elide(const std::string& s, int max) {
    QString q = QString::fromStdString(s);
    if (q.size() <= max) return q;
    // One place goes to the ellipsis: with max 22 the head gets (22 - 1) / 2 = 10 characters and
    // the tail 11, 22 in all.
    const int head = (max - 1) / 2;
    return q.left(head) + QChar(0x2026) + q.right(max - 1 - head);
}
}  // namespace

// QString::number writes a point in every locale, so the point is replaced by the regional sign:
// with a comma, 3.5 at two decimals gives "3,50".
QString ChartNumber(double v, int decimals) {
    QString t = QString::number(v, 'f', decimals);
    return t.replace(u'.', QString::fromStdString(regional().decimal));
}

FrontierChartView::FrontierChartView(QWidget* parent)
    : XYChartView(parent),
      funds_(new QScatterSeries),
      portfolio_(new QScatterSeries),
      selected_(new QScatterSeries),
      line_(new QLineSeries),
      curve_(new QLineSeries),
      turns_(new QScatterSeries),
      callout_(new QGraphicsRectItem(chart())),
      calloutText_(new QGraphicsSimpleTextItem(callout_)),
      reset_(new QAction(this)) {
    QChart* c = chart();
    Series()->setName(QStringLiteral("Frontera eficient"));
    funds_->setName(QStringLiteral("Fons"));
    funds_->setMarkerSize(7);
    funds_->setColor(QColor(0x5b, 0x8c, 0x3a));
    funds_->setBorderColor(QColor(0x3d, 0x5f, 0x27));
    portfolio_->setName(QStringLiteral("Cartera resolta"));
    portfolio_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    portfolio_->setMarkerSize(12);
    portfolio_->setColor(QColor(0xd6, 0x2e, 0x2e));
    selected_->setName(QStringLiteral("Punt triat"));
    selected_->setMarkerSize(11);
    selected_->setColor(QColor(0xf2, 0xa9, 0x00));
    line_->setName(QStringLiteral("Recta del tipus d'interès"));
    QPen dash(QColor(0x7a, 0x3c, 0xa8));
    dash.setStyle(Qt::DashLine);
    dash.setWidthF(1.5);
    line_->setPen(dash);
    // The exact path takes the frontier's place and looks.
    curve_->setName(Series()->name());
    // The pen is copied once, here; a later change to the frontier's pen would not reach the path.
    curve_->setPen(Series()->pen());
    turns_->setName(QStringLiteral("Punts de canvi"));
    turns_->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
    turns_->setMarkerSize(10);
    turns_->setColor(QColor(0x1f, 0x3a, 0x93));
    turns_->setBorderColor(Qt::white);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(curve_), static_cast<QAbstractSeries*>(line_),
                               static_cast<QAbstractSeries*>(funds_), static_cast<QAbstractSeries*>(turns_),
                               static_cast<QAbstractSeries*>(portfolio_), static_cast<QAbstractSeries*>(selected_)}) {
        // The chart takes ownership of the series, and a series must be in the chart before an
        // axis can be attached to it.
        c->addSeries(s);
        s->attachAxis(AxisX());
        s->attachAxis(AxisY());
    }
    // calloutText_ is a child of this rectangle, so showing, hiding or moving the rectangle takes
    // the text along. Its Z value of 20 keeps it above the fund names, which get 10.
    callout_->setBrush(QColor(255, 255, 240, 235));
    callout_->setPen(QPen(QColor(0x99, 0x99, 0x88)));
    callout_->setZValue(20);
    callout_->hide();

    for (int l = 0; l < kLayerCount; ++l) {
        auto* a = new QAction(QString::fromUtf8(kLayerTexts[l].text), this);
        a->setObjectName(QString::fromLatin1(kLayerTexts[l].name));
        a->setCheckable(true);
        // The stored choice is set before toggled is connected; otherwise starting up would write
        // settings and run ApplyLayers while part of layers_ is still unset.
        a->setChecked(ViewChoice(kLayerTexts[l].key, l == kPortfolio));
        a->setShortcut(QKeySequence(kLayerTexts[l].shortcut));
        // Single letters such as F or N act only while the chart has the focus, so they do not get
        // in the way of typing elsewhere. The shortcut also needs the addAction below to work at
        // all.
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setToolTip(a->text() + QStringLiteral(" (") + a->shortcut().toString(QKeySequence::NativeText) + u')');
        connect(a, &QAction::toggled, this, [this, l](bool on) {
            SetViewChoice(kLayerTexts[l].key, on);
            ApplyLayers();
        });
        addAction(a);
        layers_[static_cast<size_t>(l)] = a;
    }
    reset_->setText(QStringLiteral("Restableix el zoom"));
    reset_->setObjectName(QStringLiteral("chartResetZoom"));
    reset_->setShortcut(QKeySequence(Qt::Key_Home));
    reset_->setShortcutContext(Qt::WidgetShortcut);
    reset_->setToolTip(QStringLiteral("Restableix el zoom (Inici)"));
    connect(reset_, &QAction::triggered, this, &FrontierChartView::ResetZoom);
    addAction(reset_);

    // Without tracking, moves arrive only while a button is held, and no hover text would appear.
    viewport()->setMouseTracking(true);
    // The names and the callout stand at pixel positions, so they must be placed again after each
    // zoom, refit or new layout.
    connect(c, &QChart::plotAreaChanged, this, &FrontierChartView::PlaceOverlays);
    connect(AxisX(), &QValueAxis::rangeChanged, this, &FrontierChartView::PlaceOverlays);
    connect(AxisY(), &QValueAxis::rangeChanged, this, &FrontierChartView::PlaceOverlays);
    ApplyLayers();
}

QList<QAction*> FrontierChartView::Actions() const {
    QList<QAction*> out(layers_.begin(), layers_.end());
    out.append(reset_);
    return out;
}

// Tells whether the layer is switched on, not whether it has data; ApplyLayers checks both.
bool FrontierChartView::LayerOn(Layer l) const { return layers_[l]->isChecked(); }
// Takes the same way as the user's click: a changed value fires toggled, which stores the choice
// and redraws.
void FrontierChartView::SetLayer(Layer l, bool on) { layers_[l]->setChecked(on); }

void FrontierChartView::SetPicture(const std::vector<Portfolio>& frontier, const std::vector<FundFigure>& funds,
                                   const std::optional<Portfolio>& portfolio, const std::optional<RateLine>& line,
                                   const PathFigure& path) {
    frontier_ = frontier;
    path_ = path;
    fundFigures_ = funds;
    portfolioFigure_ = portfolio;
    lineFigure_ = line;
    // The old index means nothing in the new frontier. The callout is hidden as well, because
    // PlaceOverlays reads frontier_ at this index whenever the callout is visible.
    selected_index_ = -1;
    selected_->clear();
    callout_->hide();
    setAccessibleDescription(QString());
    // A layer with nothing to draw for this solve cannot be switched.
    layers_[kFunds]->setEnabled(!funds.empty());
    // Disabling leaves the check mark as it is, so the user's choice applies again at the next
    // solve that has the data.
    layers_[kNames]->setEnabled(!funds.empty());
    layers_[kPortfolio]->setEnabled(portfolio.has_value());
    layers_[kRateLine]->setEnabled(line.has_value());
    layers_[kPath]->setEnabled(path.ok());

    QList<QPointF> fp;
    fp.reserve(static_cast<qsizetype>(funds.size()));
    // Throughout the chart, x is the annual risk and y the annual return.
    for (const FundFigure& f : funds) fp.append(QPointF(f.annual_risk, f.annual_return));
    funds_->replace(fp);
    // names_ runs parallel to fundFigures_: name i belongs to fund i. PlaceOverlays relies on
    // that, so the two must be renewed together before the axes change.
    qDeleteAll(names_);
    names_.clear();
    for (const FundFigure& f : funds) {
        auto* t = new QGraphicsSimpleTextItem(Elide(f.name, 22), chart());
        QFont small = font();
        // Four fifths of the chart's font but at least 6.5 points: 10 points give 8, and 8 points
        // give 6.5 rather than 6.4. A font sized in pixels reports -1 and gets 6.5 too.
        small.setPointSizeF(std::max(6.5, small.pointSizeF() * 0.8));
        t->setFont(small);
        t->setBrush(QColor(0x30, 0x30, 0x30));
        t->setZValue(10);
        names_.append(t);
    }
    if (portfolio)
        portfolio_->replace(QList<QPointF>{QPointF(portfolio->annual_risk, portfolio->annual_return)});
    else
        portfolio_->clear();

    QList<QPointF> curve;
    curve.reserve(static_cast<qsizetype>(path.curve.size()));
    for (const CurvePoint& c : path.curve) curve.append(QPointF(c.annual_risk, c.annual_return));
    curve_->replace(curve);
    QList<QPointF> turns;
    turns.reserve(static_cast<qsizetype>(path.turns.size()));
    for (const TurnFigure& t : path.turns) turns.append(QPointF(t.annual_risk, t.annual_return));
    turns_->replace(turns);

    QList<QPointF> pts;
    pts.reserve(static_cast<qsizetype>(frontier.size()));
    for (const Portfolio& c : frontier) pts.append(QPointF(c.annual_risk, c.annual_return));
    SetPoints(pts);  // rescales
    ApplyLayers();
}

void FrontierChartView::ApplyLayers() {
    const bool legend = LayerOn(kLegend);
    // Without a path (declined, or none traced) the solved points stay drawn.
    const bool exact = LayerOn(kPath) && path_.ok();
    // The solved points and the exact path stand in for each other, so just one of them is drawn.
    Series()->setVisible(!exact);
    curve_->setVisible(exact);
    turns_->setVisible(exact);
    funds_->setVisible(LayerOn(kFunds) && !fundFigures_.empty());
    portfolio_->setVisible(LayerOn(kPortfolio) && portfolioFigure_.has_value());
    line_->setVisible(LayerOn(kRateLine) && lineFigure_.has_value());
    selected_->setVisible(selected_index_ >= 0);
    chart()->legend()->setVisible(legend);
    // A hidden series should have no legend entry, so each marker follows its series; this has to
    // come after the setVisible calls above.
    if (legend)
        for (QAbstractSeries* s : chart()->series())
            for (QLegendMarker* m : chart()->legend()->markers(s)) m->setVisible(s->isVisible());
    Rescale();
}

void FrontierChartView::Rescale() {
    // Each axis spans what the chart shows: the frontier, and the layers that
    // are on; the ticks come from the data alone, so the same solve gives the
    // same axes.
    double xlo = 0, xhi = 1, ylo = 0, yhi = 1;
    // The 0 to 1 ranges hold only when no finite point is found; the first point taken replaces
    // all four limits.
    bool any = false;
    auto take = [&](double x, double y) {
        // A single NaN or infinite figure would otherwise spoil the range of the whole axis.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        xlo = any ? std::min(xlo, x) : x;
        xhi = any ? std::max(xhi, x) : x;
        ylo = any ? std::min(ylo, y) : y;
        yhi = any ? std::max(yhi, y) : y;
        any = true;
    };
    // The solved points count even while the exact path is drawn in their place.
    for (const QPointF& p : Points()) take(p.x(), p.y());
    if (curve_->isVisible())
        for (const CurvePoint& c : path_.curve) take(c.annual_risk, c.annual_return);
    if (funds_->isVisible())
        for (const FundFigure& f : fundFigures_) take(f.annual_risk, f.annual_return);
    if (portfolio_->isVisible()) take(portfolioFigure_->annual_risk, portfolioFigure_->annual_return);
    if (line_->isVisible()) {
        take(lineFigure_->x0, lineFigure_->y0);
        take(lineFigure_->x1, lineFigure_->y1);
    }
    FitAxis(AxisX(), xlo, xhi, any);
    FitAxis(AxisY(), ylo, yhi, any);
    if (lineFigure_ && line_->isVisible()) {
        // Drawn from the rate to the right edge of the risk axis.
        const double x1 = AxisX()->max();
        line_->replace(QList<QPointF>{QPointF(lineFigure_->x0, lineFigure_->y0),
                                      QPointF(lineFigure_->x1, lineFigure_->y1),
                                      QPointF(x1, lineFigure_->y0 + lineFigure_->Slope() * x1)});
    } else {
        line_->clear();
    }
    PlaceOverlays();
}

// Fits the axes afresh rather than stepping back through the zooms made. Switching a layer ends in
// Rescale as well, and so also drops the zoom.
void FrontierChartView::ResetZoom() { Rescale(); }

// Goes from axis values to chart, then scene, then view coordinates; the last step rounds to whole
// pixels.
QPointF FrontierChartView::ViewPosition(const QPointF& value) const {
    const QPointF inChart = chart()->mapToPosition(value, Series());
    return mapFromScene(chart()->mapToScene(inChart));
}

void FrontierChartView::PlaceOverlays() {
    // Names are shown only together with their funds, so switching the funds off hides both.
    const bool names = LayerOn(kNames) && LayerOn(kFunds);
    const QRectF plot = chart()->plotArea();
    // A name is drawn only where it covers no other: the funds the portfolio
    // holds first, then by return, so a crowded chart stays readable.
    std::vector<int> order(static_cast<size_t>(names_.size()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Weights 0, 0.4, 0 with returns 9, 5, 7 give the order 1, 0, 2. The stable sort keeps full
    // ties in fund order, so the same solve places its names the same way.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const FundFigure &fa = fundFigures_[static_cast<size_t>(a)], &fb = fundFigures_[static_cast<size_t>(b)];
        return fa.weight != fb.weight ? fa.weight > fb.weight : fa.annual_return > fb.annual_return;
    });
    std::vector<QRectF> taken;
    for (int i : order) {
        QGraphicsSimpleTextItem* t = names_[i];
        const FundFigure& f = fundFigures_[static_cast<size_t>(i)];
        const QPointF p = chart()->mapToPosition(QPointF(f.annual_risk, f.annual_return), Series());
        // A name is positioned even if it then stays hidden, because its rectangle is what the
        // tests below need.
        t->setPos(p + QPointF(5, -t->boundingRect().height() / 2));
        const QRectF r = t->mapRectToParent(t->boundingRect());
        // The whole name must fit inside the plot, so a fund near the right edge may show its
        // point without a name.
        bool free = names && plot.contains(r);
        for (size_t k = 0; free && k < taken.size(); ++k) free = !taken[k].intersects(r);
        t->setVisible(free);
        if (free) taken.push_back(r);
    }
    if (callout_->isVisible()) {
        // As many weights as the plot has room for.
        const Portfolio& sel = frontier_[static_cast<size_t>(selected_index_)];
        // Five lines are set aside for the heading, return, risk, "Pesos:" and the closing "...
        // més". With lines of 15 pixels, a plot 162 high holds (162 - 12) / 15 = 10 lines and so 5
        // weights; the clamp keeps the number between 1 and 15.
        const int lines = static_cast<int>((plot.height() - 12) / QFontMetricsF(calloutText_->font()).lineSpacing());
        calloutText_->setText(PortfolioText(QStringLiteral("Punt %1 de la frontera").arg(selected_index_),
                                            sel.annual_return, sel.annual_risk, sel.weights,
                                            static_cast<size_t>(std::clamp(lines - 5, 1, int(kCalloutWeights)))));
        // The rectangle grows by the same margins, 4 and 3, at which the text is then placed
        // inside it.
        const QRectF r = calloutText_->boundingRect().adjusted(-4, -3, 4, 3);
        callout_->setRect(QRectF(QPointF(0, 0), r.size()));
        calloutText_->setPos(4, 3);
        // In the corner away from the point it tells of.
        const Portfolio& c = frontier_[static_cast<size_t>(selected_index_)];
        const QPointF p = chart()->mapToPosition(QPointF(c.annual_risk, c.annual_return), Series());
        const QSizeF sz = callout_->rect().size();
        // Pixel y grows downwards: a point in the upper left half of each direction sends the
        // callout to the lower right corner, 6 pixels from the edges.
        callout_->setPos(p.x() < plot.center().x() ? plot.right() - sz.width() - 6 : plot.left() + 6,
                         p.y() < plot.center().y() ? plot.bottom() - sz.height() - 6 : plot.top() + 6);
    }
}

// The kinds are 0 for a solved point, 1 for a fund, 2 for the solved portfolio and 3 for a turning
// point; index counts within the matching vector. If nothing is in reach, the default Near is
// returned.
FrontierChartView::Near FrontierChartView::Nearest(const QPointF& pos) const {
    // Pixel distances from the axes' scales: one mapping for every point.
    const QPointF at = chart()->mapFromScene(mapToScene(pos.toPoint()));
    const QRectF plot = chart()->plotArea();
    // Pixels per axis unit: a plot 400 pixels wide over risks 0 to 20 gives 20, so risk 5 lies 100
    // pixels from the left edge. For y the maximum is the origin, because pixels count from the
    // top.
    const double sx = plot.width() / (AxisX()->max() - AxisX()->min());
    const double sy = plot.height() / (AxisY()->max() - AxisY()->min());
    const double x0 = AxisX()->min(), y0 = AxisY()->max();
    Near best;
    // Distances are compared squared, which saves the square root, so the reach is squared too: 8
    // pixels become 64.
    double bestD = kReach * kReach;
    auto consider = [&](int kind, int index, double x, double y) {
        const double dx = plot.left() + (x - x0) * sx - at.x();
        const double dy = plot.top() + (y0 - y) * sy - at.y();
        const double d = dx * dx + dy * dy;
        // A fund or the portfolio drawn on the frontier wins a tie.
        if (d < bestD || (d == bestD && kind > best.kind)) {
            bestD = d;
            best = {kind, index};
        }
    };
    if (!plot.contains(at)) return best;
    // A marked turning point within reach wins over the solved points near it.
    if (turns_->isVisible())
        for (size_t i = 0; i < path_.turns.size(); ++i)
            consider(3, static_cast<int>(i), path_.turns[i].annual_risk, path_.turns[i].annual_return);
    // Funds and the portfolio still compete with a turning point, but must be strictly nearer,
    // since 3 is the highest kind and wins ties.
    if (best.kind != 3)
        for (size_t i = 0; i < frontier_.size(); ++i)
            consider(0, static_cast<int>(i), frontier_[i].annual_risk, frontier_[i].annual_return);
    if (funds_->isVisible())
        for (size_t i = 0; i < fundFigures_.size(); ++i)
            consider(1, static_cast<int>(i), fundFigures_[i].annual_risk, fundFigures_[i].annual_return);
    if (portfolio_->isVisible()) consider(2, 0, portfolioFigure_->annual_risk, portfolioFigure_->annual_return);
    return best;
}

QString FrontierChartView::PortfolioText(const QString& head, double annual_return, double annual_risk,
                                         const std::vector<double>& w, size_t k) const {
    // Return and risk are already percentages, while the weights are fractions and are multiplied
    // by 100 below.
    QString t = head + QStringLiteral("\nRendibilitat: ") + ChartNumber(annual_return) + QStringLiteral(" %\nRisc: ") +
                ChartNumber(annual_risk) + QStringLiteral(" %");
    const auto top = LargestWeights(w, k);
    if (top.empty()) return t;
    t += QStringLiteral("\nPesos:");
    for (const auto& [fund, weight] : top) {
        // Fund numbers count from 1 and fundFigures_ from 0. A fund without a figure is listed by
        // its number.
        const size_t i = static_cast<size_t>(fund - 1);
        const QString name = i < fundFigures_.size() ? Elide(fundFigures_[i].name, 32) : QString::number(fund);
        t += QStringLiteral("\n  ") + name + QStringLiteral("  ") + ChartNumber(100 * weight) + QStringLiteral(" %");
    }
    // Weights of 1e-6 or less count as not held. With 9 funds held and 5 listed, the last line
    // reads "... 4 més".
    size_t held = 0;
    for (double x : w) held += x > 1e-6 ? 1 : 0;
    if (held > top.size())
        t += QStringLiteral("\n  ... ") + QString::number(held - top.size()) + QStringLiteral(" més");
    return t;
}

QString FrontierChartView::HoverText(const QPointF& pos) const {
    const Near n = Nearest(pos);
    switch (n.kind) {
        case 0: {
            const Portfolio& c = frontier_[static_cast<size_t>(n.index)];
            return PortfolioText(QStringLiteral("Punt %1 de la frontera").arg(n.index), c.annual_return, c.annual_risk,
                                 c.weights, kHoverWeights);
        }
        case 1: {
            const FundFigure& f = fundFigures_[static_cast<size_t>(n.index)];
            QString t = QString::fromStdString(f.name) + QStringLiteral("\nRendibilitat: ") +
                        ChartNumber(f.annual_return) + QStringLiteral(" %\nRisc: ") + ChartNumber(f.annual_risk) +
                        QStringLiteral(" %");
            // A fund's weight is its share in the solved portfolio, so it is left out when there
            // is none.
            if (portfolioFigure_)
                t += QStringLiteral("\nPes a la cartera: ") + ChartNumber(100 * f.weight) + QStringLiteral(" %");
            return t;
        }
        case 2:
            return PortfolioText(QStringLiteral("Cartera resolta"), portfolioFigure_->annual_return,
                                 portfolioFigure_->annual_risk, portfolioFigure_->weights, kHoverWeights);
        case 3: {
            // What changes there going up in return, first.
            const TurnFigure& t = path_.turns[static_cast<size_t>(n.index)];
            // The path runs from minimum variance to maximum return. Of five points, index 0 and
            // index 4 get these names and the others are numbered 1 to 3; a path of one point
            // counts as minimum variance.
            QString head = n.index == 0 ? QStringLiteral("Mínima variància")
                           : static_cast<size_t>(n.index) + 1 == path_.turns.size()
                               ? QStringLiteral("Màxima rendibilitat")
                               : QStringLiteral("Punt de canvi %1").arg(n.index);
            for (const std::string& e : t.events) head += u'\n' + QString::fromStdString(e);
            return PortfolioText(head, t.annual_return, t.annual_risk, t.weights, kHoverWeights);
        }
        default: return QString();
    }
}

// Clicks select solved points only, even while the exact path hides them; funds and turning points
// answer to hovering alone.
int FrontierChartView::FrontierPointAt(const QPointF& pos) const {
    const QPointF at = chart()->mapFromScene(mapToScene(pos.toPoint()));
    const QRectF plot = chart()->plotArea();
    if (!plot.contains(at)) return -1;
    int best = -1;
    double bestD = kReach * kReach;
    for (size_t i = 0; i < frontier_.size(); ++i) {
        const QPointF p =
            chart()->mapToPosition(QPointF(frontier_[i].annual_risk, frontier_[i].annual_return), Series());
        const double d = QPointF::dotProduct(p - at, p - at);
        // With <=, a point exactly 8 pixels away still counts, and of two equally near the later
        // one wins; an exact hit ends the search.
        if (d <= bestD) {
            bestD = d;
            best = static_cast<int>(i);
            if (d == 0) break;
        }
    }
    return best;
}

void FrontierChartView::SelectPoint(int i) {
    // Any index outside the frontier clears the selection. Escape relies on this, and so does a
    // click away from the points, for which FrontierPointAt gives -1.
    if (i < 0 || static_cast<size_t>(i) >= frontier_.size()) {
        selected_index_ = -1;
        selected_->clear();
        selected_->setVisible(false);
        callout_->hide();
        setAccessibleDescription(QString());
        return;
    }
    selected_index_ = i;
    const Portfolio& c = frontier_[static_cast<size_t>(i)];
    selected_->replace(QList<QPointF>{QPointF(c.annual_risk, c.annual_return)});
    selected_->setVisible(true);
    // The index is set before this and PlaceOverlays runs after it: a hidden callout would be
    // skipped, and a visible one needs a valid index.
    callout_->show();
    PlaceOverlays();
    // A screen reader reads the selection as the chart's description.
    setAccessibleDescription(SelectedText());
}

// Lists up to 15 weights whatever the plot's height, so the spoken text can hold more than the
// callout.
QString FrontierChartView::SelectedText() const {
    if (selected_index_ < 0) return QString();
    const Portfolio& c = frontier_[static_cast<size_t>(selected_index_)];
    return PortfolioText(QStringLiteral("Punt %1 de la frontera").arg(selected_index_), c.annual_return, c.annual_risk,
                         c.weights, kCalloutWeights);
}

// A factor below 1 zooms in and one above 1 zooms out, as the rectangle is then larger than the
// plot. With the plot from 0 to 400, the cursor at 100 and factor 0.8, the rectangle runs from 20
// to 340, and the cursor is a quarter of the way along both.
void FrontierChartView::ZoomAround(const QPointF& pos, double factor) {
    const QRectF plot = chart()->plotArea();
    const QPointF at = chart()->mapFromScene(mapToScene(pos.toPoint()));
    // A position outside the plot zooms about the centre; the keys pass (-1, -1) to get this.
    const QPointF c = plot.contains(at) ? at : plot.center();
    // The point under the cursor stays where it is.
    QRectF r(c.x() - (c.x() - plot.left()) * factor, c.y() - (c.y() - plot.top()) * factor, plot.width() * factor,
             plot.height() * factor);
    chart()->zoomIn(r);
}

void FrontierChartView::keyPressEvent(QKeyEvent* e) {
    const int n = static_cast<int>(frontier_.size());
    switch (e->key()) {
        case Qt::Key_Plus:
        // The equals sign shares the plus key on many keyboards, so zooming in needs no Shift. 0.8
        // and 1.25 are inverse factors: one step in and one out restore the range.
        case Qt::Key_Equal: ZoomAround(QPointF(-1, -1), 0.8); return;
        case Qt::Key_Minus: ZoomAround(QPointF(-1, -1), 1.25); return;
        case Qt::Key_Right:
            if (n > 0 && e->modifiers() == Qt::NoModifier) {
                // With nothing selected, -1 + 1 selects point 0. At either end the selection stays
                // put instead of wrapping round.
                SelectPoint(std::min(n - 1, selected_index_ + 1));
                return;
            }
            break;
        case Qt::Key_Left:
            if (n > 0 && e->modifiers() == Qt::NoModifier) {
                SelectPoint(selected_index_ < 0 ? 0 : std::max(0, selected_index_ - 1));
                return;
            }
            break;
        case Qt::Key_Menu: ShowMenu(mapToGlobal(rect().center())); return;
        case Qt::Key_F10:
            if (e->modifiers() == Qt::ShiftModifier) {
                ShowMenu(mapToGlobal(rect().center()));
                return;
            }
            break;
        case Qt::Key_Escape:
            // Escape is used up only when there is a selection to clear; otherwise it goes on to
            // the base class.
            if (selected_index_ >= 0) {
                SelectPoint(-1);
                return;
            }
            break;
        default: break;
    }
    XYChartView::keyPressEvent(e);
}

void FrontierChartView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressAt_ = e->pos();
        pressed_ = true;
        // The arrow keys and the layer shortcuts work only while the chart has the focus, so a
        // click takes it.
        setFocus(Qt::MouseFocusReason);
        e->accept();
        return;
    }
    XYChartView::mousePressEvent(e);
}

void FrontierChartView::mouseMoveEvent(QMouseEvent* e) {
    if (pressed_ && (e->buttons() & Qt::LeftButton)) {
        // Made at the first drag and then reused; the viewport owns it.
        if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
        band_->setGeometry(QRect(pressAt_, e->pos()).normalized());
        band_->show();
        e->accept();
        return;
    }
    const QString t = HoverText(e->position());
    if (t.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(e->globalPosition().toPoint(), t, this);
    XYChartView::mouseMoveEvent(e);
}

void FrontierChartView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        e->accept();  // the context menu's, never a zoom out
        return;
    }
    // A left release counts only if its press began here; anything else is left to the base class.
    if (e->button() != Qt::LeftButton || !pressed_) {
        XYChartView::mouseReleaseEvent(e);
        return;
    }
    pressed_ = false;
    const QRect r = QRect(pressAt_, e->pos()).normalized();
    if (band_) band_->hide();
    // Both sides must exceed 4 pixels, so a click with a slight slip of the hand still selects. A
    // strip 30 wide and 3 high is a click as well.
    if (r.width() > 4 && r.height() > 4) {
        const QRectF inChart(chart()->mapFromScene(mapToScene(r.topLeft())),
                             chart()->mapFromScene(mapToScene(r.bottomRight())));
        // The drag may end outside the plot, so the rectangle is cut to it before zooming.
        chart()->zoomIn(inChart.intersected(chart()->plotArea()));
    } else {
        SelectPoint(FrontierPointAt(e->position()));
    }
    e->accept();
}

void FrontierChartView::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    if (dy == 0) return;
    // Only the direction counts: each event is one step, however far the wheel turned.
    ZoomAround(e->position(), dy > 0 ? 0.8 : 1.25);
    e->accept();
}

void FrontierChartView::contextMenuEvent(QContextMenuEvent* e) { ShowMenu(e->globalPos()); }

void FrontierChartView::ShowMenu(const QPoint& at) {
    QMenu menu(this);
    menu.setAccessibleName(QStringLiteral("Capes del gràfic"));
    // The menu shows the same actions that carry the shortcuts, so check marks and disabled layers
    // agree everywhere. They belong to the chart and outlive the menu.
    menu.addActions(QList<QAction*>(layers_.begin(), layers_.end()));
    menu.addSeparator();
    menu.addAction(reset_);
    menu.exec(at);
}

void FrontierChartView::resizeEvent(QResizeEvent* e) {
    XYChartView::resizeEvent(e);
    // Comes after the base class has handled the new size, because the places depend on the
    // resulting plot area.
    PlaceOverlays();
}

}  // namespace merivo
