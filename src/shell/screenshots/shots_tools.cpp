// The result list window, the smoothing investigation and the about box.
#include <QMdiArea>

#include "analysis/analysis.h"
#include "document/document_window.h"
#include "lists/smoothing_window.h"
#include "lists/result_lists.h"
#include "shell/about_dialog.h"
#include "shell/main_window.h"
#include "shell/screenshots/shots.h"

namespace merivo::shots {

MERIVO_SHOT(60, "list_frontier") {
    return ctx.WithFrontier(20, [&] {
        // The lists belong to the frontier solution, so they are fetched inside the call that
        // provides it.
        ResultLists& lists = ResultLists::Of(ctx.sample->Solution());
        lists.ShowTable(kFrontier);
        lists.Splash();
        ResultListWindow* w = lists.window();
        w->resize(760, 420);
        w->list()->selectRow(0);
        bool ok = ctx.Grab(w);
        // ShowTable() changes the table in the window already open, so w serves all three pictures
        // and is closed once.
        lists.ShowTable(kCovCorr);
        ok = ctx.Grab(w, QStringLiteral("list_covcorr")) && ok;
        lists.ShowTable(kPrices);
        w->SelectAll();
        ok = ctx.Grab(w, QStringLiteral("list_prices")) && ok;
        w->close();
        return ok;
    });
}

MERIVO_SHOT(62, "dialog_suavitzat") {
    // The sample is only brought to the front if there is one; the dialog is pictured either way.
    if (ctx.sample) ctx.main->MdiArea()->setActiveSubWindow(ctx.main->SubWindowOf(ctx.sample));
    auto* dlg = new SmoothingWindow(ctx.main);
    dlg->show();
    bool ok = ctx.Grab(dlg);
    dlg->close();
    // The main window is its parent and would otherwise keep the closed dialog until its own end.
    delete dlg;
    return ok;
}

MERIVO_SHOT(64, "dialog_about") {
    auto* about = new AboutDialog(ctx.main);
    about->show();
    const bool ok = ctx.Grab(about);
    about->close();
    delete about;
    return ok;
}

}  // namespace merivo::shots
