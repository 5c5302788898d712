#pragma once
// The grids of pages 3 and 4: one row per selected fund (at least 35 rows,
// the rest blank), numbers in percent or as coefficients beside the fund's
// name. The row source knows which fund each row was filled from, so values go
// back to that fund, whatever its name.
#include <cstdint>
#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include "model/parameter_checks.h"

class QLabel;

namespace merivo {

class Definition;

class FundGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kMinRows = 35;

    // entries: what each number column holds, in column order (its check);
    // nameColumn: the fund's name, between or after them.
    FundGridModel(std::vector<FundEntry> entries, int nameColumn, QObject* parent);

    struct Row {
        int fund = 0;  // 1-based index in the definition's fund list; 0 = blank
        int32_t id = 0;  // that fund's key, to know the list did not change
        QString name;
        double v[2] = {0, 0};  // the number columns, in column order
    };
    // One row per selected fund of def, in list order; values(i, v) writes
    // the numbers of fund i into v. Blank rows fill up to kMinRows.
    void FillFrom(const Definition& def, const std::function<void(int, double*)>& values);
    // Clears every row to blank.
    void Clear();
    // The rows that belong to a fund of def as it stands (a row whose fund
    // moved or vanished since it was filled belongs to none), in row order.
    void ForEachFundRow(const Definition& def, const std::function<void(const Row&)>& visit) const;

    int RowsInUse() const { return inUse_; }
    const Row& RowAt(int r) const { return rows_[static_cast<size_t>(r)]; }
    bool IsNumberColumn(int c) const { return c >= 0 && c < columns_ && c != nameColumn_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) override;

signals:
    // A number of row r was changed by an edit of its cell.
    void valueEdited(int r);

private:
    void SetRows(std::vector<Row> rows, int inUse);
    int Slot(int column) const { return column < nameColumn_ ? column : column - 1; }
    static bool SameFund(const Definition& def, const Row& r);

    std::vector<FundEntry> entries_;
    int columns_, nameColumn_;
    std::vector<Row> rows_;
    int inUse_ = 0;
    std::vector<QString> captions_;
};

// The grid's cell editor. OldCellText keeps the text of the cell being changed,
// so an emptied number is put back instead of being lost.
class BoundCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    mutable QString OldCellText;
};

// DataGrid1 and DataGrid2. Typing starts an edit, Enter commits, Esc cancels;
// blank rows and the name column take no keys; Tab leaves the grid.
class FundGrid : public QTableView {
    Q_OBJECT
public:
    // shares: each column's part of the grid's width, in eighths; the name
    // column takes its share less 200 twips, and never more than is left.
    FundGrid(FundGridModel* model, std::vector<int> eighths, QWidget* parent);
    FundGridModel* Model() const { return model_; }

    // The cell being edited is committed, as the page is left or stored.
    void LeaveEditMode();
    // The first editable cell becomes current; the focus comes too unless the
    // user is stepping through the tabs with the keyboard.
    void SelectFirstEditable();
    // The height that shows whole rows only, within at most `available`.
    int WholeRowsHeight(int available) const;

    void keyboardSearch(const QString&) override {}

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void SetWidths();
    void SetRowHeight();

    FundGridModel* model_;
    std::vector<int> eighths_;
};

// A grid with its caption above the column headings (the caption names the
// grid for screen readers too), trimmed to whole rows.
class CaptionedGrid : public QWidget {
    Q_OBJECT
public:
    CaptionedGrid(FundGrid* grid, int captionId, QWidget* parent);
    FundGrid* Grid() const { return grid_; }
    QLabel* Caption() const { return caption_; }
    // Item views take their accessible name from the property alone: the
    // caption's text, once the window texts are loaded.
    void NameGridFromCaption();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    FundGrid* grid_;
    QLabel* caption_;
};

}  // namespace merivo
