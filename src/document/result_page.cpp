#include "document/result_page.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QChart>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QStackedLayout>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include "analysis/analysis.h"
#include "core/strings.h"
#include "optimiser/problem_types.h"
#include "reporting/report.h"
#include "reporting/rtf_reader.h"
#include "document/report_view.h"
#include "lists/rtf_document.h"
#include "document/frontier_chart.h"
#include "document/weights_chart.h"
#include "lists/rtf_writer.h"
#include "widgets/chart_view.h"
#include "widgets/twips.h"
#include "widgets/view_settings.h"

namespace merivo {

namespace {
QString Qs(const std::string& s) { return QString::fromStdString(s); }

struct ViewText {
    const char* text;
    const char* name;
    const char* tip;
};
constexpr ViewText kViewTexts[] = {
    {"Informe", "viewReport", "L'informe de la solució"},
    {"Frontera", "viewFrontier", "La frontera eficient amb els fons i la cartera"},
    {"Pesos", "viewWeights", "Els pesos de la solució i els límits de cada fons"},
    {"Composició", "viewComposition", "La composició de la cartera al llarg de la frontera"},
};
// Above the solver's own lines, after the reason a definition admits no portfolio.
constexpr const char* kSolveDetail = "Detall del càlcul:";
// The settings keys of the view a frontier and a single portfolio open at.
constexpr const char* kFrontierViewKey = "ChartFrontierView";
constexpr const char* kPortfolioViewKey = "ChartPortfolioView";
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
        auto* page = qobject_cast<ResultPage*>(log->parentWidget());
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

// The log's own copy (Ctrl+C in it, its context menu) gives what Edit >
// Copy gives: the report's rows written out, not their object characters.
class ReportLog : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override {
        if (auto* page = qobject_cast<ResultPage*>(parentWidget())) return page->ReportMimeData();
        return QTextEdit::createMimeDataFromSelection();
    }
};

QAccessibleInterface* LogAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("QTextEdit"))
        if (auto* log = dynamic_cast<ReportLog*>(object)) return new LogAccessible(log);
    return nullptr;
}
}  // namespace

ResultPage::ResultPage(Definition& def, QWidget* parent) : DocumentPage(def, parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    bar_ = new QToolBar(this);
    outer->addWidget(bar_);
    stack_ = new QStackedLayout;
    stack_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(stack_, 1);

    reportLog_ = new ReportLog(this);
    reportLog_->setObjectName(QStringLiteral("LogTxt"));
    reportLog_->setReadOnly(true);
    reportLog_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reportLog_->setAccessibleName(Qs(LoadResString(sid::kTabResult)).remove(u'&'));
    stack_->addWidget(reportLog_);
    rows_ = new ReportRows(this);
    static const bool accessible = [] {
        QAccessible::installFactory(LogAccessibleFactory);
        return true;
    }();
    (void)accessible;

    frontierChart_ = new FrontierChartView(this);
    frontierChart_->setObjectName(QStringLiteral("MSChart1"));
    frontierChart_->setAccessibleName(Qs(LoadResString(sid::kFrontierCaption)));
    stack_->addWidget(frontierChart_);

    weights_ = new WeightsChartView(this);
    weights_->setObjectName(QStringLiteral("WeightsChart"));
    weights_->setAccessibleName(QStringLiteral("Pesos de la solució"));
    stack_->addWidget(weights_);
    composition_ = new CompositionChartView(this);
    composition_->setObjectName(QStringLiteral("CompositionChart"));
    composition_->setAccessibleName(QStringLiteral("Composició al llarg de la frontera"));
    composition_->AxisX()->setTitleText(Qs(LoadResString(sid::kRiskPercent)));
    stack_->addWidget(composition_);
    InitChart();
    InitViewBar();
    ShowLog();
}

ResultPage::~ResultPage() = default;

XYChartView* ResultPage::frontierChart() const { return frontierChart_; }

