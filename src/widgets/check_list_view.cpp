/*
 * Presents a tree view to assistive technology as a table whose ticks can be toggled. A factory,
 * installed with the first view, gives each view an accessible object that makes heading and item
 * cells on demand and keeps their registry ids by child index. The cells hold no copied data: they
 * read the model, selection and geometry when asked, and change ticks or selection through the
 * view's own model and selection model. Only top-level rows are addressed. Child indexes depend on
 * the column count and row positions, so a kept cell is tested before it is handed out again.
 */
#include "widgets/check_list_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QKeySequence>
#include <QPersistentModelIndex>
#include <QPointer>

namespace merivo {

namespace {

// The children are numbered as the view numbers them in its focus and
// selection events: the column headings first, then each row's cells.
int ChildIndex(const QAbstractItemModel* m, int row, int column) { return (row + 1) * m->columnCount() + column; }

// Only the origin moves, the size stays: a rectangle at (10, 20) in a widget whose corner is at
// (300, 200) on the screen starts at (310, 220).
QRect GlobalRect(QWidget* w, const QRect& local) { return local.translated(w->mapToGlobal(QPoint(0, 0))); }

// What a heading and an item cell share: a part of the view, with no
// object and no children of its own.
class ViewPart : public QAccessibleInterface {
public:
    // The view is not owned. A client can still hold a part when the view is gone; the guarded
    // pointer is then null, and the methods below test it through isValid() or directly.
    explicit ViewPart(QTreeView* view) : view_(view) {}

    QObject* object() const override { return nullptr; }
    // With no object of its own, a part can name its window only through the view's top-level
    // widget.
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    QPointer<QTreeView> view_;
};

// Tied to a logical section number, not to a model index, so it names whatever heading has that
// number now and turns invalid when the column count drops to that number or below.
class HeadingCell : public ViewPart {
public:
    HeadingCell(QTreeView* view, int section) : ViewPart(view), section_(section) {}

