#pragma once
// Page 5 of the document window: the rich-text log LogTxt (the error list or
// the report) and the frontier chart MSChart1, one on top of the other.
#include <string>

#include "document/pages.h"

class QMimeData;
class QPrinter;
class QStackedLayout;
class QTextDocument;
class QTextEdit;

namespace merivo {

class ReportRows;
class XYChartView;

class PageResult : public DocumentPage {
    Q_OBJECT
public:
    PageResult(classMyData1& def, QWidget* parent);

    // ShowResults for the analysis: the errors, the frontier or the report.
    void ShowResults(const classMyData2& s);
    void Entered() override;

    QTextEdit* LogTxt() const { return LogTxt_; }
    XYChartView* MSChart1() const { return MSChart1_; }
    // The points the chart shows (risk, return).
    QList<QPointF> ChartPoints() const;
    bool ShowsChart() const;
    ReportRows* Rows() const { return rows_; }
    // Prints what the page shows: the chart, or the log (only its selected
    // part when selectionOnly and there is a selection).
    void Print(QPrinter* printer, bool selectionOnly);
    // The log's text with the report's rows written out.
    QString ReportText() const;
    // The whole log for the clipboard: RTF (the report's own while it is
    // shown unchanged), HTML and plain text.
    QMimeData* ReportMimeData() const;
    // RTF pasted at the log's cursor, replacing the selection.
    void PasteRtf(const std::string& rtf);

private:
    void InitChart();
    void ShowErrorLog(const classMyData2& s);
    void DrawFrontier(const classMyData2& s);
    void ShowReport(const classMyData2& s);
    void ShowPlainText(const QString& text);
    void ReplaceDocument(QTextDocument* fresh);
    void ShowLog();
    void ScrollHome();

    QStackedLayout* stack_ = nullptr;
    QTextEdit* LogTxt_ = nullptr;
    XYChartView* MSChart1_ = nullptr;
    ReportRows* rows_ = nullptr;
};

}  // namespace merivo
