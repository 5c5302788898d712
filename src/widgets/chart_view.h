#pragma once
// The chart views of the windows. CopyChartView: a chart that C with Ctrl or
// Alt held copies to the clipboard (a picture of it together with its data as
// tab-separated text), and that hands itself over for printing and export.
// XYChartView: the XY chart of the result page and of the smoothing window:
// one series drawn through its points in order, each axis scaled to its own
// data, no legend.
#include <array>
#include <vector>

#include <QChartView>
#include <QList>
#include <QPointF>

class QKeyEvent;
class QLineSeries;
class QValueAxis;

namespace merivo {

// The modifier state as the program counts it: Shift 1, Ctrl 2, Alt 4.
int ModifierSum(Qt::KeyboardModifiers m);
// C with a modifier sum of 2 or more (Ctrl or Alt held, Shift allowed).
bool IsCopyKey(const QKeyEvent* e);

class CopyChartView : public QChartView {
    Q_OBJECT
public:
    explicit CopyChartView(QWidget* parent = nullptr);

    // What to render or export: the chart (chart()) and this view.
    QChart* Chart() const { return chart(); }
    // The chart as it is drawn now, at its on-screen size.
    QImage Picture();
    // The chart's data as text, one CR LF line per row.
    virtual QString DataText() const = 0;
    // Replaces the clipboard's content by the picture and the data text.
    void CopyToClipboard();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// Sets the axis to [lo, hi] widened to round ticks; a flat range still gets an
// axis that shows it, no data (any false) gives 0 ... 1.
void FitAxis(QValueAxis* axis, double lo, double hi, bool any);
// Sets the axis to exactly [lo, hi], its ticks at round values inside it.
void SpanAxis(QValueAxis* axis, double lo, double hi);

class XYChartView : public CopyChartView {
    Q_OBJECT
public:
    explicit XYChartView(QWidget* parent = nullptr);

    // The chart's data: one row per point, (x, y).
    void SetData(const std::vector<std::array<double, 2>>& rows);
    void SetPoints(const QList<QPointF>& points);
    QList<QPointF> Points() const;
    void SetAxisTitles(const QString& x, const QString& y);
    QValueAxis* AxisX() const { return x_; }
    QValueAxis* AxisY() const { return y_; }
    QLineSeries* Series() const { return series_; }

    // The data as text: "x<TAB>y" lines in general number text, CR LF.
    QString DataText() const override;

protected:
    // Scales both axes to what the chart shows.
    virtual void Rescale();

private:
    QLineSeries* series_;
    QValueAxis* x_;
    QValueAxis* y_;
};

}  // namespace merivo
