/*
 * Drives item views and line edits with simulated mouse and key events, and reads back what their
 * models hold. The cell helpers make the cell current, let a key open its editor and send the
 * remaining keys to that editor. Edits and ticks therefore pass through the view and its delegate
 * rather than being set on the model. Waiting for focus relies on WaitFor, which runs events
 * meanwhile.
 */
#include "support_qt/user_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include "support_qt/modal.h"

namespace merivo::qtest {

QModelIndex At(QAbstractItemView* v, int row, int column) { return v->model()->index(row, column); }
QString Text(QAbstractItemView* v, int row, int column) { return At(v, row, column).data().toString(); }
bool Ticked(QTreeView* list, int row) { return At(list, row).data(Qt::CheckStateRole).toInt() == Qt::Checked; }

void ClickTick(QTreeView* list, int row) {
    // The item must be scrolled into view first: visualRect gives its place in the viewport, and
    // the click needs a point that is really there.
    list->scrollTo(At(list, row));
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.rect = list->visualRect(At(list, row));
    // The style lays out a check box only for an item said to have one; the text and rectangle
    // complete what it needs to place the box.
    opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opt.text = Text(list, row);
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

void SpaceTick(QTreeView* list, int row) {
    list->setFocus();
    list->setCurrentIndex(At(list, row));
    QTest::keyClick(list, Qt::Key_Space);
}

void TypeInCell(QTableView* grid, int row, int column, const QString& text, int end) {
    grid->setFocus();
    grid->setCurrentIndex(At(grid, row, column));
    grid->scrollTo(At(grid, row, column));
    // The editor the first key opens takes the rest, whether or not the
    // window has made it the focus yet.
    auto editor = [&]() -> QWidget* {
        QWidget* e = grid->indexWidget(At(grid, row, column));
        return e ? e : grid;
    };
    if (!text.isEmpty()) {
        // For "12.5" the grid gets "1", which opens the editor, and the editor gets "2.5". If no
        // editor opens, as in a read-only cell, the rest is not typed and the end key goes to the
        // grid.
        QTest::keyClicks(grid, text.left(1));
        if (editor() != grid) QTest::keyClicks(editor(), text.mid(1));
    }
    QTest::keyClick(editor(), static_cast<Qt::Key>(end));
    QCoreApplication::processEvents();  // the editor commits once its key is handled
}

bool ClearCell(QTableView* grid, int row, int column) {
    grid->setFocus();
    grid->setCurrentIndex(At(grid, row, column));
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(At(grid, row, column)));
    // False when F2 opened no line edit for the cell, so nothing is deleted.
    if (!editor) return false;
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    return true;
}

void TypeInField(QLineEdit* field, const QString& text) {
    // As a person types: into the window in front, with the focus in the
    // field (a leave check runs only when the focus really leaves it).
    if (field->isVisible() && !field->window()->isActiveWindow()) field->window()->activateWindow();
    field->setFocus(Qt::TabFocusReason);
    // A hidden field cannot take the focus, so it is not waited for. A missing focus only warns;
    // the keys are sent to the field all the same.
    if (field->isVisible() && !WaitFor([field] { return field->hasFocus(); }))
        qWarning("%s never got the focus", qPrintable(field->objectName()));
    field->selectAll();
    QTest::keyClicks(field, text);
}

QWidget* FocusIn(QWidget* window, int deadlineMs) {
    // A dialog opened over window is a window of its own, so focus inside it does not count.
    auto inWindow = [window] {
        QWidget* f = QApplication::focusWidget();
        return f && f->window() == window;
    };
    return WaitFor(inWindow, deadlineMs) ? QApplication::focusWidget() : nullptr;
}

}  // namespace merivo::qtest
