/*
 * Fills grid rows with R1 bounds as percentages and stores them back as fractions.
 */
#include "document/classComR1.h"

#include "model/classMyData1.h"

namespace merivo {

classComR1::classComR1(QObject* parent) : FundGridModel(3, kFons, parent) {}

void classComR1::FillRegs(const classMyData1& def) {
    const auto& bounds = def.R1_list();
    FillFrom(def, [&bounds](int i, double* v) {
        // Funds count from 1: fund 3 reads bounds[2], and one past the list gets a default
        // Interval.
        const Interval b = static_cast<size_t>(i) <= bounds.size() ? bounds[static_cast<size_t>(i - 1)] : Interval{};
        v[0] = b.min * 100;
        v[1] = b.max * 100;
    });
}

void classComR1::StoreRegs(classMyData1& def) const {
    ForEachFundRow(def, [&def](const Row& r) {
        // A 25 in the grid is stored as 0.25.
        if (static_cast<size_t>(r.fund) <= def.R1_list().size()) def.set_R1(r.fund, {r.v[0] / 100, r.v[1] / 100});
    });
}

}  // namespace merivo
