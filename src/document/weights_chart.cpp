/*
 * Draws the funds of an answer in two chart views: bars per fund, and stacked areas along a
 * frontier. SetFunds turns the figures from fractions into percent, hands them to a painted item
 * and fits the axes; the item maps them to pixels when it paints. SetFrontier keeps the usable
 * points, and Rebuild sorts and thins them and stacks an area for each fund held. Hover and copied
 * text read the stored figures, not the picture, so the composition's texts depend on the order
 * and the fund list that Rebuild left behind.
 */
#include "document/weights_chart.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QAction>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsItem>
#include <QPainter>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QToolTip>
#include <QValueAxis>

#include "core/regional.h"
#include "core/strings.h"
#include "document/frontier_chart.h"
#include "widgets/view_settings.h"

namespace merivo {

namespace {
QString Qs(const std::string& s) { return QString::fromStdString(s); }
QString Gen(double v) { return Qs(regional().FormatGeneral(v)); }
// The ellipsis counts towards max: with max 18, a name of 20 characters keeps 17 and gets the
// ellipsis as its 18th.
QString Elide(const QString& q, int max) { return q.size() <= max ? q : q.left(max - 1) + QChar(0x2026); }

// Up to this many funds the bars carry their names; beyond, a hover tells.
constexpr int kNamedBars = 24;
// Up to this many areas the composition has a legend.
constexpr int kLegendAreas = 8;
// The most frontier points the composition draws.
constexpr size_t kDrawnPoints = 400;

QColor FundColour(int k) {
    // Twelve colours told apart at a glance, then hues a golden angle apart.
    static const QRgb kPalette[] = {0x4e79a7, 0xf28e2b, 0xe15759, 0x76b7b2, 0x59a14f, 0xedc948,
                                    0xb07aa1, 0xff9da7, 0x9c755f, 0xbab0ac, 0x1f5fa8, 0x8cd17d};
    if (k < 12) return QColor(kPalette[k]);
    // For k = 12 the product is 1650.096, which leaves hue 210 after whole turns. Saturation and
    // brightness also vary with k, so that hues which come close still differ.
    const int hue = static_cast<int>(std::fmod(k * 137.508, 360.0));
    return QColor::fromHsv(hue, 150 + (k % 3) * 35, 200 - (k % 2) * 40);
}
}  // namespace

// ---------------------------------------------------------------- weights

// Every fund's two bars, painted as plain rectangles: as chart series (bar
// series are set side by side, not over each other; an area series outlining
// 250 bars takes a tenth of a second to fill) they would draw too slowly.
class WeightBarsItem : public QGraphicsItem {
public:
    // The chart is the parent: it owns the item, and the item paints in the chart's coordinates,
    // the ones plotArea and mapToPosition use. The domain series serves only to choose the axes
    // for the mapping.
    WeightBarsItem(QChart* chart, QAbstractSeries* domain) : QGraphicsItem(chart), chart_(chart), domain_(domain) {
        setZValue(5);
    }
    // In percent, with bars[i] centred on x = i. Whoever changes them must call update(), as
    // SetFunds does.
    std::vector<WeightsChartView::Bar> bars;
    QRectF boundingRect() const override { return chart_->plotArea(); }
    // The plot area moved: so did the bounding rectangle.
    void Moved() {
        prepareGeometryChange();
        update();
    }
    // Paints in three passes, so that the wide limits lie behind and the weights and risk shares
    // stay visible on top of them. The bars are mapped afresh at each paint, so no pixel positions
    // need to be kept in step with the axes.
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRectF plot = chart_->plotArea();
        p->save();
        p->setClipRect(plot);
        p->setPen(Qt::NoPen);
        // h is half the bar's width, so 0.4 gives a bar 0.8 wide. Pixels grow downwards, so the
        // higher value makes the top left corner and the lower one the bottom right.
        auto rect = [&](double x, double h, double lo, double hi) {
            return QRectF(chart_->mapToPosition(QPointF(x - h, hi), domain_),
                          chart_->mapToPosition(QPointF(x + h, lo), domain_));
        };
        // Thin bars on a crowded axis keep a gap between them.
        for (size_t i = 0; i < bars.size(); ++i)
            p->fillRect(rect(static_cast<double>(i), 0.4, bars[i].lo, bars[i].hi), kRangeColour);
        // The weight takes i - 0.22 to i and the risk share i to i + 0.22: they touch at the
        // fund's centre without covering each other.
        for (size_t i = 0; i < bars.size(); ++i)
            if (bars[i].weight > 0)
                p->fillRect(rect(static_cast<double>(i) - 0.11, 0.11, 0, bars[i].weight), kWeightColour);
        // A hedge's share is below zero: drawn down from the axis.
        for (size_t i = 0; i < bars.size(); ++i)
            if (bars[i].risk != 0)
                p->fillRect(
                    rect(static_cast<double>(i) + 0.11, 0.11, std::min(0.0, bars[i].risk), std::max(0.0, bars[i].risk)),
                    kRiskColour);
        p->restore();
    }
    static inline const QColor kRangeColour{0xc9, 0xd8, 0xea};
    static inline const QColor kWeightColour{0x1f, 0x5f, 0xa8};
    static inline const QColor kRiskColour{0xf2, 0x8e, 0x2b};

private:
    QChart* chart_;
    QAbstractSeries* domain_;
};

