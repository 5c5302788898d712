#pragma once
// The XY chart of the result page and of the smoothing window: one series
// drawn through its points in order, each axis scaled to its own data, no
// legend. C with Ctrl or Alt held copies it to the clipboard: a picture of the
// chart together with its data as tab-separated text.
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

class XYChartView : public QChartView {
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

    // The chart as it is drawn now, at its on-screen size.
    QImage Picture();
    // The data as text: "x<TAB>y" lines in general number text, CR LF.
    QString DataText() const;
    // Replaces the clipboard's content by the picture and the data text.
    void CopyToClipboard();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Rescale();

    QLineSeries* series_;
    QValueAxis* x_;
    QValueAxis* y_;
};

}  // namespace merivo
