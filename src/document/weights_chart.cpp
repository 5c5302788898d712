#include "document/weights_chart.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QAction>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>

#include "core/regional.h"
#include "document/frontier_chart.h"
#include "shell/base/view_settings.h"

namespace merivo {

namespace {
QString Qs(const std::string& s) { return QString::fromStdString(s); }
QString Gen(double v) { return Qs(regional().FormatGeneral(v)); }
QString Elide(const QString& q, int max) { return q.size() <= max ? q : q.left(max - 1) + QChar(0x2026); }

// Up to this many funds the bars carry their names; beyond, a hover tells.
constexpr int kNamedBars = 24;
// Up to this many areas the composition has a legend.
constexpr int kLegendAreas = 8;

QColor FundColour(int k) {
    // Hues a golden angle apart: neighbours never look alike.
    const int hue = static_cast<int>(std::fmod(k * 137.508, 360.0));
    return QColor::fromHsv(hue, 150 + (k % 3) * 35, 200 - (k % 2) * 40);
}
}  // namespace

// ---------------------------------------------------------------- weights

WeightsChartView::WeightsChartView(QWidget* parent)
    : CopyChartView(parent), below_(new QBarSet(QString())), range_(new QBarSet(QStringLiteral("Límits del fons"))),
      weights_(new QBarSet(QStringLiteral("Pes"))), x_(new QBarCategoryAxis), y_(new QValueAxis) {
    QChart* c = chart();
    auto* bounds = new QStackedBarSeries;
    below_->setColor(Qt::transparent);
    below_->setBorderColor(Qt::transparent);
    range_->setColor(QColor(0xc9, 0xd8, 0xea));
    range_->setBorderColor(QColor(0x8d, 0xa6, 0xc4));
    bounds->append(below_);
    bounds->append(range_);
    bounds->setBarWidth(0.8);
    auto* held = new QBarSeries;
    weights_->setColor(QColor(0x1f, 0x5f, 0xa8));
    weights_->setBorderColor(QColor(0x1f, 0x5f, 0xa8));
    held->append(weights_);
    held->setBarWidth(0.4);
    c->addSeries(bounds);
    c->addSeries(held);
    c->addAxis(x_, Qt::AlignBottom);
    c->addAxis(y_, Qt::AlignLeft);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(bounds), static_cast<QAbstractSeries*>(held)}) {
        s->attachAxis(x_);
        s->attachAxis(y_);
    }
    y_->setTitleText(QStringLiteral("Pes (%)"));
    y_->setLabelFormat(QStringLiteral("%.4g"));
    x_->setLabelsAngle(-60);
    c->legend()->setVisible(true);
    c->legend()->setAlignment(Qt::AlignTop);
    for (QLegendMarker* m : c->legend()->markers(bounds))
        if (m->label().isEmpty()) m->setVisible(false);
    c->setMargins(QMargins(4, 4, 4, 4));
    auto hover = [this](bool on, int i) {
        if (on) QToolTip::showText(QCursor::pos(), BarText(i), this);
        else QToolTip::hideText();
    };
    connect(weights_, &QBarSet::hovered, this, hover);
    connect(range_, &QBarSet::hovered, this, hover);
}

void WeightsChartView::SetFunds(const std::vector<FundFigure>& funds) {
    funds_ = funds;
    QList<qreal> lo, span, w;
    QStringList names;
    double top = 0;
    for (size_t i = 0; i < funds.size(); ++i) {
        const FundFigure& f = funds[i];
        const double a = std::clamp(f.pmin, 0.0, 1.0) * 100, b = std::clamp(f.pmax, 0.0, 1.0) * 100;
        lo.append(a);
        span.append(std::max(0.0, b - a));
        w.append(f.pes * 100);
        top = std::max({top, b, f.pes * 100});
        // Categories must differ: a repeated (or shortened alike) name gets its number.
        QString name = Elide(Qs(f.nom), 18);
        if (names.contains(name)) name += QStringLiteral(" (%1)").arg(i + 1);
        names.append(name);
    }
    below_->remove(0, below_->count());
    range_->remove(0, range_->count());
    weights_->remove(0, weights_->count());
    below_->append(lo);
    range_->append(span);
    weights_->append(w);
    x_->clear();
    x_->append(names);
    const bool named = funds.size() <= static_cast<size_t>(kNamedBars);
    x_->setLabelsVisible(named);
    x_->setTitleText(named ? QString() : QStringLiteral("Fons (%1)").arg(funds.size()));
    FitAxis(y_, 0, std::max(top, 1.0), true);
    y_->setMin(0);
}

QString WeightsChartView::BarText(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= funds_.size()) return QString();
    const FundFigure& f = funds_[static_cast<size_t>(i)];
    return Qs(f.nom) + QStringLiteral("\nPes: ") + ChartNumber(100 * f.pes) + QStringLiteral(" %\nLímits: ") +
           ChartNumber(100 * f.pmin) + QStringLiteral(" % ... ") + ChartNumber(100 * f.pmax) + QStringLiteral(" %");
}