WeightsChartView::WeightsChartView(QWidget* parent)
    : CopyChartView(parent),
      ranges_(new QAreaSeries(new QLineSeries(this))),
      weights_(new QAreaSeries(new QLineSeries(this))),
      risks_(new QAreaSeries(new QLineSeries(this))),
      x_(new QCategoryAxis),
      y_(new QValueAxis) {
    QChart* c = chart();
    // The two series draw nothing: they give the legend its entries and the
    // axes their domain; the bars item paints the bars.
    ranges_->setName(QStringLiteral("Límits del fons"));
    ranges_->setColor(WeightBarsItem::kRangeColour);
    ranges_->setPen(Qt::NoPen);
    weights_->setName(QStringLiteral("Pes"));
    weights_->setColor(WeightBarsItem::kWeightColour);
    weights_->setPen(Qt::NoPen);
    risks_->setName(Qs(LoadResString(sid::kChartRiskShare)));
    risks_->setColor(WeightBarsItem::kRiskColour);
    risks_->setPen(Qt::NoPen);
    // Series and axes have to be in the chart before attachAxis can join them. The chart takes
    // ownership of both, and the legend lists the series in the order they are added.
    c->addSeries(ranges_);
    c->addSeries(risks_);
    c->addSeries(weights_);
    c->addAxis(x_, Qt::AlignBottom);
    c->addAxis(y_, Qt::AlignLeft);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(ranges_), static_cast<QAbstractSeries*>(risks_),
                               static_cast<QAbstractSeries*>(weights_)}) {
        s->attachAxis(x_);
        s->attachAxis(y_);
    }
    y_->setTitleText(QStringLiteral("Pes (%)"));
    y_->setLabelFormat(QStringLiteral("%.4g"));
    x_->setLabelsAngle(-60);
    // Centres a label between the ends of its category. SetFunds lets category i run from i - 0.5
    // to i + 0.5, which puts the name right under bar i.
    x_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    x_->setGridLineVisible(false);
    c->legend()->setVisible(true);
    c->legend()->setAlignment(Qt::AlignTop);
    c->setMargins(QMargins(4, 4, 4, 4));
    bars_ = new WeightBarsItem(c, weights_);
    connect(c, &QChart::plotAreaChanged, this, [this] { bars_->Moved(); });
    // A new range leaves the bounding rectangle as it was, so a repaint is enough here.
    connect(y_, &QValueAxis::rangeChanged, this, [this] { bars_->update(); });
    viewport()->setMouseTracking(true);
}

WeightsChartView::~WeightsChartView() = default;

