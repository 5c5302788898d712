#include "widgets/chart_view.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineSeries>
#include <QLocale>
#include <QMimeData>
#include <QValueAxis>

#include "core/regional.h"

namespace merivo {

int ModifierSum(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) + (m & Qt::ControlModifier ? 2 : 0) + (m & Qt::AltModifier ? 4 : 0);
}

bool IsCopyKey(const QKeyEvent* e) { return e->key() == Qt::Key_C && ModifierSum(e->modifiers()) >= 2; }

CopyChartView::CopyChartView(QWidget* parent) : QChartView(parent) {
    auto* c = new QChart;
    c->legend()->hide();
    // Axis labels in the user's number form.
    c->setLocalizeNumbers(true);
    c->setLocale(QLocale::system());
    // The view gives up the chart it made for itself; it is ours to delete.
    QChart* made = chart();
    setChart(c);
    delete made;
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
    // The view takes the focus (and carries the accessible name), not its
    // inner drawing area.
    viewport()->setFocusPolicy(Qt::NoFocus);
}

XYChartView::XYChartView(QWidget* parent)
    : CopyChartView(parent), series_(new QLineSeries), x_(new QValueAxis), y_(new QValueAxis) {
    QChart* c = chart();
    c->addSeries(series_);
    c->addAxis(x_, Qt::AlignBottom);
    c->addAxis(y_, Qt::AlignLeft);
    series_->attachAxis(x_);
    series_->attachAxis(y_);
    series_->setPointsVisible(true);
    x_->setLabelFormat(QStringLiteral("%.4g"));
    y_->setLabelFormat(QStringLiteral("%.4g"));
    Rescale();
}

void XYChartView::SetData(const std::vector<std::array<double, 2>>& rows) {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& r : rows) points.append(QPointF(r[0], r[1]));
    SetPoints(points);
}

void XYChartView::SetPoints(const QList<QPointF>& points) {
    // Markers help a short series; on a long one they hide the line.
    series_->setPointsVisible(points.size() <= 120);
    series_->replace(points);
    Rescale();
}

QList<QPointF> XYChartView::Points() const { return series_->points(); }

void XYChartView::SetAxisTitles(const QString& x, const QString& y) {
    x_->setTitleText(x);
    y_->setTitleText(y);
}

void FitAxis(QValueAxis* axis, double lo, double hi, bool any) {
    if (!any) lo = 0, hi = 1;
    if (hi - lo <= 1e-12 * std::max(1.0, std::abs(hi))) {
        // A flat series still gets an axis that shows it.
        const double pad = std::abs(hi) > 0 ? std::abs(hi) * 0.1 : 1;
        lo -= pad;
        hi += pad;
    }
    axis->setRange(lo, hi);
    // Nice numbers start from the tick count they left last time: from a
    // fixed one, the same data always get the same ticks.
    axis->setTickCount(5);
    axis->applyNiceNumbers();
}

void SpanAxis(QValueAxis* axis, double lo, double hi) {
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) {
        FitAxis(axis, lo, hi, std::isfinite(lo) && std::isfinite(hi));
        return;
    }
    // About five ticks, each a 1, 2 or 5 times a power of ten apart.
    const double raw = (hi - lo) / 4, mag = std::pow(10.0, std::floor(std::log10(raw))), norm = raw / mag;
    const double step = (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * mag;
    axis->setRange(lo, hi);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(std::ceil(lo / step) * step);
    axis->setTickInterval(step);
}

void XYChartView::Rescale() {
    const QList<QPointF> pts = series_->points();
    auto range = [&](auto coord, QValueAxis* axis) {
        double lo = 0, hi = 1;
        bool any = false;
        for (const QPointF& p : pts) {
            const double v = coord(p);
            if (!std::isfinite(v)) continue;
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
        FitAxis(axis, lo, hi, any);
    };
    range([](const QPointF& p) { return p.x(); }, x_);
    range([](const QPointF& p) { return p.y(); }, y_);
}

QImage CopyChartView::Picture() { return grab().toImage(); }

QString XYChartView::DataText() const {
    QString out;
    for (const QPointF& p : series_->points())
        out += QString::fromStdString(regional().FormatGeneral(p.x())) + u'\t' +
               QString::fromStdString(regional().FormatGeneral(p.y())) + QStringLiteral("\r\n");
    return out;
}

void CopyChartView::CopyToClipboard() {
    auto* data = new QMimeData;
    data->setImageData(Picture());
    data->setText(DataText());
    QApplication::clipboard()->setMimeData(data);
}

// The main window's Ctrl+C (Edit > Copy) must not take the key from the chart.
bool CopyChartView::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && IsCopyKey(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QChartView::event(e);
}

void CopyChartView::keyPressEvent(QKeyEvent* e) {
    if (IsCopyKey(e)) {
        CopyToClipboard();
        e->accept();
        return;
    }
    // The view's own keys (its actions' shortcuts) also when the window is not
    // the active one, where the shortcut map does not look at them.
    const QKeySequence pressed(e->keyCombination());
    for (QAction* a : actions())
        if (a->shortcut() == pressed) {
            if (a->isEnabled()) a->trigger();
            e->accept();
            return;
        }
    QChartView::keyPressEvent(e);
}

}  // namespace merivo
