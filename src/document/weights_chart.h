#pragma once
// The weights as pictures. WeightsChartView: a bar per fund with the
// solution's weight, over a lighter bar from the fund's lower to its upper
// bound. CompositionChartView: the composition along the frontier, one
// stacked area per fund held somewhere on it, against risk or return.
#include <string>
#include <vector>

#include "reporting/chart_figures.h"
#include "widgets/chart_view.h"

class QAction;
class QCategoryAxis;
class QAreaSeries;
class QValueAxis;

namespace merivo {

class WeightsChartView : public CopyChartView {
    Q_OBJECT
public:
    explicit WeightsChartView(QWidget* parent = nullptr);
    ~WeightsChartView() override;

    void SetFunds(const std::vector<FundFigure>& funds);
    // Fund i (from 0) is drawn at x = i: its weight bar from 0 up, its bounds
    // bar from the lower to the upper bound, both in percent.
    // Beside the weight, the fund's share of the portfolio's risk (percent).
    struct Bar {
        double weight = 0, lo = 0, hi = 0, risk = 0;
    };
    Bar Drawn(int i) const;
    QCategoryAxis* AxisX() const { return x_; }
    QValueAxis* AxisY() const { return y_; }
    // The text a hover over fund i's bar shows (from 0), and the fund under pos.
    QString BarText(int i) const;
    int FundAt(const QPointF& pos) const;
    // "fund<TAB>weight<TAB>min<TAB>max" lines, in percent.
    QString DataText() const override;

protected:
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    std::vector<FundFigure> funds_;
    QAreaSeries* ranges_;
    QAreaSeries* weights_;
    QAreaSeries* risks_;
    class WeightBarsItem* bars_ = nullptr;
    QCategoryAxis* x_;
    QValueAxis* y_;
};

class CompositionChartView : public CopyChartView {
    Q_OBJECT
public:
    explicit CompositionChartView(QWidget* parent = nullptr);

    void SetFrontier(const std::vector<Portfolio>& frontier, const std::vector<FundFigure>& funds);
    // The horizontal axis: return (true) or risk (false), kept in the settings.
    QAction* AxisAction() const { return byReturn_; }
    bool ByReturn() const;
    QValueAxis* AxisX() const { return x_; }
    QValueAxis* AxisY() const { return y_; }
    // One area per fund held somewhere on the frontier, in fund order.
    QList<QAreaSeries*> Areas() const { return areas_; }
    std::vector<int> AreaFunds() const { return areaFunds_; }  // 1-based
    QString HoverText(const QPointF& pos) const;
    // The frontier points drawn (those holding a portfolio), their weights in percent.
    QString DataText() const override;

protected:
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void Rebuild();

    std::vector<Portfolio> points_;  // the drawn points, in order of the axis
    std::vector<FundFigure> funds_;
    std::vector<int> areaFunds_;
    QList<QAreaSeries*> areas_;
    QValueAxis* x_;
    QValueAxis* y_;
    QAction* byReturn_;
};

}  // namespace merivo