QString WeightsChartView::DataText() const {
    QString out;
    for (const FundFigure& f : funds_)
        out += Qs(f.nom) + u'\t' + Gen(100 * f.pes) + u'\t' + Gen(100 * f.pmin) + u'\t' + Gen(100 * f.pmax) +
               QStringLiteral("\r\n");
    return out;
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
    byReturn_->setChecked(ViewChoice("CompositionByReturn", false));
    byReturn_->setShortcut(QKeySequence(Qt::Key_R));
    byReturn_->setShortcutContext(Qt::WidgetShortcut);
    addAction(byReturn_);
    connect(byReturn_, &QAction::toggled, this, [this](bool on) {
        SetViewChoice("CompositionByReturn", on);
        Rebuild();
    });
    viewport()->setMouseTracking(true);
}

bool CompositionChartView::ByReturn() const { return byReturn_->isChecked(); }

void CompositionChartView::SetFrontier(const std::vector<Cartera>& frontier, const std::vector<FundFigure>& funds) {
    funds_ = funds;
    points_.clear();
    for (const Cartera& c : frontier)
        if (HoldsPortfolio(c)) points_.push_back(c);
    Rebuild();
}

void CompositionChartView::Rebuild() {
    QChart* c = chart();
    for (QAreaSeries* a : areas_) {
        c->removeSeries(a);
        delete a;
    }
    areas_.clear();
    areaFunds_.clear();
    const bool byReturn = ByReturn();
    auto xOf = [byReturn](const Cartera& p) { return byReturn ? p.rend : p.risc; };
    std::stable_sort(points_.begin(), points_.end(), [&](const Cartera& a, const Cartera& b) { return xOf(a) < xOf(b); });
    x_->setTitleText(byReturn ? QStringLiteral("Rendibilitat (%)") : QStringLiteral("Risc (%)"));

    const size_t n = funds_.size();
    std::vector<double> base(points_.size(), 0.0);
    for (size_t k = 0; k < n; ++k) {
        bool held = false;
        for (const Cartera& p : points_) held = held || (k < p.pessos.size() && p.pessos[k] > 1e-6);
        if (!held) continue;
        auto* upper = new QLineSeries;
        auto* lower = new QLineSeries;
        QList<QPointF> up, low;
        up.reserve(static_cast<qsizetype>(points_.size()));
        low.reserve(static_cast<qsizetype>(points_.size()));
        for (size_t i = 0; i < points_.size(); ++i) {
            const double w = k < points_[i].pessos.size() ? std::max(0.0, points_[i].pessos[k]) * 100 : 0.0;
            low.append(QPointF(xOf(points_[i]), base[i]));
            base[i] += w;
            up.append(QPointF(xOf(points_[i]), base[i]));
        }
        upper->replace(up);
        lower->replace(low);
        auto* area = new QAreaSeries(upper, lower);
        upper->setParent(area);
        lower->setParent(area);
        area->setName(Elide(Qs(funds_[k].nom), 22));
        const QColor col = FundColour(static_cast<int>(areas_.size()));
        area->setColor(col);
        area->setBorderColor(col.darker(130));
        c->addSeries(area);
        area->attachAxis(x_);
        area->attachAxis(y_);
        areas_.append(area);
        areaFunds_.push_back(static_cast<int>(k) + 1);
    }
    c->legend()->setVisible(!areas_.isEmpty() && areas_.size() <= kLegendAreas);
    double lo = 0, hi = 1;
    if (!points_.empty()) lo = xOf(points_.front()), hi = xOf(points_.back());
    FitAxis(x_, lo, hi, !points_.empty());
}

QString CompositionChartView::HoverText(const QPointF& pos) const {
    if (points_.empty()) return QString();
    const QPointF at = chart()->mapFromScene(mapToScene(pos.toPoint()));
    if (!chart()->plotArea().contains(at)) return QString();
    const QPointF v = chart()->mapToValue(at);
    const bool byReturn = ByReturn();
    // The drawn point nearest along the axis, and the band under the pointer.
    size_t best = 0;
    for (size_t i = 1; i < points_.size(); ++i) {
        const double d = std::fabs((byReturn ? points_[i].rend : points_[i].risc) - v.x());
        if (d < std::fabs((byReturn ? points_[best].rend : points_[best].risc) - v.x())) best = i;
    }
    const Cartera& p = points_[best];
    double below = 0;
    for (int fund : areaFunds_) {
        const size_t k = static_cast<size_t>(fund - 1);
        const double w = k < p.pessos.size() ? std::max(0.0, p.pessos[k]) * 100 : 0.0;
        if (v.y() >= below && v.y() < below + w)
            return Qs(funds_[k].nom) + QStringLiteral(": ") + ChartNumber(w) + QStringLiteral(" %\nRisc: ") +
                   ChartNumber(p.risc) + QStringLiteral(" %\nRendibilitat: ") + ChartNumber(p.rend) + QStringLiteral(" %");
        below += w;
    }
    return QString();
}

QString CompositionChartView::DataText() const {
    QString out = QStringLiteral("risc\trend");
    for (int fund : areaFunds_) out += u'\t' + Qs(funds_[static_cast<size_t>(fund - 1)].nom);
    out += QStringLiteral("\r\n");
    for (const Cartera& p : points_) {
        out += Gen(p.risc) + u'\t' + Gen(p.rend);
        for (int fund : areaFunds_) {
            const size_t k = static_cast<size_t>(fund - 1);
            out += u'\t' + Gen(k < p.pessos.size() ? 100 * p.pessos[k] : 0.0);
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

void CompositionChartView::mouseMoveEvent(QMouseEvent* e) {
    const QString t = HoverText(e->position());
    if (t.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(e->globalPosition().toPoint(), t, this);
    CopyChartView::mouseMoveEvent(e);
}

}  // namespace merivo
