#pragma once
// The row source of DataGrid1: one row per selected fund with its bounds in
// percent (min, fons, max), at least 35 rows, the rest blank.
#include "document/fund_grid.h"

namespace merivo {

class classComR1 : public FundGridModel {
    Q_OBJECT
public:
    enum Column { kMin = 0, kFons = 1, kMax = 2 };
    explicit classComR1(QObject* parent = nullptr);

    // Rewrites the rows from def: its selected funds in list order.
    void FillRegs(const classMyData1& def);
    // Writes each row's bounds back into def's R1, for the fund the row was
    // filled from; blank rows and funds without a row change nothing.
    void StoreRegs(classMyData1& def) const;
};

}  // namespace merivo