void ResultPage::InitViewBar() {
    bar_->setObjectName(QStringLiteral("ResultViews"));
    bar_->setAccessibleName(QStringLiteral("Vistes del resultat"));
    bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar_->setMovable(false);
    bar_->setFloatable(false);
    views_ = new QActionGroup(this);
    views_->setExclusive(true);
    for (int v = 0; v < 4; ++v) {
        auto* a = new QAction(QString::fromUtf8(kViewTexts[v].text), this);
        a->setObjectName(QString::fromLatin1(kViewTexts[v].name));
        a->setToolTip(QString::fromUtf8(kViewTexts[v].tip));
        a->setCheckable(true);
        views_->addAction(a);
        bar_->addAction(a);
        connect(a, &QAction::triggered, this, [this, v] { SetView(static_cast<View>(v)); });
        viewActions_[static_cast<size_t>(v)] = a;
    }
    separator_ = bar_->addSeparator();
    // The frontier's layers under one button: the bar fits the page.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chartLayersMenu"));
    menu->setAccessibleName(QStringLiteral("Capes del gràfic"));
    for (int l = 0; l < FrontierChartView::kLayerCount; ++l)
        menu->addAction(frontierChart_->LayerAction(static_cast<FrontierChartView::Layer>(l)));
    auto* layers = new QToolButton(this);
    layers->setObjectName(QStringLiteral("chartLayers"));
    layers->setText(QStringLiteral("Capes"));
    layers->setAccessibleName(QStringLiteral("Capes del gràfic"));
    layers->setToolTip(QStringLiteral("Capes del gràfic (també al menú contextual del gràfic)"));
    layers->setMenu(menu);
    layers->setPopupMode(QToolButton::InstantPopup);
    layersAction_ = bar_->addWidget(layers);
    resetAction_ = frontierChart_->ResetAction();
    bar_->addAction(resetAction_);
    axisAction_ = composition_->AxisAction();
    bar_->addAction(axisAction_);
    // The bar's buttons are reached with Tab too, and read by their text.
    for (QAction* a : bar_->actions())
        if (QWidget* w = bar_->widgetForAction(a)) {
            w->setFocusPolicy(Qt::TabFocus);
            if (w->accessibleName().isEmpty()) w->setAccessibleName(a->text());
        }
    bar_->hide();
}

// The views the last solve offers; the others are neither shown nor reachable.
void ResultPage::OfferViews(std::initializer_list<View> views) {
    for (QAction* a : viewActions_) a->setVisible(false);
    for (View v : views) viewActions_[v]->setVisible(true);
    bar_->show();
}

void ResultPage::SetView(View v) {
    if (bar_->isHidden()) return;  // nothing solved: the log alone
    if (!viewActions_[v]->isVisible()) return;
    view_ = v;
    viewActions_[v]->setChecked(true);
    if (v == kViewFrontier || v == kViewComposition) TracePicture();
    if (v == kViewComposition && !compositionFrontier_.empty()) {
        // Built when first looked at: a frontier solve shows the frontier.
        composition_->SetFrontier(compositionFrontier_, funds_);
        compositionFrontier_.clear();
    }
    switch (v) {
        case kViewReport: stack_->setCurrentWidget(reportLog_); break;
        case kViewFrontier: stack_->setCurrentWidget(frontierChart_); break;
        case kViewWeights: stack_->setCurrentWidget(weights_); break;
        case kViewComposition: stack_->setCurrentWidget(composition_); break;
    }
    layersAction_->setVisible(v == kViewFrontier);
    resetAction_->setVisible(v == kViewFrontier);
    axisAction_->setVisible(v == kViewComposition);
    separator_->setVisible(v == kViewFrontier || v == kViewComposition);
    SetViewChoiceNumber(frontierType_ ? kFrontierViewKey : kPortfolioViewKey, v);
}

// The frontier of a single-portfolio answer, traced once, when a view first
// needs it: the report alone costs no trace.
void ResultPage::TracePicture() {
    if (!untraced_) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PathFigure path;
    const std::vector<Portfolio> traced = TraceFrontier(*untraced_, PicturePoints(*untraced_), &path);
    frontierChart_->SetPicture(traced, funds_, portfolio_, CapitalLine(*untraced_, traced), path);
    compositionFrontier_ = traced;
    untraced_.reset();
    QApplication::restoreOverrideCursor();
}

