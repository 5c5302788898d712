#include "document/page_result.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QChart>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QStackedLayout>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include "analysis/classMyData2.h"
#include "core/strings.h"
#include "reporting/report.h"
#include "reporting/rtf_reader.h"
#include "document/report_view.h"
#include "reporting/ui/rtf_document.h"
#include "reporting/ui/rtf_writer.h"
#include "shell/base/chart_view.h"
#include "shell/base/twips.h"

namespace merivo {

namespace {
QString Qs(const std::string& s) { return QString::fromStdString(s); }

// What a screen reader reads of the log: its text with the report's rows
// written out (the view holds each row as one object character). Read-only
// text: no caret or selection is offered.
class LogAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogAccessible(QTextEdit* log) : QAccessibleWidget(log, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.readOnly = true;
        st.multiLine = true;
        st.selectableText = true;
        return st;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? Full() : QAccessibleWidget::text(t);
    }

    QString text(int start, int end) const override { return Full().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Full().size()); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = *end = 0;
        return {};
    }

private:
    QString Full() const {
        auto* log = static_cast<QTextEdit*>(widget());
        auto* page = qobject_cast<PageResult*>(log->parentWidget());
        const QTextDocument* doc = log->document();
        if (doc != doc_ || doc->revision() != revision_) {
            text_ = page ? page->ReportText() : log->toPlainText();
            doc_ = doc;
            revision_ = doc->revision();
        }
        return text_;
    }
    mutable const QTextDocument* doc_ = nullptr;
    mutable int revision_ = -1;
    mutable QString text_;
};

QAccessibleInterface* LogAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("QTextEdit") && object->objectName() == QLatin1String("LogTxt"))
        if (auto* log = qobject_cast<QTextEdit*>(object); log && qobject_cast<PageResult*>(log->parentWidget()))
            return new LogAccessible(log);
    return nullptr;
}
}  // namespace

PageResult::PageResult(classMyData1& def, QWidget* parent) : DocumentPage(def, parent) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    LogTxt_ = new QTextEdit(this);
    LogTxt_->setObjectName(QStringLiteral("LogTxt"));
    LogTxt_->setReadOnly(true);
    LogTxt_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LogTxt_->setAccessibleName(Qs(LoadResString(1114)).remove(u'&'));
    stack_->addWidget(LogTxt_);
    rows_ = new ReportRows(this);
    static const bool accessible = [] {
        QAccessible::installFactory(LogAccessibleFactory);
        return true;
    }();
    (void)accessible;

    MSChart1_ = new XYChartView(this);
    MSChart1_->setObjectName(QStringLiteral("MSChart1"));
    MSChart1_->setAccessibleName(Qs(LoadResString(1157)));
    stack_->addWidget(MSChart1_);
    InitChart();
    ShowLog();
}

void PageResult::InitChart() {
    // A fresh chart holds 101 points at the origin, as its first data table.
    MSChart1_->SetPoints(QList<QPointF>(101, QPointF(0, 0)));
    MSChart1_->SetAxisTitles(Qs(LoadResString(1081)), Qs(LoadResString(1082)));
    MSChart1_->chart()->setMargins(QMargins(4, 4, 4, 4));
}

void PageResult::ShowLog() { stack_->setCurrentWidget(LogTxt_); }

void PageResult::ShowResults(const classMyData2& s) {
    if (s.nerrors != 0) {
        ShowErrorLog(s);
        ShowLog();
    } else if (s.tproblem == kProblemFrontier) {
        DrawFrontier(s);
        stack_->setCurrentWidget(MSChart1_);
    } else {
        ShowReport(s);
        ShowLog();
    }
}

void PageResult::ShowErrorLog(const classMyData2& s) {
    QString t;
    for (int i = 1; i <= s.nerrors; ++i) t += QStringLiteral("\r\n") + Qs(s.get_errors(i));
    ShowPlainText(t);
}

// Plain text in a document of its own: written into the view's document it
// would take the look of the report shown before (its title's big blue bold).
void PageResult::ShowPlainText(const QString& text) {
    LogTxt_->setProperty("rtfText", QVariant());
    LogTxt_->setLineWrapMode(QTextEdit::WidgetWidth);
    auto* fresh = new QTextDocument(LogTxt_);
    fresh->setDefaultFont(LogTxt_->font());
    fresh->setPlainText(text);
    ReplaceDocument(fresh);
    LogTxt_->setCurrentCharFormat(QTextCharFormat());
}

