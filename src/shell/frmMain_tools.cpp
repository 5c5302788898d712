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
#include "document/frmDocument.h"
#include "document/page_result.h"
#include "reporting/rtf_reader.h"
#include "lists/frmSuavitzat.h"
#include "lists/result_lists.h"
#include "lists/rtf_document.h"
#include "lists/rtf_writer.h"
#include "widgets/chart_view.h"
#include "widgets/twips.h"
#include "shell/frmAbout.h"
#include "shell/frmMain.h"
#include "shell/help_commands.h"

namespace merivo {

namespace {

// The report's selection, or the whole report, as rich text and as plain text.
void ReportToClipboard(frmDocument* doc) {
    QApplication::clipboard()->setMimeData(doc->ResultPage()->ReportMimeData());
}

void ShowList(frmDocument* doc, int code) {
    if (!doc || doc->Solving()) return;  // the analysis is being rebuilt
    ResultLists& lists = ResultLists::Of(doc->Solution());
    lists.ShowTable(code);
    lists.Splash();
}

}  // namespace

void frmMain::mnuEditUndo_Click() {
    if (frmDocument* doc = ActiveDocument()) doc->Undo();
}

void frmMain::mnuEditRedo_Click() {
    if (frmDocument* doc = ActiveDocument()) doc->Redo();
}

void frmMain::mnuEditCopy_Click() {
    frmDocument* doc = ActiveDocument();
    if (!doc) return;
    // The chart shown instead of the report copies itself, and only itself.
    if (CopyChartView* chart = doc->ShownChart()) {
        chart->CopyToClipboard();
        return;
    }
    ReportToClipboard(doc);
}

void frmMain::mnuTools_Click() {
    if (frmDocument* doc = ActiveDocument()) {
        ResultLists::UpdateMenu(doc->Solution());
    } else {
        // No document: the items read as before any solve, not as the last
        // document left them (a check on a list that closed with it).
        Analysis none;
        ResultLists::UpdateMenu(none);
    }
    if (frmDocument* doc = ActiveDocument(); doc && doc->Solving())
        for (const char* name : {"mnuToolsCorba", "mnuToolsPessos", "mnuToolsE", "mnuToolsCV", "mnuToolsLogReturns",
                                 "mnuToolsPreus", "mnuToolsW", "mnuToolsItpl"})
            if (QAction* a = Action(name)) a->setEnabled(false);
}

void frmMain::mnuToolsSuavitzat_Click() {
    frmSuavitzat dlg(this);
    dlg.exec();
}

void frmMain::mnuToolsCorba_Click() { ShowList(ActiveDocument(), kFrontier); }
void frmMain::mnuToolsPessos_Click() { ShowList(ActiveDocument(), kSmoothingWeights); }
void frmMain::mnuToolsE_Click() { ShowList(ActiveDocument(), kReturns); }
void frmMain::mnuToolsCV_Click() { ShowList(ActiveDocument(), kCovCorr); }
void frmMain::mnuToolsLogReturns_Click() { ShowList(ActiveDocument(), kLogReturns); }
void frmMain::mnuToolsPreus_Click() { ShowList(ActiveDocument(), kPrices); }
void frmMain::mnuToolsW_Click() { ShowList(ActiveDocument(), kSolution); }
void frmMain::mnuToolsItpl_Click() { ShowList(ActiveDocument(), kInterpolations); }

void frmMain::mnuFileSend_Click() { SendSupportMail(); }
void frmMain::mnuHelpContents_Click() { ShowHelp(this, false); }
void frmMain::mnuHelpSearchForHelpOn_Click() { ShowHelp(this, true); }

void frmMain::HelpKey() {
    // The help page's section on the page in front: the parameters answer
    // what each problem type does, the result page how to read it.
    QString section;
    if (frmDocument* d = ActiveDocument()) {
        switch (d->CurrPage()) {
            case 2: section = QStringLiteral("problemes"); break;
            case 5: section = QStringLiteral("informe"); break;
            default: section = QStringLiteral("document"); break;
        }
    }
    ShowHelpAt(this, section);
}

void frmMain::mnuHelpAbout_Click() {
    frmAbout about(this);
    about.exec();
}

}  // namespace merivo