// Replaces the funds shown. The original fractions stay in funds_ for the hover and the copied
// text, while the item gets percent values with the limits cut to 0 to 100.
void WeightsChartView::SetFunds(const std::vector<FundFigure>& funds) {
    funds_ = funds;
    bars_->bars.clear();
    double top = 0;
    for (const FundFigure& f : funds) {
        // A maximum of 5, for instance, is drawn as 100 %, so a very loose limit doesn't squash
        // the other bars. The weight itself is not cut: 1.2 raises the top of the axis to 120.
        const double a = std::clamp(f.min_weights, 0.0, 1.0) * 100, b = std::clamp(f.max_weights, 0.0, 1.0) * 100;
        // The upper end is never below the lower one: limits of 30 and 20 give an empty range at
        // 30 instead of an inverted rectangle.
        bars_->bars.push_back({f.weight * 100, a, std::max(a, b), f.riskShare * 100});
        top = std::max({top, b, f.weight * 100, f.riskShare * 100});
    }
    // This only schedules a paint, so the bars are drawn with the axis ranges set further down.
    bars_->update();
    for (const QString& l : x_->categoriesLabels()) x_->remove(l);
    const bool named = funds.size() <= static_cast<size_t>(kNamedBars);
    QStringList used;
    for (size_t i = 0; i < funds.size() && named; ++i) {
        // Labels must differ: a repeated (or shortened alike) name gets its number.
        QString name = Elide(Qs(funds[i].name), 18);
        // QCategoryAxis ignores a label it already has, which would leave a bar without its name.
        // If funds 0 and 2 are both "Alfa", the second becomes "Alfa (3)".
        if (used.contains(name)) name += QStringLiteral(" (%1)").arg(i + 1);
        used.append(name);
        x_->append(name, static_cast<double>(i) + 0.5);
    }
    // Too many to name: one label under them all; a hover names each.
    if (!named) x_->append(QStringLiteral("%1 fons").arg(funds.size()), static_cast<double>(funds.size()) - 0.5);
    x_->setLabelsAngle(named ? -60 : 0);
    x_->setStartValue(-0.5);
    // Three funds give -0.5 to 2.5. With no funds the formula would end at -0.5, where the axis
    // starts; the floor of 0.5 keeps a width of one.
    x_->setRange(-0.5, std::max<double>(0.5, static_cast<double>(funds.size()) - 0.5));
    // The floor of 1 keeps the axis from collapsing when the figures are all zero.
    FitAxis(y_, 0, std::max(top, 1.0), true);
    y_->setMin(0);
}

// What the item paints for fund i, in percent and with the limits cut; a default Bar when i is out
// of range.
WeightsChartView::Bar WeightsChartView::Drawn(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= bars_->bars.size()) return {};
    return bars_->bars[static_cast<size_t>(i)];
}

// Takes a viewport position through the scene and the chart to axis values, and rounds x to the
// nearest fund: 2.4 finds fund 2 and 2.6 fund 3. The height doesn't matter, so a fund with a tiny
// bar can still be pointed at. Returns -1 outside the plot.
int WeightsChartView::FundAt(const QPointF& pos) const {
    const QPointF at = chart()->mapFromScene(mapToScene(pos.toPoint()));
    if (!chart()->plotArea().contains(at) || funds_.empty()) return -1;
    const long i = std::lround(chart()->mapToValue(at, weights_).x());
    // The plot's edges need this check: -0.5 rounds to -1, and with three funds 2.5 rounds to 3.
    return i >= 0 && static_cast<size_t>(i) < funds_.size() ? static_cast<int>(i) : -1;
}

// Reads funds_ and not the bars, so limits appear as given, even where the drawing cuts them. An
// index of -1 from FundAt gives an empty text, which hides the tooltip.
QString WeightsChartView::BarText(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= funds_.size()) return QString();
    const FundFigure& f = funds_[static_cast<size_t>(i)];
    return Qs(f.name) + QStringLiteral("\nPes: ") + ChartNumber(100 * f.weight) + QStringLiteral(" %\nLímits: ") +
           ChartNumber(100 * f.min_weights) + QStringLiteral(" % ... ") + ChartNumber(100 * f.max_weights) +
           QStringLiteral(" %\n") + Qs(LoadResString(sid::kChartRiskShare)) + QStringLiteral(": ") +
           ChartNumber(100 * f.riskShare) + QStringLiteral(" %");
}

// One line per fund without a heading: name, weight, lower and upper limit, separated by tabs, in
// percent and uncut.
QString WeightsChartView::DataText() const {
    QString out;
    for (const FundFigure& f : funds_)
        out += Qs(f.name) + u'\t' + Gen(100 * f.weight) + u'\t' + Gen(100 * f.min_weights) + u'\t' +
               Gen(100 * f.max_weights) + QStringLiteral("\r\n");
    return out;
}

