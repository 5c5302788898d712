// The main window, the splash and the document window's pages.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "analysis/analysis.h"
#include "document/document_window.h"
#include "model/definition.h"
#include "shell/main_window.h"
#include "shell/splash_screen.h"
#include "shell/screenshots/shots.h"

namespace merivo::shots {
namespace {

QMdiSubWindow* Sub(Context& ctx) { return ctx.main->SubWindowOf(ctx.sample); }

// Document1 at the top left, the sample document in front of it and clear
// of the frame's edges.
void Front(Context& ctx) {
    const QList<DocumentWindow*> docs = ctx.main->Documents();
    if (!docs.isEmpty() && docs.first() != ctx.sample)
        if (QMdiSubWindow* first = ctx.main->SubWindowOf(docs.first())) first->move(8, 8);
    if (QMdiSubWindow* s = Sub(ctx)) {
        s->move(300, 150);
        ctx.main->MdiArea()->setActiveSubWindow(s);
        s->raise();
    }
}

}  // namespace

MERIVO_SHOT(10, "splash") {
    auto* splash = new SplashScreen;
    splash->show();
    const bool ok = ctx.Grab(splash);
    splash->close();
    return ok;
}

MERIVO_SHOT(20, "document_page1") {
    if (!ctx.sample) return false;
    Front(ctx);
    bool ok = true;
    for (int p = 1; p <= 4; ++p) {
        ctx.sample->ShowPage(p);
        ok = ctx.Grab(Sub(ctx), QStringLiteral("document_page%1").arg(p)) && ok;
    }
    return ok;
}

MERIVO_SHOT(30, "main_report") {
    if (!ctx.sample) return false;
    Front(ctx);
    ctx.sample->SolveProblem();
    ctx.sample->WaitForSolve();
    bool ok = ctx.Grab(Sub(ctx), QStringLiteral("document_page5"));
    return ctx.Grab(ctx.main) && ok;
}

MERIVO_SHOT(40, "main_frontier") {
    return ctx.WithFrontier(40, [&] { return ctx.Grab(ctx.main); });
}

}  // namespace merivo::shots
