// A solve running: the status line with its stage, the Cancel button beside
// it, and the solving document's pages greyed.
#include <QObject>

#include "document/document_window.h"
#include "widgets/solve_queue.h"
#include "shell/main_window.h"
#include "shell/screenshots/shots.h"

namespace merivo::shots {

MERIVO_SHOT(45, "main_solving") {
    if (!ctx.sample) return false;
    bool ok = false, ran = false;
    // Taken when the window shows the solve's first progress, then the solve
    // is stopped: the sample keeps the results it had.
    QMetaObject::Connection first;
    first = QObject::connect(SolveQueue::instance(), &SolveQueue::progress, ctx.main, [&] {
        QObject::disconnect(first);
        ran = true;
        ok = ctx.Grab(ctx.main);
        SolveQueue::instance()->Cancel(ctx.sample);
    });
    ctx.sample->ShowPage(2);
    ctx.sample->SolveProblem();
    ctx.sample->WaitForSolve();
    return ran && ok;
}

}  // namespace merivo::shots
