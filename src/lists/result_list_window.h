#pragma once
// The result list window of a document: one of the eight result tables of its
// analysis object at a time, in a table view over a model of the engine's
// table (so 250 funds x 3,000 days open at once), with a toolbar to select
// every row, copy the selection as tab-separated text and switch tables.
#include <array>
#include <cstdint>

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>

#include "reporting/tables.h"

class QAction;
class QToolBar;

namespace merivo {

class Analysis;

// Serves a ResultTable: column 0 the row's label, column c its cell c. In
// the readable view the numbers stand right-aligned with their column's fixed
// decimals, and the full text is the tooltip.
class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetTable(ResultTable t);
    const ResultTable& table() const { return table_; }
    void SetReadable(bool on);
    bool readable() const { return readable_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    QString FullText(int row, int column) const;

    ResultTable table_;
    bool readable_ = false;
};

// The list: Esc closes its window, C with Ctrl or Alt copies the selection.
class ListSeriesView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
signals:
    void copyRequested();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class ResultListWindow : public QWidget {
    Q_OBJECT
public:
    explicit ResultListWindow(QWidget* parent = nullptr);

    int nc = 0;  // columns of the table shown, label included
    Analysis* owner = nullptr;  // the analysis object that owns the window

    // Shows a table: the title, nc, headings and rows; the selection is cleared.
    void Fill(ResultTable t);
    const ResultTable& table() const { return model_->table(); }

    void SelectAll();
    // Header line and the selected rows in list order, onto the clipboard as
    // plain text; with no row selected, the header line alone.
    void Copy();
    // The Copy text of the current selection.
    std::string CopyTextOfSelection() const;

    // The export button: asks for a file name (XLSX or CSV) and writes the
    // table shown; a failure is reported and leaves any previous file as it
    // was.
    void Export();
    // Writes the table shown to path: CSV for a name ending in .csv, else
    // XLSX. Empty when written, else the message.
    std::string ExportTo(const QString& path) const;

    // The readable view of the numbers (the "Llegible" button), remembered
    // in the settings.
    void SetReadable(bool on);
    bool readable() const { return model_->readable(); }

    // The table button of a list kind (1 ... 8) and its mixed look (the
    // button of the table shown).
    QAction* TableButton(int code) const;
    void SetMixed(int code, bool mixed);
    bool IsMixed(int code) const;

    QToolBar* toolbar() const { return toolbar_; }
    ListSeriesView* list() const { return list_; }

signals:
    // A table button was pressed: the owner fills that table.
    void tableRequested(int code);

private:
    void FitColumns();
    QString AskExportName();

    QToolBar* toolbar_;
    ListSeriesView* list_;
    ResultTableModel* model_;
    QAction* readable_ = nullptr;
    std::array<QAction*, 8> tableButtons_{};  // in the order of the list kinds (kListItems)
    QString exportFolder_;
};

}  // namespace merivo
