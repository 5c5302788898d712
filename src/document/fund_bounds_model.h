#pragma once
// The row source of DataGrid1: one row per selected fund with its bounds in
// percent (min, fons, max), at least 35 rows, the rest blank.
#include <utility>
#include <vector>

#include "core/records.h"
#include "document/fund_grid.h"

namespace merivo {

class FundBoundsModel : public FundGridModel {
    Q_OBJECT
public:
    enum Column { kMin = 0, kFons = 1, kMax = 2 };
    explicit FundBoundsModel(QObject* parent = nullptr);

    // Rewrites the rows from def: its selected funds in list order.
    void FillRegs(const Definition& def);
    // Writes each row's bounds back into def's fund_bounds, for the fund the row was
    // filled from; blank rows and funds without a row change nothing.
    void StoreRegs(Definition& def) const;
    // What StoreRegs would change: (fund, its new bounds) for each row whose
    // numbers are no longer those the row was filled with, in row order.
    std::vector<std::pair<int, Interval>> Changes(const Definition& def) const;
    std::vector<std::pair<int, Interval>> Changes(const Definition& def, int row) const;

    // A row whose minimum is above its maximum keeps both, and its bound
    // cells say so: their colours, and the reason as tooltip and description.
    QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace merivo
