/*
 * Cells are addressed by row and column through the view's model, and input goes in as simulated
 * mouse and key events, so the widgets' own editing and ticking code runs. The helpers move focus
 * and the current index first, because the keys depend on both.
 */
#include "support_qt/user_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTreeView>

namespace merivo::qtest {

QModelIndex At(QAbstractItemView* v, int row, int column) { return v->model()->index(row, column); }
QString Text(QAbstractItemView* v, int row, int column) { return At(v, row, column).data().toString(); }
bool Ticked(QTreeView* list, int row) { return At(list, row).data(Qt::CheckStateRole).toInt() == Qt::Checked; }

void ClickTick(QTreeView* list, int row) {
    // An item scrolled out of view has no usable rectangle, so it is brought into view before the
    // click is aimed.
    list->scrollTo(At(list, row));
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.rect = list->visualRect(At(list, row));
    // The style needs both features and the text to lay out the item and place its check box where
    // the view draws it.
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
    if (!text.isEmpty()) {
        QTest::keyClicks(grid, text.left(1));
        // If the first key opened no editor, the focus is still on the grid and the rest of the
        // text is not sent. The end key below goes to whichever widget has the focus.
        QWidget* editor = QApplication::focusWidget();
        if (editor != grid) QTest::keyClicks(editor, text.mid(1));
    }
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(end));
    QCoreApplication::processEvents();  // the editor commits once its key is handled
}

bool ClearCell(QTableView* grid, int row, int column) {
    grid->setFocus();
    grid->setCurrentIndex(At(grid, row, column));
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // Focus on anything but a line edit means F2 opened no text editor for this cell.
    if (!editor) return false;
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    return true;
}

void TypeInField(QLineEdit* field, const QString& text) {
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClicks(field, text);
}

}  // namespace merivo::qtest