void WeightsChartView::mouseMoveEvent(QMouseEvent* e) {
    const QString t = BarText(FundAt(e->position()));
    if (t.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(e->globalPosition().toPoint(), t, this);
    CopyChartView::mouseMoveEvent(e);
}

// ---------------------------------------------------------------- composition

CompositionChartView::CompositionChartView(QWidget* parent)
    : CopyChartView(parent), x_(new QValueAxis), y_(new QValueAxis), byReturn_(new QAction(this)) {
    QChart* c = chart();
    c->addAxis(x_, Qt::AlignBottom);
    c->addAxis(y_, Qt::AlignLeft);
    y_->setTitleText(QStringLiteral("Pes (%)"));
    y_->setRange(0, 100);
    y_->setTickCount(6);
    y_->setLabelFormat(QStringLiteral("%.0f"));
    x_->setLabelFormat(QStringLiteral("%.4g"));
    c->setMargins(QMargins(4, 4, 4, 4));
    c->legend()->setAlignment(Qt::AlignRight);
    byReturn_->setText(QStringLiteral("Contra la rendibilitat"));
    byReturn_->setObjectName(QStringLiteral("chartByReturn"));
    byReturn_->setToolTip(QStringLiteral("Eix horitzontal: rendibilitat en lloc de risc (R)"));
    byReturn_->setCheckable(true);
    // Set before the signal is connected, so restoring the saved choice neither writes it back nor
    // rebuilds the chart.
    byReturn_->setChecked(ViewChoice("ChartCompositionByReturn", false));
    byReturn_->setShortcut(QKeySequence(Qt::Key_R));
    // The key R works only while this view has the focus, and only because addAction below
    // attaches the action to the view.
    byReturn_->setShortcutContext(Qt::WidgetShortcut);
    addAction(byReturn_);
    connect(byReturn_, &QAction::toggled, this, [this](bool on) {
        SetViewChoice("ChartCompositionByReturn", on);
        Rebuild();
    });
    viewport()->setMouseTracking(true);
}

bool CompositionChartView::ByReturn() const { return byReturn_->isChecked(); }

// Position k in funds must describe weight k of each portfolio, since names and weights are
// matched by index alone. Points that hold no portfolio are dropped here, so the later steps
// needn't test for them.
void CompositionChartView::SetFrontier(const std::vector<Portfolio>& frontier, const std::vector<FundFigure>& funds) {
    funds_ = funds;
    points_.clear();
    for (const Portfolio& c : frontier)
        if (HoldsPortfolio(c)) points_.push_back(c);
    Rebuild();
}

// Builds the areas anew from points_ and funds_, after new data or a change of axis. It sorts
// points_ itself, so HoverText and DataText see the order of the current axis.
void CompositionChartView::Rebuild() {
    QChart* c = chart();
    for (QAreaSeries* a : areas_) {
        // removeSeries gives ownership back to the caller, hence the delete, which also takes the
        // two edge lines parented to the area.
        c->removeSeries(a);
        delete a;
    }
    areas_.clear();
    areaFunds_.clear();
    const bool byReturn = ByReturn();
    auto xOf = [byReturn](const Portfolio& p) { return byReturn ? p.annual_return : p.annual_risk; };
    std::stable_sort(points_.begin(), points_.end(),
                     [&](const Portfolio& a, const Portfolio& b) { return xOf(a) < xOf(b); });
    x_->setTitleText(byReturn ? QStringLiteral("Rendibilitat (%)") : QStringLiteral("Risc (%)"));

    // The points drawn lie at least 1/400 of the axis apart: where the
    // frontier climbs at almost the same risk, the chart's own thinning of
    // close points would keep different ones on the two edges of an area
    // (and cut a wedge out of it); and a 1,000-point frontier draws as fast
    // as a short one, looking the same.
    std::vector<size_t> drawn;
    if (!points_.empty()) {
        // Risks from 4 to 12 give a gap of 0.02. The first and last points are drawn whatever
        // their distance, so the areas reach both ends. If the points share one x, the gap is 0
        // and none is dropped.
        const double gap = (xOf(points_.back()) - xOf(points_.front())) / static_cast<double>(kDrawnPoints);
        drawn.push_back(0);
        for (size_t j = 1; j + 1 < points_.size(); ++j)
            if (xOf(points_[j]) - xOf(points_[drawn.back()]) >= gap) drawn.push_back(j);
        if (points_.size() > 1) drawn.push_back(points_.size() - 1);
    }
    const size_t n = funds_.size();
    // The height of the stack so far at each drawn point. Weights of 30 and 20 give a first area
    // from 0 to 30 and a second from 30 to 50.
    std::vector<double> base(drawn.size(), 0.0);
    for (size_t k = 0; k < n; ++k) {
        bool held = false;
        // Looks at the points left out of the drawing too, so a fund held only there still gets
        // its area and its column in DataText.
        for (const Portfolio& p : points_) held = held || (k < p.weights.size() && p.weights[k] > 1e-6);
        if (!held) continue;
        auto* upper = new QLineSeries;
        auto* lower = new QLineSeries;
        QList<QPointF> up, low;
        up.reserve(static_cast<qsizetype>(drawn.size()));
        low.reserve(static_cast<qsizetype>(drawn.size()));
        for (size_t j = 0; j < drawn.size(); ++j) {
            const Portfolio& p = points_[drawn[j]];
            // A negative weight counts as zero, so an upper edge never dips below its lower one.
            // HoverText must use the same rule, or its bands would not match the areas.
            const double w = k < p.weights.size() ? std::max(0.0, p.weights[k]) * 100 : 0.0;
            low.append(QPointF(xOf(p), base[j]));
            base[j] += w;
            up.append(QPointF(xOf(p), base[j]));
        }
        upper->replace(up);
        lower->replace(low);
        auto* area = new QAreaSeries(upper, lower);
        // QAreaSeries doesn't own its edge lines; without a parent they would outlive the area at
        // the next Rebuild.
        upper->setParent(area);
        lower->setParent(area);
        area->setName(Elide(Qs(funds_[k].name), 22));
        // Numbered by area and not by fund, so funds that are not held use up none of the palette.
        const QColor col = FundColour(static_cast<int>(areas_.size()));
        area->setColor(col);
        area->setBorderColor(col.darker(130));
        c->addSeries(area);
        area->attachAxis(x_);
        area->attachAxis(y_);
        areas_.append(area);
        // Stored counting from 1, in stacking order; readers subtract 1 to index funds_ and the
        // weights.
        areaFunds_.push_back(static_cast<int>(k) + 1);
    }
    c->legend()->setVisible(!areas_.isEmpty() && areas_.size() <= kLegendAreas);
    // The areas fill the plot from end to end of the frontier.
    if (points_.empty())
        FitAxis(x_, 0, 1, false);
    else
        SpanAxis(x_, xOf(points_.front()), xOf(points_.back()));
}

// Finds the point nearest in x, then climbs its stack of weights to the band at the pointer's
// height. Empty when the pointer is outside the plot or above the stack.
QString CompositionChartView::HoverText(const QPointF& pos) const {
    if (points_.empty()) return QString();
    const QPointF at = chart()->mapFromScene(mapToScene(pos.toPoint()));
    if (!chart()->plotArea().contains(at)) return QString();
    const QPointF v = chart()->mapToValue(at);
    const bool byReturn = ByReturn();
    // The drawn point nearest along the axis, and the band under the pointer.
    size_t best = 0;
    for (size_t i = 1; i < points_.size(); ++i) {
        const double d = std::fabs((byReturn ? points_[i].annual_return : points_[i].annual_risk) - v.x());
        if (d < std::fabs((byReturn ? points_[best].annual_return : points_[best].annual_risk) - v.x())) best = i;
    }
    const Portfolio& p = points_[best];
    double below = 0;
    for (int fund : areaFunds_) {
        const size_t k = static_cast<size_t>(fund - 1);
        const double w = k < p.weights.size() ? std::max(0.0, p.weights[k]) * 100 : 0.0;
        // The lower edge belongs to the band and the upper one doesn't: with weights of 30 and 20,
        // a height of 30 names the second fund. A band of zero height never matches.
        if (v.y() >= below && v.y() < below + w)
            return Qs(funds_[k].name) + QStringLiteral(": ") + ChartNumber(w) + QStringLiteral(" %\nRisc: ") +
                   ChartNumber(p.annual_risk) + QStringLiteral(" %\nRendibilitat: ") + ChartNumber(p.annual_return) +
                   QStringLiteral(" %");
        below += w;
    }
    return QString();
}

// Writes every stored point, including those too close together to be drawn, in the order of the
// current axis. Risk and return lead each row whichever axis is chosen, followed by the funds that
// have an area.
QString CompositionChartView::DataText() const {
    QString out = QStringLiteral("risc\trend");
    for (int fund : areaFunds_) out += u'\t' + Qs(funds_[static_cast<size_t>(fund - 1)].name);
    out += QStringLiteral("\r\n");
    for (const Portfolio& p : points_) {
        out += Gen(p.annual_risk) + u'\t' + Gen(p.annual_return);
        for (int fund : areaFunds_) {
            const size_t k = static_cast<size_t>(fund - 1);
            // The weight goes out as stored, without the cut at zero that the drawing applies.
            out += u'\t' + Gen(k < p.weights.size() ? 100 * p.weights[k] : 0.0);
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

void CompositionChartView::mouseMoveEvent(QMouseEvent* e) {
    const QString t = HoverText(e->position());
    if (t.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(e->globalPosition().toPoint(), t, this);
    CopyChartView::mouseMoveEvent(e);
}

}  // namespace merivo
