// A solve running: the status line with its stage, the Cancel button beside
// it, and the solving document's pages greyed.
#include <QTimer>

#include "document/document_window.h"
#include "widgets/solve_queue.h"
#include "shell/main_window.h"
#include "shell/screenshots/shots.h"

namespace merivo::shots {

MERIVO_SHOT(45, "main_solving") {
    if (!ctx.sample) return false;
    bool ok = false, ran = false;
    // Taken at the solve's first pause, then the solve is stopped: the sample
    // keeps the results it had.
    QTimer::singleShot(0, ctx.main, [&] {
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
