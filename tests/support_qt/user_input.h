#pragma once
// What a user does to lists, grids and fields, as window tests (and the
// desktop benchmarks) do it: mouse clicks on check boxes, keys into cells and
// fields. Every key goes to the widget it is meant for (the list, the field,
// the cell's editor), never to whatever happens to have the focus.
#include <QModelIndex>
#include <QString>

class QAbstractItemView;
class QLineEdit;
class QTableView;
class QTreeView;
class QWidget;

namespace merivo::qtest {

QModelIndex At(QAbstractItemView* v, int row, int column = 0);
// The text a cell shows.
QString Text(QAbstractItemView* v, int row, int column = 0);
bool Ticked(QTreeView* list, int row);

// The mouse on an item's check box.
void ClickTick(QTreeView* list, int row);
// Space on the item, from the keyboard.
void SpaceTick(QTreeView* list, int row);
// The first key opens the cell's editor, the rest goes to it, then `end`
// (Enter commits, Escape cancels); the commit has happened on return.
void TypeInCell(QTableView* grid, int row, int column, const QString& text, int end = 0x01000004 /* Key_Return */);
// F2, everything selected and deleted, Enter.
bool ClearCell(QTableView* grid, int row, int column);
// The field gets the focus as by Tab and its whole text is replaced.
void TypeInField(QLineEdit* field, const QString& text);
// The widget that has the keyboard focus once it lies in window (the window
// active, its focus known): where a user's next key goes. nullptr when that
// does not happen before the deadline.
QWidget* FocusIn(QWidget* window, int deadlineMs = 5000);

}  // namespace merivo::qtest
