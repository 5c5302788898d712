// Pages 1, 3 and 4 in the states the plain page shots do not show: a bound
// being typed on page 3, a fund whose minimum crosses its maximum (and the
// result page after Executar on it), and page 4 disabled with no fund ticked.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>
#include <QUndoStack>
#include <QTableView>
#include <QTreeView>

#include "document/document_window.h"
#include "model/definition.h"
#include "shell/main_window.h"
#include "shell/screenshots/shots.h"

namespace merivo::shots {
namespace {

void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The sample in front on page 3; its bounds grid, or nullptr.
QTableView* SampleBoundsGrid(Context& ctx, QMdiSubWindow*& sub) {
    if (!ctx.sample) return nullptr;
    sub = ctx.main->SubWindowOf(ctx.sample);
    ctx.main->MdiArea()->setActiveSubWindow(sub);
    ctx.sample->ShowPage(3);
    return ctx.sample->findChild<QTableView*>(QStringLiteral("DataGrid1"));
}

}  // namespace

MERIVO_SHOT(25, "document_page3_editing") {
    QMdiSubWindow* sub = nullptr;
    QTableView* grid = SampleBoundsGrid(ctx, sub);
    if (!grid) return false;
    const QModelIndex cell = grid->model()->index(1, 0);
    grid->setFocus();
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
    if (editor) editor->setText(QStringLiteral("12,5"));
    const bool ok = editor && ctx.Grab(sub);
    if (editor) Key(editor, Qt::Key_Escape);  // the edit is cancelled: the document stays as it was
    ctx.sample->ShowPage(1);
    return ok;
}

// The second fund narrowed to 50 % .. 10 %: page 3 marks the row as typed;
// Executar then says why on page 5 (its message box answered). Undone and
// solved again afterwards.
MERIVO_SHOT(25, "document_page3_crossed") {
    QMdiSubWindow* sub = nullptr;
    QTableView* grid = SampleBoundsGrid(ctx, sub);
    if (!grid) return false;
    const int edits = ctx.sample->UndoStack()->index();
    grid->model()->setData(grid->model()->index(1, 2), QStringLiteral("10"), Qt::EditRole);
    grid->model()->setData(grid->model()->index(1, 0), QStringLiteral("50"), Qt::EditRole);
    grid->setCurrentIndex(grid->model()->index(1, 0));
    ctx.Settle();
    bool ok = ctx.Grab(sub);
    QTimer::singleShot(0, ctx.main, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    ctx.sample->SolveProblem();
    ctx.sample->WaitForSolve();
    ctx.sample->ShowPage(5);
    ctx.Settle();
    ok = ctx.Grab(sub, QStringLiteral("document_page5_crossed_reason")) && ok;
    ctx.sample->UndoStack()->setIndex(edits);
    ctx.sample->UndoStack()->setClean();
    ctx.sample->SolveProblem();
    ctx.sample->WaitForSolve();
    ctx.sample->ShowPage(1);
    return ok;
}

MERIVO_SHOT(26, "document_page4_no_fund") {
    DocumentWindow* doc = ctx.main->NewDocument();
    if (!doc) return false;
    QMdiSubWindow* sub = ctx.main->SubWindowOf(doc);
    auto* list = doc->findChild<QTreeView*>(QStringLiteral("ListView1"));
    bool ok = list != nullptr;
    if (ok) {
        list->setFocus();
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            list->setCurrentIndex(list->model()->index(r, 0));
            Key(list, Qt::Key_Space);
        }
        ok = doc->CurrData().selected_fund_count() == 0;
        doc->ShowPage(4);
        ok = ctx.Grab(sub) && ok;
    }
    // The new document goes without the question of its close.
    delete sub;
    return ok;
}

}  // namespace merivo::shots
