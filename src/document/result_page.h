#pragma once
// Page 5 of the document window: the rich-text log LogTxt (the error list or
// the report) and the frontier chart MSChart1, one on top of the other. After
// a solve a toolbar offers the other views of its answer: the frontier (traced
// for the picture when the problem type traced none), the weights as bars,
// the composition along the frontier. Each view starts as the page first
// draws it; the choice is kept in the settings.
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "reporting/chart_figures.h"
#include "document/pages.h"

class QAction;
class QActionGroup;
class QMimeData;
class QPrinter;
class QStackedLayout;
class QTextDocument;
class QTextEdit;
class QToolBar;
class QToolButton;

namespace merivo {

class CopyChartView;
class CompositionChartView;
class FrontierChartView;
class WeightsChartView;
class ReportRows;
class XYChartView;

class ResultPage : public DocumentPage {
    Q_OBJECT
public:
    enum View { kViewReport, kViewFrontier, kViewWeights, kViewComposition };

    ResultPage(Definition& def, QWidget* parent);
    ~ResultPage() override;

    // ShowResults for the analysis: the errors, the frontier or the report.
    void ShowResults(const Analysis& s);
    void Entered() override;
    // The view shown (the log or a chart) takes the focus: after a solve the
    // keys act on its answer.
    void FocusShown();

    QTextEdit* reportLog() const { return reportLog_; }
    XYChartView* frontierChart() const;
    FrontierChartView* Frontier() const { return frontierChart_; }
    WeightsChartView* Weights() const { return weights_; }
    CompositionChartView* Composition() const { return composition_; }
    // The chart the page shows now (for copy, print and export), or nullptr.
    CopyChartView* ShownChart() const;
    QToolBar* ViewBar() const { return bar_; }
    QAction* ViewAction(View v) const { return viewActions_[v]; }
    // Shows view v when the last solve offers it (the bar's buttons do this).
    void SetView(View v);
    View CurrentView() const { return view_; }
    // The points the chart shows (risk, return).
    QList<QPointF> ChartPoints() const;
    bool ShowsChart() const;
    ReportRows* Rows() const { return rows_; }
    // Prints what the page shows: the chart, or the log (only its selected
    // part when selectionOnly and there is a selection).
    void Print(QPrinter* printer, bool selectionOnly);
    // The log's text with the report's rows written out.
    QString ReportText() const;
    // What Copy puts on the clipboard, as RTF, HTML and plain text: the
    // log's selection, or with none the whole log (the report's own RTF).
    QMimeData* ReportMimeData() const;

private:
    void InitChart();
    void InitViewBar();
    void ShowErrorLog(const Analysis& s);
    void DrawFrontier(const Analysis& s);
    void ShowReport(const Analysis& s);
    void ShowPlainText(const QString& text);
    void ReplaceDocument(QTextDocument* fresh);
    void ShowLog();
    void ScrollHome();
    // The selected part of the log, its rows still drawn by rows_.
    std::unique_ptr<QTextDocument> SelectedPart() const;
    void OfferViews(std::initializer_list<View> views);
    void TracePicture();

    QStackedLayout* stack_ = nullptr;
    QTextEdit* reportLog_ = nullptr;
    FrontierChartView* frontierChart_ = nullptr;
    WeightsChartView* weights_ = nullptr;
    CompositionChartView* composition_ = nullptr;
    QToolBar* bar_ = nullptr;
    QActionGroup* views_ = nullptr;
    std::array<QAction*, 4> viewActions_{};
    QAction* layersAction_ = nullptr;  // the bar's "Capes" button
    QAction* resetAction_ = nullptr;
    QAction* axisAction_ = nullptr;
    QAction* separator_ = nullptr;
    View view_ = kViewReport;
    bool frontierType_ = false;

    // What the chart views of a single-portfolio answer draw; the frontier is
    // traced from the solved problem the first time a view needs it.
    std::unique_ptr<PortfolioProblem> untraced_;
    std::vector<FundFigure> funds_;
    std::optional<Portfolio> portfolio_;
    // The frontier the composition draws, until it is first shown.
    std::vector<Portfolio> compositionFrontier_;
    ReportRows* rows_ = nullptr;
};

}  // namespace merivo
