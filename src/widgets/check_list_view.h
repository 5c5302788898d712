#pragma once
// A one-level list of items with check boxes (a QTreeView in report view).
// To screen readers and voice control the toolkit's item cells offer one
// action, "Toggle", and it selects the cell: the tick could not be set
// without the keyboard or the mouse. This view's cells toggle their tick.
#include <QTreeView>

namespace merivo {

class CheckListView : public QTreeView {
    Q_OBJECT
public:
    explicit CheckListView(QWidget* parent = nullptr);
};

}  // namespace merivo
