/*
 * Shows the selected funds' bounds in percent and works out which of them were edited. The
 * definition holds fractions, so values are multiplied by 100 into the rows and divided by 100 on
 * the way back. No edited flag is kept: rows are compared with the definition passed in, and
 * StoreRegs writes just the differences.
 */
#include "document/fund_bounds_model.h"

#include <optional>

#include <QBrush>
#include <QColor>

#include "model/definition.h"
#include "model/parameter_checks.h"

namespace merivo {

FundBoundsModel::FundBoundsModel(QObject* parent)
    : FundGridModel({FundEntry::FundMin, FundEntry::FundMax}, kFons, parent) {}

void FundBoundsModel::FillRegs(const Definition& def) {
    const auto& bounds = def.fund_bounds_list();
    FillFrom(def, [&bounds](int i, double* v) {
        // Fund numbers count from 1, the list from 0; a fund past its end shows a default
        // Interval.
        const Interval b = static_cast<size_t>(i) <= bounds.size() ? bounds[static_cast<size_t>(i - 1)] : Interval{};
        v[0] = b.min * 100;
        v[1] = b.max * 100;
    });
}

namespace {

// A bound the row still shows as filled keeps its exact value (percent and
// back is not always the same number).
std::optional<Interval> Changed(const Definition& def, const FundGridModel::Row& r) {
    if (static_cast<size_t>(r.fund) > def.fund_bounds_list().size()) return std::nullopt;
    const Interval was = def.fund_bounds_list()[static_cast<size_t>(r.fund - 1)];
    Interval now = was;
    // Each side is tested alone against the product FillRegs stored: 25 typed over 30 gives a
    // maximum of 0.25 and leaves the minimum untouched.
    if (r.v[0] != was.min * 100) now.min = r.v[0] / 100;
    if (r.v[1] != was.max * 100) now.max = r.v[1] / 100;
    if (now == was) return std::nullopt;
    return now;
}

}  // namespace

std::vector<std::pair<int, Interval>> FundBoundsModel::Changes(const Definition& def) const {
    std::vector<std::pair<int, Interval>> out;
    ForEachFundRow(def, [&](const Row& r) {
        if (auto now = Changed(def, r)) out.emplace_back(r.fund, *now);
    });
    return out;
}

std::vector<std::pair<int, Interval>> FundBoundsModel::Changes(const Definition& def, int row) const {
    std::vector<std::pair<int, Interval>> out;
    if (row < 0 || row >= rowCount()) return out;
    ForEachFundRow(def, [&](const Row& r) {
        // Compared by address, since the visited row is an element of the model's own list.
        if (&r == &RowAt(row))
            if (auto now = Changed(def, r)) out.emplace_back(r.fund, *now);
    });
    return out;
}

QVariant FundBoundsModel::data(const QModelIndex& index, int role) const {
    const bool told = role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::ToolTipRole ||
                      role == Qt::AccessibleDescriptionRole;
    if (!told || !index.isValid() || !IsNumberColumn(index.column()) || RowAt(index.row()).fund == 0)
        return FundGridModel::data(index, role);
    const Row& r = RowAt(index.row());
    // Worked out from the row's current numbers, so the colours follow an edit before anything is
    // stored in the definition.
    const auto why = CrossedFundBounds(r.name.toStdString(), Interval{r.v[0] / 100, r.v[1] / 100});
    if (!why) return FundGridModel::data(index, role);
    // Colours, not an icon: the narrow bound columns keep their whole number.
    if (role == Qt::BackgroundRole) return QBrush(QColor(255, 214, 214));
    if (role == Qt::ForegroundRole) return QBrush(QColor(150, 0, 0));
    return QString::fromStdString(*why);
}

void FundBoundsModel::StoreRegs(Definition& def) const {
    // Changes has finished comparing before the first write alters def.
    for (const auto& [fund, bounds] : Changes(def)) def.set_fund_bounds(fund, bounds);
}

}  // namespace merivo