CopyChartView* ResultPage::ShownChart() const {
    QWidget* w = stack_->currentWidget();
    return w == reportLog_ ? nullptr : static_cast<CopyChartView*>(w);
}

void ResultPage::InitChart() {
    // A fresh chart holds 101 points at the origin, as its first data table.
    frontierChart_->SetPoints(QList<QPointF>(101, QPointF(0, 0)));
    frontierChart_->SetAxisTitles(Qs(LoadResString(sid::kRiskPercent)), Qs(LoadResString(sid::kReturnPercent)));
    frontierChart_->chart()->setMargins(QMargins(4, 4, 4, 4));
}

void ResultPage::ShowLog() { stack_->setCurrentWidget(reportLog_); }

void ResultPage::ShowResults(const Analysis& s) {
    untraced_.reset();
    funds_.clear();
    portfolio_.reset();
    compositionFrontier_.clear();
    composition_->SetFrontier({}, {});
    if (s.problem.solution.error_count != 0) {
        ShowErrorLog(s);
        bar_->hide();
        view_ = kViewReport;
        ShowLog();
    } else if (GivesFrontier(s.problem.parameters.problem_type)) {
        frontierType_ = true;
        DrawFrontier(s);
        OfferViews({kViewFrontier, kViewComposition});
        SetView(static_cast<View>(ViewChoiceNumber(kFrontierViewKey, kViewFrontier, kViewFrontier, kViewComposition) ==
                                          kViewComposition
                                      ? kViewComposition
                                      : kViewFrontier));
    } else {
        frontierType_ = false;
        ShowReport(s);
        funds_ = FundFigures(s);
        portfolio_ =
            Portfolio{s.problem.solution.annual_return, s.problem.solution.annual_risk, s.problem.solution.weights};
        untraced_ = std::make_unique<PortfolioProblem>(s.problem);  // the path's events name the funds
        weights_->SetFunds(funds_);
        OfferViews({kViewReport, kViewFrontier, kViewWeights, kViewComposition});
        SetView(static_cast<View>(ViewChoiceNumber(kPortfolioViewKey, kViewReport, kViewReport, kViewComposition)));
    }
}

void ResultPage::ShowErrorLog(const Analysis& s) {
    QString t;
    // A definition that admits no portfolio: first why, as the restriction
    // check told it; what the solves then failed at is only the detail.
    if (!s.problem.infeasibility.empty()) {
        t = QStringLiteral("\r\n") + Qs(s.problem.infeasibility).replace(u'\n', QStringLiteral("\r\n"));
        if (s.problem.solution.error_count > 0) t += QStringLiteral("\r\n\r\n") + QString::fromUtf8(kSolveDetail);
    }
    for (size_t i = 0; i < ErrorLines(s.problem); ++i) t += QStringLiteral("\r\n") + Qs(s.problem.get_error(i));
    ShowPlainText(t);
}

// Plain text in a document of its own: written into the view's document it
// would take the look of the report shown before (its title's big blue bold).
void ResultPage::ShowPlainText(const QString& text) {
    reportLog_->setProperty("rtfText", QVariant());
    reportLog_->setLineWrapMode(QTextEdit::WidgetWidth);
    auto* fresh = new QTextDocument(reportLog_);
    fresh->setDefaultFont(reportLog_->font());
    fresh->setPlainText(text);
    ReplaceDocument(fresh);
    reportLog_->setCurrentCharFormat(QTextCharFormat());
}

void ResultPage::ReplaceDocument(QTextDocument* fresh) {
    // The view deletes the document it made itself; one of ours goes here.
    QTextDocument* old = reportLog_->document();
    if (old->parent() != reportLog_) old = nullptr;
    reportLog_->setDocument(fresh);
    delete old;
}

void ResultPage::DrawFrontier(const Analysis& s) {
    const int n = std::min<int>(s.problem.parameters.point_count,
                                static_cast<int>(s.problem.solution.frontier_points.size()) - 1);
    const std::vector<Portfolio> points(s.problem.solution.frontier_points.begin(),
                                        s.problem.solution.frontier_points.begin() + std::max(n + 1, 0));
    funds_ = FundFigures(s);
    frontierChart_->SetPicture(points, funds_, std::nullopt, CapitalLine(s.problem, points), PathCurve(s.problem));
    compositionFrontier_ = points;
}

