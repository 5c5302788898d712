#pragma once
// The row sources of page 4: "regs", one coefficient per selected fund (coef,
// fons; at least 35 rows, the rest blank), and the one-row tables "minvalue",
// "maxvalue" (percent) and "nomvalue" of the restriction held.
#include <cstdint>
#include <optional>

#include <QAbstractTableModel>

#include "core/records.h"
#include "document/fund_grid.h"

namespace merivo {

// A table of one row and one field, for a bound text box.
class SingleValueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // number: the check of a number field; none for a text field.
    SingleValueModel(std::optional<FundEntry> number, QObject* parent);

    double Number() const { return number_; }
    const QString& Text() const { return text_; }
    void SetNumber(double v);
    void SetText(const QString& s);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // A number field takes only what its check takes (the field checked it already).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void Changed();

    std::optional<FundEntry> number_entry_;
    double number_ = 0;
    QString text_;
};

class RestrictionsModel : public QObject {
    Q_OBJECT
public:
    enum Column { kCoef = 0, kFons = 1 };
    explicit RestrictionsModel(QObject* parent = nullptr);

    // The table of a data member: "regs", "minvalue", "maxvalue" or
    // "nomvalue"; any other name answers "regs".
    QAbstractItemModel* DataMember(const QString& name);
    FundGridModel* regs() { return &regs_; }
    SingleValueModel* minvalue() { return &min_; }
    SingleValueModel* maxvalue() { return &max_; }
    SingleValueModel* nomvalue() { return &nom_; }

    // Loads restriction index of def (none when index is outside 1 ... restriction_count).
    void FillRegs(const Definition& def, int index);
    // Writes the four tables back into the restriction last loaded; nothing
    // when no row is in use (no fund selected). Each coefficient goes to the
    // fund its row was filled from; funds without a row keep theirs.
    void StoreRegs(Definition& def) const;
    // The restriction StoreRegs would write, or nothing when it writes none.
    std::optional<LinearRestriction> Stored(const Definition& def) const;
    int Held() const { return held_; }

private:
    FundGridModel regs_;
    SingleValueModel min_, max_, nom_;
    int held_ = 0;
};

}  // namespace merivo
