// The main window as a first start opens it, and a document window resized
// and maximised with its pages grown.
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include "document/document_window.h"
#include "model/definition.h"
#include "widgets/app_refs.h"
#include "widgets/qsettings_store.h"
#include "shell/main_window.h"
#include "shell/screenshots/shots.h"

namespace merivo::shots {

MERIVO_SHOT(25, "main_first_start") {
    // A settings file of its own, with nothing stored yet.
    QTemporaryDir config;
    QtSettingsStore store(config.filePath(QStringLiteral("Tarquel.ini")));
    bool ok = false;
    {
        MainWindow first;
        first.Load(&store);
        first.show();
        ctx.Settle(300);
        ok = ctx.Grab(&first);
    }
    SetMainWindow(ctx.main);  // the first start's window took the global reference
    return ok;
}

MERIVO_SHOT(35, "document_resized") {
    if (!ctx.sample) return false;
    QMdiSubWindow* sub = ctx.main->SubWindowOf(ctx.sample);
    if (!sub) return false;
    ctx.main->MdiArea()->setActiveSubWindow(sub);
    sub->move(0, 0);
    sub->resize(ctx.main->MdiArea()->viewport()->size() - QSize(40, 30));
    ctx.sample->SolveProblem();
    ctx.sample->WaitForSolve();
    bool ok = ctx.Grab(ctx.main);
    ok = ctx.WithFrontier(40, [&] {
        sub->showMaximized();
        return ctx.Grab(ctx.main, QStringLiteral("document_maximised_frontier"));
    }) && ok;
    sub->showNormal();
    sub->resize(DocumentWindow::OpeningSize(sub));
    return ok;
}

MERIVO_SHOT(36, "document_page2_no_fixed_value") {
    // Minimum risk takes no fixed value: the field is disabled.
    if (!ctx.sample) return false;
    QMdiSubWindow* sub = ctx.main->SubWindowOf(ctx.sample);
    if (!sub) return false;
    ctx.main->MdiArea()->setActiveSubWindow(sub);
    Definition& d = ctx.sample->CurrData();
    const ProblemType oldType = d.parameters.problem_type;
    d.parameters.problem_type = kProblemMinRisk;
    ctx.sample->Reload();
    ctx.sample->ShowPage(2);
    const bool ok = ctx.Grab(sub);
    d.parameters.problem_type = oldType;
    ctx.sample->Reload();
    ctx.sample->SolveProblem();
    ctx.sample->WaitForSolve();
    return ok;
}

}  // namespace merivo::shots