void ResultPage::ShowReport(const Analysis& s) {
    ReportOutput out = merivo::ShowReport(s);
    if (!out.rtf) {
        ShowPlainText(Qs(out.text));
        return;
    }
    const rtf::Document doc = rtf::Parse(out.text);

    const double dpi = LogicalDpiX(this);
    // The report keeps the layout of its page: lines as wide as the printed
    // text, so the template's tab columns line up.
    reportLog_->setLineWrapMode(QTextEdit::FixedPixelWidth);
    reportLog_->setLineWrapColumnOrWidth(TextWidthPixels(doc, dpi));
    // Filled apart and then shown: filled in place, every insertion would lay
    // out again; shown, the view lays out what it shows and the rest in steps.
    auto* fresh = new QTextDocument(reportLog_);
    rows_->Fill(fresh, doc, dpi);
    ReplaceDocument(fresh);

    reportLog_->setProperty("rtfText", QString::fromStdString(out.text));
    reportLog_->moveCursor(QTextCursor::Start);
    ScrollHome();
}

// The report opens at its top left corner (the first line is centred, and
// the cursor placed on it would scroll the page sideways).
void ResultPage::ScrollHome() {
    reportLog_->horizontalScrollBar()->setValue(0);
    reportLog_->verticalScrollBar()->setValue(0);
}

void ResultPage::Entered() {
    if (!reportLog_->textCursor().hasSelection()) ScrollHome();
}

void ResultPage::FocusShown() { stack_->currentWidget()->setFocus(Qt::OtherFocusReason); }

QList<QPointF> ResultPage::ChartPoints() const { return frontierChart_->Points(); }

QString ResultPage::ReportText() const { return rows_->PlainText(*reportLog_->document()); }

QMimeData* ResultPage::ReportMimeData() const {
    if (reportLog_->textCursor().hasSelection())
        return RichTextMimeData(*rows_->TextCopy(*SelectedPart()), LogicalDpiX(reportLog_));
    QMimeData* data = RichTextMimeData(*rows_->TextCopy(*reportLog_->document()), LogicalDpiX(reportLog_));
    // The report as written keeps its tables for a word processor.
    const QVariant rtf = reportLog_->property("rtfText");
    if (rtf.isValid())
        for (const char* f : {"text/rtf", "text/richtext", "application/rtf"})
            if (data->hasFormat(QString::fromLatin1(f))) data->setData(QString::fromLatin1(f), rtf.toString().toUtf8());
    return data;
}

std::unique_ptr<QTextDocument> ResultPage::SelectedPart() const {
    auto part = std::make_unique<QTextDocument>();
    part->setDefaultFont(reportLog_->document()->defaultFont());
    part->setDefaultTextOption(reportLog_->document()->defaultTextOption());
    rows_->Register(part.get());
    QTextCursor(part.get()).insertFragment(reportLog_->textCursor().selection());
    return part;
}

bool ResultPage::ShowsChart() const { return ShownChart() != nullptr; }

void ResultPage::Print(QPrinter* printer, bool selectionOnly) {
    if (ShowsChart()) {
        // The chart as it stands, as large as the page allows with its own
        // proportions.
        QPainter painter;
        if (!painter.begin(printer)) return;
        const QRectF page =
            printer->pageRect(QPrinter::DevicePixel).translated(-printer->pageRect(QPrinter::DevicePixel).topLeft());
        CopyChartView* chart = ShownChart();
        QSizeF size = chart->size();
        if (size.isEmpty()) size = QSizeF(4, 3);
        size.scale(page.size(), Qt::KeepAspectRatio);
        chart->render(&painter, QRectF(page.topLeft(), size), chart->rect());
        painter.end();
        return;
    }
    if (selectionOnly && reportLog_->textCursor().hasSelection()) {
        SelectedPart()->print(printer);
        return;
    }
    reportLog_->document()->print(printer);
}

}  // namespace merivo