void PageResult::ReplaceDocument(QTextDocument* fresh) {
    // The view deletes the document it made itself; one of ours goes here.
    QTextDocument* old = LogTxt_->document();
    if (old->parent() != LogTxt_) old = nullptr;
    LogTxt_->setDocument(fresh);
    delete old;
}

void PageResult::DrawFrontier(const classMyData2& s) {
    QList<QPointF> pts;
    const int n = std::min<int>(s.npunts, static_cast<int>(s.punts.size()) - 1);
    pts.reserve(std::max(n + 1, 0));
    for (int i = 0; i <= n; ++i) pts.append(QPointF(s.punts[static_cast<size_t>(i)].risc, s.punts[static_cast<size_t>(i)].rend));
    MSChart1_->SetPoints(pts);
}

void PageResult::ShowReport(const classMyData2& s) {
    ReportOutput out = merivo::ShowReport(s);
    if (!out.rtf) {
        ShowPlainText(Qs(out.text));
        return;
    }
    const rtf::Document doc = rtf::Parse(out.text);

    const double dpi = LogicalDpiX(this);
    // The report keeps the layout of its page: lines as wide as the printed
    // text, so the template's tab columns line up.
    LogTxt_->setLineWrapMode(QTextEdit::FixedPixelWidth);
    LogTxt_->setLineWrapColumnOrWidth(TextWidthPixels(doc, dpi));
    // Filled apart and then shown: filled in place, every insertion would lay
    // out again; shown, the view lays out what it shows and the rest in steps.
    auto* fresh = new QTextDocument(LogTxt_);
    rows_->Fill(fresh, doc, dpi);
    ReplaceDocument(fresh);

    LogTxt_->setProperty("rtfText", QString::fromStdString(out.text));
    LogTxt_->moveCursor(QTextCursor::Start);
    ScrollHome();
}

// The report opens at its top left corner (the first line is centred, and
// the cursor placed on it would scroll the page sideways).
void PageResult::ScrollHome() {
    LogTxt_->horizontalScrollBar()->setValue(0);
    LogTxt_->verticalScrollBar()->setValue(0);
}

void PageResult::Entered() {
    if (!LogTxt_->textCursor().hasSelection()) ScrollHome();
}

QList<QPointF> PageResult::ChartPoints() const { return MSChart1_->Points(); }

QString PageResult::ReportText() const { return rows_->PlainText(*LogTxt_->document()); }

QMimeData* PageResult::ReportMimeData() const {
    QMimeData* data = RichTextMimeData(*rows_->TextCopy(*LogTxt_->document()), LogicalDpiX(LogTxt_));
    // The report as written keeps its tables for a word processor.
    const QVariant rtf = LogTxt_->property("rtfText");
    if (rtf.isValid())
        for (const char* f : {"text/rtf", "text/richtext", "application/rtf"})
            if (data->hasFormat(QString::fromLatin1(f))) data->setData(QString::fromLatin1(f), rtf.toString().toUtf8());
    return data;
}

void PageResult::PasteRtf(const std::string& rtf) {
    // Read as the report is read, so the pasted text keeps its looks and its
    // tables stay rows of this page.
    QTextDocument pasted;
    rows_->Fill(&pasted, rtf::Parse(rtf), LogicalDpiX(LogTxt_), true);
    QTextCursor cursor = LogTxt_->textCursor();
    cursor.insertFragment(QTextDocumentFragment(&pasted));
    LogTxt_->setTextCursor(cursor);
}

bool PageResult::ShowsChart() const { return stack_->currentWidget() == MSChart1_; }

void PageResult::Print(QPrinter* printer, bool selectionOnly) {
    if (ShowsChart()) {
        // The chart as it stands, as large as the page allows with its own
        // proportions.
        QPainter painter;
        if (!painter.begin(printer)) return;
        const QRectF page = printer->pageRect(QPrinter::DevicePixel).translated(
            -printer->pageRect(QPrinter::DevicePixel).topLeft());
        QSizeF size = MSChart1_->size();
        if (size.isEmpty()) size = QSizeF(4, 3);
        size.scale(page.size(), Qt::KeepAspectRatio);
        MSChart1_->render(&painter, QRectF(page.topLeft(), size), MSChart1_->rect());
        painter.end();
        return;
    }
    if (selectionOnly && LogTxt_->textCursor().hasSelection()) {
        QTextDocument part;
        part.setDefaultTextOption(LogTxt_->document()->defaultTextOption());
        rows_->Register(&part);
        QTextCursor(&part).insertFragment(LogTxt_->textCursor().selection());
        part.print(printer);
        return;
    }
    LogTxt_->document()->print(printer);
}

}  // namespace merivo
