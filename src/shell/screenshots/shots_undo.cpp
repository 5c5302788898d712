// A changed document: its name marked in the title bar, and the Edit menu with
// Undo and Redo.
#include <QAbstractItemView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

#include "document/document_window.h"
#include "shell/main_window.h"
#include "shell/screenshots/shots.h"

namespace merivo::shots {

MERIVO_SHOT(35, "main_modified_edit_menu") {
    if (!ctx.sample) return false;
    QMdiSubWindow* sub = ctx.main->SubWindowOf(ctx.sample);
    ctx.main->MdiArea()->setActiveSubWindow(sub);
    ctx.sample->ShowPage(1);
    auto* list = ctx.sample->findChild<QAbstractItemView*>(QStringLiteral("ListView1"));
    if (!list) return false;
    // A fund unticked, then ticked again and that undone: Undo and Redo both offered.
    const QModelIndex first = list->model()->index(0, 0);
    const QVariant ticked = first.data(Qt::CheckStateRole);
    list->model()->setData(first, ticked.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    list->model()->setData(first, ticked, Qt::CheckStateRole);
    ctx.sample->Undo();
    auto* edit = ctx.main->menuBar()->findChild<QMenu*>(QStringLiteral("mnuEdit"));
    if (!edit) return false;
    edit->popup(ctx.main->menuBar()->mapToGlobal(ctx.main->menuBar()->actionGeometry(edit->menuAction()).bottomLeft()));
    ctx.Settle();
    const bool ok = ctx.Grab(ctx.main) && ctx.Grab(edit, QStringLiteral("main_edit_menu"));
    edit->hide();
    ctx.sample->Undo();
    ctx.sample->UndoStack()->clear();
    return ok;
}

}  // namespace merivo::shots
