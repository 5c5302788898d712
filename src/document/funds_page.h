#pragma once
// Page 1: the managers of the bound database (managerCombo_), the funds of the chosen
// manager with a check box each (fundList_), and the database the document is
// bound to (databaseLabel_). Changes reach CurrData at once.
#include <vector>

#include <QAbstractListModel>

#include "core/records.h"
#include "document/pages.h"

class QComboBox;
class QLabel;
class QTreeView;

namespace merivo {

// The fund list's items: one per fund, in list order, ticked when selected.
class FundListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void SetFunds(const std::vector<ListEntry>& funds);
    // The tick of every item, in list order.
    std::vector<bool> Ticks() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) override;

signals:
    void ticksChanged();

private:
    std::vector<ListEntry> funds_;
    QString caption_;
};

class FundsPage : public DocumentPage {
    Q_OBJECT
public:
    FundsPage(Definition& def, QWidget* parent);
    void Fill() override;  // the manager list, its funds and the database line
    void Entered() override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void FillManagerList();
    void FillFundList();
    void ShowDatabaseInfo();
    void ManagerChosen(int entry);
    void TicksChanged();

    QComboBox* managerCombo_;
    QTreeView* fundList_;
    QLabel* databaseLabel_;
    FundListModel* funds_;
};

}  // namespace merivo
