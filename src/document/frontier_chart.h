#pragma once
// The frontier chart of the result page. As first drawn it is the frontier
// alone (one series, no legend); layers add each fund at its own risk and
// return (with its name), the solved portfolio, the line from the interest
// rate through the optimal point, the exact path (the frontier drawn along
// each segment's own curve, its turning points marked and named), and a
// legend. Hovering a point tells its
// figures and largest weights; clicking a frontier point (or Left/Right)
// selects it and lists its weights. The wheel, a rubber band and +/- zoom;
// Home resets. The layers are actions of the view (its context menu, its
// keys, the page's toolbar) and are kept in the settings.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "reporting/chart_figures.h"
#include "widgets/chart_view.h"

class QAction;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QRubberBand;
class QScatterSeries;

namespace merivo {

class FrontierChartView : public XYChartView {
    Q_OBJECT
public:
    enum Layer { kFunds, kNames, kPortfolio, kRateLine, kPath, kLegend, kLayerCount };

    explicit FrontierChartView(QWidget* parent = nullptr);

    // The picture of one solve. The frontier is drawn point for point, as the
    // solve left it, or along the exact path where there is one and its layer
    // is on; names are the funds' (for the weights).
    void SetPicture(const std::vector<Portfolio>& frontier, const std::vector<FundFigure>& funds,
                    const std::optional<Portfolio>& portfolio, const std::optional<RateLine>& line,
                    const PathFigure& path = PathFigure{});

    QAction* LayerAction(Layer l) const { return layers_[l]; }
    QAction* ResetAction() const { return reset_; }
    QList<QAction*> Actions() const;
    bool LayerOn(Layer l) const;
    void SetLayer(Layer l, bool on);

    QScatterSeries* FundSeries() const { return funds_; }
    QScatterSeries* PortfolioSeries() const { return portfolio_; }
    QLineSeries* RateLineSeries() const { return line_; }
    QScatterSeries* SelectedSeries() const { return selected_; }
    QLineSeries* PathSeries() const { return curve_; }
    QScatterSeries* TurnSeries() const { return turns_; }
    const PathFigure& Path() const { return path_; }
    // The fund names drawn beside their points (the names layer).
    QList<QGraphicsSimpleTextItem*> NameItems() const { return names_; }

    // Where a value (risk, return) is drawn, in the view's coordinates.
    QPointF ViewPosition(const QPointF& value) const;
    // The text shown for the point under pos (view coordinates), "" when none
    // is within reach.
    QString HoverText(const QPointF& pos) const;
    // The frontier point drawn within reach of pos, -1 when none.
    int FrontierPointAt(const QPointF& pos) const;
    // Selects frontier point i (-1: none) and lists its weights.
    void SelectPoint(int i);
    int SelectedPoint() const { return selected_index_; }
    QString SelectedText() const;
    void ResetZoom();

protected:
    void Rescale() override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Near {
        int kind = -1;  // 0 frontier point, 1 fund, 2 portfolio, 3 turning point
        int index = -1;
    };
    Near Nearest(const QPointF& pos) const;
    QString PortfolioText(const QString& head, double annual_return, double annual_risk, const std::vector<double>& w,
                          size_t k) const;
    void ApplyLayers();
    void PlaceOverlays();
    void ZoomAround(const QPointF& pos, double factor);
    void ShowMenu(const QPoint& at);

    std::vector<Portfolio> frontier_;
    std::vector<FundFigure> fundFigures_;
    std::optional<Portfolio> portfolioFigure_;
    std::optional<RateLine> lineFigure_;
    PathFigure path_;

    QScatterSeries* funds_;
    QScatterSeries* portfolio_;
    QScatterSeries* selected_;
    QLineSeries* line_;
    QLineSeries* curve_;
    QScatterSeries* turns_;
    QList<QGraphicsSimpleTextItem*> names_;
    QGraphicsRectItem* callout_;
    QGraphicsSimpleTextItem* calloutText_;
    std::array<QAction*, kLayerCount> layers_{};
    QAction* reset_;
    int selected_index_ = -1;
    QRubberBand* band_ = nullptr;
    QPoint pressAt_;
    bool pressed_ = false;
};

// A number as the charts write it: fixed decimals in the user's form.
QString ChartNumber(double v, int decimals = 2);

}  // namespace merivo