    bool isValid() const override { return view_ && view_->model() && section_ < view_->model()->columnCount(); }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        return view_->model()->headerData(section_, Qt::Horizontal).toString();
    }
    QRect rect() const override {
        if (!isValid()) return {};
        QHeaderView* h = view_->header();
        // The section position is relative to the header's viewport and already takes in
        // horizontal scrolling, so that viewport, not the tree's, is the origin to translate from.
        return GlobalRect(h->viewport(),
                          QRect(h->sectionViewportPosition(section_), 0, h->sectionSize(section_), h->height()));
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State st;
        // A hidden header keeps its heading children, so that the numbering of the item cells does
        // not shift; they are only reported as invisible.
        st.invisible = !view_ || view_->isHeaderHidden();
        return st;
    }
    int section() const { return section_; }

private:
    int section_;
};

// Bound to a persistent index, so the cell follows its item when rows are inserted or moved and
// turns invalid when the item is removed. Its row, and with it its child index, can therefore
// change during its life.
class ItemCell : public ViewPart, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    ItemCell(QTreeView* view, const QModelIndex& index) : ViewPart(view), index_(index) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The result travels as void*, so the cast to the exact base has to happen here: with
        // several bases, each interface lies at its own address within the object.
        if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    bool isValid() const override { return view_ && index_.isValid(); }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        switch (t) {
            case QAccessible::Name: {
                // A model can give a spoken text that differs from the one drawn. Only an invalid
                // variant falls back to the display text; an empty spoken string is used as it is.
                const QVariant spoken = index_.data(Qt::AccessibleTextRole);
                return spoken.isValid() ? spoken.toString() : index_.data(Qt::DisplayRole).toString();
            }
            case QAccessible::Description: return index_.data(Qt::AccessibleDescriptionRole).toString();
            default: return {};
        }
    }
    QRect rect() const override {
        return isValid() ? GlobalRect(view_->viewport(), view_->visualRect(index_)) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override {
        QAccessible::State st;
        // An item that is gone reports no state bits; the code below needs both the view and the
        // index.
        if (!isValid()) return st;
        const Qt::ItemFlags f = index_.flags();
        st.disabled = !(f & Qt::ItemIsEnabled);
        st.focusable = view_->focusPolicy() != Qt::NoFocus;
        st.focused = view_->hasFocus() && view_->currentIndex() == index_;
        st.selectable = (f & Qt::ItemIsSelectable) && view_->selectionMode() != QAbstractItemView::NoSelection;
        st.selected = isSelected();
        st.editable = (f & Qt::ItemIsEditable) != 0;
        if (Checkable()) {
            st.checkable = true;
            // The tick has three values: a partial one sets checkStateMixed and leaves checked
            // false.
            const auto tick = static_cast<Qt::CheckState>(index_.data(Qt::CheckStateRole).toInt());
            st.checked = tick == Qt::Checked;
            st.checkStateMixed = tick == Qt::PartiallyChecked;
        }
        // An item scrolled out of sight, or one without a visual rectangle, does not meet the
        // viewport and counts as offscreen.
        st.offscreen = !view_->viewport()->rect().intersects(view_->visualRect(index_));
        return st;
    }

    // The table cell.
    bool isSelected() const override {
        return isValid() && view_->selectionModel() && view_->selectionModel()->isSelected(index_);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        // The headings take the first child indexes, so the column number is also the heading's
        // child index. An invalid item has column -1, for which child() gives nullptr and the list
        // stays empty.
        QAccessibleInterface* list = table();
        QAccessibleInterface* heading = list ? list->child(columnIndex()) : nullptr;
        return heading ? QList<QAccessibleInterface*>{heading} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return index_.column(); }
    int rowIndex() const override { return index_.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // The actions: a ticked item toggles its tick, as Space does; any other
    // item its selection, as the toolkit's cells do.
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& action) override {
        // Names other than the one offered by actionNames() are ignored, as is a call on an item
        // that has since gone.
        if (action != toggleAction() || !isValid()) return;
        if (Checkable()) {
            // setData() does not look at the item's flags by itself, so a disabled item is turned
            // away here.
            if (!(index_.flags() & Qt::ItemIsEnabled)) return;
            // Just the full tick counts as ticked: a partial one goes to checked first, and the
            // next toggle clears it.
            const bool ticked = static_cast<Qt::CheckState>(index_.data(Qt::CheckStateRole).toInt()) == Qt::Checked;
            view_->model()->setData(index_, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return;
        }
        QItemSelectionModel* selection = view_->selectionModel();
        if (!selection || view_->selectionMode() == QAbstractItemView::NoSelection) return;
        if (isSelected()) {
            selection->select(index_, QItemSelectionModel::Deselect);
        } else {
            const bool single = view_->selectionMode() == QAbstractItemView::SingleSelection;
            // The selection model does not know the view's selection mode. In single selection the
            // old item has to be cleared along with the new selection, or two would be selected.
            selection->select(index_, single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
        }
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == toggleAction() && Checkable()) return {QKeySequence(Qt::Key_Space).toString()};
        return {};
    }

private:
    // An invalid index has no flags, so this is false for an item that is gone.
    bool Checkable() const { return (index_.flags() & Qt::ItemIsUserCheckable) != 0; }

    QPersistentModelIndex index_;
};

// Owns the cells through the accessibility registry: cells_ maps a child index to a registry id,
// and each cell is deleted by that id, not through its pointer.
class CheckListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit CheckListAccessible(QTreeView* view) : QAccessibleWidget(view, QAccessible::Tree) {}
    // The registry would otherwise keep the cells after their list is gone.
    ~CheckListAccessible() override { DropCells(); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // One extra row stands for the headings: 3 rows of 2 columns give (3 + 1) * 2 = 8 children, 0
    // and 1 being the headings.
    int childCount() const override {
        const QAbstractItemModel* m = Model();
        return m ? (m->rowCount() + 1) * m->columnCount() : 0;
    }
    QAccessibleInterface* child(int i) const override {
        // This also covers a missing model and one without columns, since both give a count of 0;
        // the division by columns below relies on it.
        if (i < 0 || i >= childCount()) return nullptr;
        // A cell made before rows moved (with nobody listening for the
        // view's changes) is made again.
        if (auto known = cells_.find(i); known != cells_.end()) {
            QAccessibleInterface* made = QAccessible::accessibleInterface(*known);
            // The position is compared too, since a valid cell may have moved. With 2 columns, the
            // first cell of row 0 is kept under 2; after a row is inserted above it, its index is
            // 4, so child 2 is made anew.
            if (made && made->isValid() && indexOfChild(made) == i) return made;
            QAccessible::deleteAccessibleInterface(*known);
            cells_.erase(known);
        }
        const QAbstractItemModel* m = Model();
        const int columns = m->columnCount();
        // The reverse of ChildIndex: with 2 columns, child 5 is row 5 / 2 - 1 = 1 and column 5 % 2
        // = 1, and (1 + 1) * 2 + 1 leads back to 5.
        QAccessibleInterface* made = i < columns ? static_cast<QAccessibleInterface*>(new HeadingCell(View(), i))
                                                 : new ItemCell(View(), m->index(i / columns - 1, i % columns));
        // Registering hands the cell to the registry, so callers get a pointer they must not
        // delete.
        cells_.insert(i, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        const QAbstractItemModel* m = Model();
        if (!m || !c) return -1;
        if (auto* heading = dynamic_cast<const HeadingCell*>(c)) return heading->section();
        // An item that is gone has row and column -1, which gives (-1 + 1) * columns - 1 = -1, the
        // answer for no child.
        if (auto* cell = dynamic_cast<const ItemCell*>(c)) return ChildIndex(m, cell->rowIndex(), cell->columnIndex());
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QTreeView* v = View();
        const QAbstractItemModel* m = Model();
        if (!m) return nullptr;
        const QPoint global(x, y);
        QHeaderView* h = v->header();
        // The header lies outside the tree's viewport, so it is tried first, and each part maps
        // the screen point into its own coordinates.
        if (!v->isHeaderHidden() && h->rect().contains(h->mapFromGlobal(global))) {
            const int section = h->logicalIndexAt(h->viewport()->mapFromGlobal(global));
            // Right of the last section the logical index is -1, which is no child.
            return section >= 0 ? child(section) : nullptr;
        }
        const QModelIndex at = v->indexAt(v->viewport()->mapFromGlobal(global));
        return at.isValid() ? child(ChildIndex(m, at.row(), at.column())) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = View()->currentIndex();
        // Keyboard focus stays on the view itself; the current index tells which cell has it.
        return current.isValid() && Model() ? child(ChildIndex(Model(), current.row(), current.column())) : nullptr;
    }

    // The table.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        const QAbstractItemModel* m = Model();
        // Both bounds matter, because a wrong pair can still give a valid child index: with 2
        // columns, row 0 and column 2 give 4, the first cell of row 1, and row -1 gives a heading.
        if (!m || row < 0 || row >= m->rowCount() || column < 0 || column >= m->columnCount()) return nullptr;
        return child(ChildIndex(m, row, column));
    }
    int selectedCellCount() const override { return static_cast<int>(Selected().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& i : Selected())
            if (QAccessibleInterface* c = cellAt(i.row(), i.column())) cells << c;
        return cells;
    }
    QString columnDescription(int column) const override {
        return Model() ? Model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override {
        return Model() ? Model()->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return Model() ? Model()->columnCount() : 0; }
    int rowCount() const override { return Model() ? Model()->rowCount() : 0; }
    QList<int> selectedColumns() const override {
        QList<int> out;
        // The selection model lists a column here only when all its rows are selected, so single
        // selected cells show up in selectedCells() but not here. selectedRows() works likewise.
        if (QItemSelectionModel* s = View()->selectionModel())
            for (const QModelIndex& i : s->selectedColumns()) out << i.column();
        return out;
    }
    QList<int> selectedRows() const override {
        QList<int> out;
        if (QItemSelectionModel* s = View()->selectionModel())
            for (const QModelIndex& i : s->selectedRows()) out << i.row();
        return out;
    }
    bool isColumnSelected(int column) const override {
        QItemSelectionModel* s = View()->selectionModel();
        return s && s->isColumnSelected(column);
    }
    bool isRowSelected(int row) const override {
        QItemSelectionModel* s = View()->selectionModel();
        return s && s->isRowSelected(row);
    }
    // Column 0 only anchors the index; the Rows flag widens the change to the whole row. The
    // column calls anchor in row 0 and so fail on a list without rows.
    bool selectRow(int row) override { return Select(row, 0, QItemSelectionModel::Rows, true); }
    bool selectColumn(int column) override { return Select(0, column, QItemSelectionModel::Columns, true); }
    bool unselectRow(int row) override { return Select(row, 0, QItemSelectionModel::Rows, false); }
    bool unselectColumn(int column) override { return Select(0, column, QItemSelectionModel::Columns, false); }
    // Rows or columns came or went: the cells are made again as they are
    // asked for. A changed tick or text keeps them (a screen reader holds on
    // to the cell it reads).
    void modelChange(QAccessibleTableModelChangeEvent* e) override {
        if (e->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) DropCells();
    }

private:
    // The cast holds because the constructor accepts nothing but a QTreeView.
    QTreeView* View() const { return static_cast<QTreeView*>(widget()); }
    QAbstractItemModel* Model() const { return View()->model(); }
    QModelIndexList Selected() const {
        QItemSelectionModel* s = View()->selectionModel();
        return s ? s->selectedIndexes() : QModelIndexList();
    }
    // True means that the change was passed to the selection model; false means that there is no
    // model, no selection allowed or no such cell.
    bool Select(int row, int column, QItemSelectionModel::SelectionFlag whole, bool on) {
        QItemSelectionModel* s = View()->selectionModel();
        const QAbstractItemModel* m = Model();
        if (!s || !m || View()->selectionMode() == QAbstractItemView::NoSelection) return false;
        const QModelIndex at = m->index(row, column);
        if (!at.isValid()) return false;
        QItemSelectionModel::SelectionFlags how = on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
        if (on && View()->selectionMode() == QAbstractItemView::SingleSelection)
            how = QItemSelectionModel::ClearAndSelect;
        // The flag for whole rows or columns is joined last, so it applies to selecting,
        // deselecting and clear-and-select alike.
        s->select(at, how | whole);
        return true;
    }
    void DropCells() {
        // Deleting by id also removes the registry entry; the map is emptied afterwards, so no id
        // of a deleted cell is looked up again.
        for (QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    mutable QHash<int, QAccessible::Id> cells_;
};

QAccessibleInterface* CheckListFactory(const QString& key, QObject* object) {
    // Qt asks with the class name and then those of the base classes, so a subclass of the view
    // gets this object too. For other names nullptr leaves the choice to the remaining factories.
    if (key == QLatin1String(CheckListView::staticMetaObject.className()))
        if (auto* view = qobject_cast<CheckListView*>(object)) return new CheckListAccessible(view);
    return nullptr;
}

}  // namespace

CheckListView::CheckListView(QWidget* parent) : QTreeView(parent) {
    // The static's initializer runs once, with the first view built, so later views do not install
    // the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(CheckListFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace merivo
