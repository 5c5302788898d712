/*
 * Holds one restriction of a Definition as tables that widgets can edit: a grid of coefficients by
 * fund and three one-cell tables for the bounds and the name. FillRegs copies a restriction in and
 * remembers its number in held_; later edits stay in the tables. Stored lays the tables over the
 * definition's present copy of that restriction, and StoreRegs writes the result back. Bounds are
 * fractions in the definition and percentages in the tables.
 */
#include "document/restrictions_model.h"

#include "core/regional.h"
#include "model/definition.h"

namespace merivo {

SingleValueModel::SingleValueModel(std::optional<FundEntry> number, QObject* parent)
    : QAbstractTableModel(parent), number_entry_(number) {}

void SingleValueModel::SetNumber(double v) {
    number_ = v;
    Changed();
}

void SingleValueModel::SetText(const QString& s) {
    text_ = s;
    Changed();
}

// A QDataWidgetMapper on this model reloads its widget on dataChanged, so values set from code
// show up too.
void SingleValueModel::Changed() {
    const QModelIndex i = index(0, 0);
    emit dataChanged(i, i);
}

int SingleValueModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }
int SingleValueModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant SingleValueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    if (!number_entry_) return text_;
    return QString::fromStdString(regional().FormatGeneral(number_));
}

bool SingleValueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    const QString text = value.toString();
    if (!number_entry_) {
        if (text != text_) SetText(text);
        return true;
    }
    // The text shown keeps the exact value.
    if (text.trimmed() == data(index, Qt::EditRole).toString()) return true;
    // A refused entry returns false and leaves number_ as it was.
    auto v = CheckEntry(*number_entry_, text.toStdString()).value;
    if (!v) return false;
    SetNumber(*v);
    return true;
}

Qt::ItemFlags SingleValueModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

RestrictionsModel::RestrictionsModel(QObject* parent)
    : QObject(parent),
      regs_({FundEntry::Coefficient}, kFons, this),
      min_(FundEntry::RestrictionMin, this),
      max_(FundEntry::RestrictionMax, this),
      nom_(std::nullopt, this) {}

QAbstractItemModel* RestrictionsModel::DataMember(const QString& name) {
    if (name == QLatin1String("minvalue")) return &min_;
    if (name == QLatin1String("maxvalue")) return &max_;
    if (name == QLatin1String("nomvalue")) return &nom_;
    return &regs_;
}

void RestrictionsModel::FillRegs(const Definition& def, int index) {
    if (index < 1 || index > def.restriction_count()) {
        // With 0 held, Stored returns nothing, so the blanked tables cannot overwrite a
        // restriction.
        held_ = 0;
        regs_.Clear();
        min_.SetNumber(0);
        max_.SetNumber(0);
        nom_.SetText(QString());
        return;
    }
    held_ = index;
    const LinearRestriction& r = def.restriction_list()[static_cast<size_t>(index)];
    // Funds count from 1 and coef from 0, so fund 3 reads coef[2]; a fund beyond the end of coef
    // shows 0.
    regs_.FillFrom(def, [&r](int i, double* v) {
        v[0] = static_cast<size_t>(i) <= r.coef.size() ? r.coef[static_cast<size_t>(i - 1)] : 0.0;
    });
    min_.SetNumber(r.min * 100);
    max_.SetNumber(r.max * 100);
    nom_.SetText(QString::fromStdString(r.name));
}

std::optional<LinearRestriction> RestrictionsModel::Stored(const Definition& def) const {
    // held_ is checked again because def may have fewer restrictions now than when the tables were
    // filled.
    if (regs_.RowsInUse() == 0 || held_ < 1 || held_ > def.restriction_count()) return std::nullopt;
    LinearRestriction r = def.restriction(held_);
    regs_.ForEachFundRow(def, [&r](const FundGridModel::Row& row) {
        if (static_cast<size_t>(row.fund) <= r.coef.size()) r.coef[static_cast<size_t>(row.fund - 1)] = row.v[0];
    });
    // A bound still shown as loaded keeps its exact value (percent and back
    // is not always the same number).
    if (min_.Number() != r.min * 100) r.min = min_.Number() / 100;
    // The test repeats the multiplication of FillRegs exactly, so an untouched 0.25 shown as 25
    // compares equal and is not divided back.
    if (max_.Number() != r.max * 100) r.max = max_.Number() / 100;
    r.name = nom_.Text().toStdString();
    return r;
}

void RestrictionsModel::StoreRegs(Definition& def) const {
    if (auto r = Stored(def)) def.set_restriction(held_, *r);
}

}  // namespace merivo
