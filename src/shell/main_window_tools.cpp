// The main window's Edit commands (the report and the chart to the
// clipboard), the Tools menu's result lists and smoothing investigation, and
// the Help menu. Each acts on the active document window; with none open the
// document commands do nothing.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include "analysis/analysis.h"
#include "core/host.h"
#include "document/document_window.h"
#include "document/result_page.h"
#include "reporting/rtf_reader.h"
#include "lists/smoothing_window.h"
#include "lists/result_lists.h"
#include "lists/rtf_document.h"
#include "lists/rtf_writer.h"
#include "widgets/chart_view.h"
#include "widgets/twips.h"
#include "shell/about_dialog.h"
#include "shell/main_window.h"
#include "shell/help_commands.h"

namespace merivo {

namespace {

// The report's selection, or the whole report, as rich text and as plain text.
void ReportToClipboard(DocumentWindow* doc) {
    QApplication::clipboard()->setMimeData(doc->resultPage()->ReportMimeData());
}

void ShowList(DocumentWindow* doc, int code) {
    if (!doc || doc->Solving()) return;  // the analysis is being rebuilt
    ResultLists& lists = ResultLists::Of(doc->Solution());
    lists.ShowTable(code);
    lists.Splash();
}

}  // namespace

void MainWindow::undoEdit() {
    if (DocumentWindow* doc = ActiveDocument()) doc->Undo();
}

void MainWindow::redoEdit() {
    if (DocumentWindow* doc = ActiveDocument()) doc->Redo();
}

void MainWindow::copySelection() {
    DocumentWindow* doc = ActiveDocument();
    if (!doc) return;
    // The chart shown instead of the report copies itself, and only itself.
    if (CopyChartView* chart = doc->ShownChart()) {
        chart->CopyToClipboard();
        return;
    }
    ReportToClipboard(doc);
}

void MainWindow::updateToolsMenu() {
    if (DocumentWindow* doc = ActiveDocument()) {
        ResultLists::UpdateMenu(doc->Solution());
    } else {
        // No document: the items read as before any solve, not as the last
        // document left them (a check on a list that closed with it).
        Analysis none;
        ResultLists::UpdateMenu(none);
    }
    if (DocumentWindow* doc = ActiveDocument(); doc && doc->Solving())
        for (QAction* a : commands_.lists) a->setEnabled(false);
}

void MainWindow::showSmoothingWindow() {
    SmoothingWindow dlg(this);
    dlg.exec();
}

void MainWindow::showFrontierList() { ShowList(ActiveDocument(), kFrontier); }
void MainWindow::showSmoothingWeightsList() { ShowList(ActiveDocument(), kSmoothingWeights); }
void MainWindow::showReturnsList() { ShowList(ActiveDocument(), kReturns); }
void MainWindow::showCovarianceList() { ShowList(ActiveDocument(), kCovCorr); }
void MainWindow::showLogReturnsList() { ShowList(ActiveDocument(), kLogReturns); }
void MainWindow::showPricesList() { ShowList(ActiveDocument(), kPrices); }
void MainWindow::showSolutionList() { ShowList(ActiveDocument(), kSolution); }
void MainWindow::showInterpolationsList() { ShowList(ActiveDocument(), kInterpolations); }

void MainWindow::sendSupportMail() { SendSupportMail(); }
void MainWindow::showHelpContents() { ShowHelp(this, false); }
void MainWindow::searchHelp() { ShowHelp(this, true); }

void MainWindow::HelpKey() {
    // The help page's section on the page in front: the parameters answer
    // what each problem type does, the result page how to read it.
    QString section;
    if (DocumentWindow* d = ActiveDocument()) {
        switch (d->CurrPage()) {
            case 2: section = QStringLiteral("problemes"); break;
            case 5: section = QStringLiteral("informe"); break;
            default: section = QStringLiteral("document"); break;
        }
    }
    ShowHelpAt(this, section);
}

void MainWindow::showAbout() {
    AboutDialog about(this);
    about.exec();
}

}  // namespace merivo
