#pragma once
// Page 3: the individual restrictions, one grid row per selected fund with its
// minimum and maximum weight in percent (DataGrid1 over the row source boundsModel_).
// The grid reaches CurrData when the page is left (Store).
#include <utility>
#include <vector>

#include "core/records.h"
#include "document/pages.h"

namespace merivo {

class CaptionedGrid;
class FundGrid;
class FundBoundsModel;

class BoundsPage : public DocumentPage {
    Q_OBJECT
public:
    BoundsPage(Definition& def, QWidget* parent);
    void Fill() override;  // one row per selected fund, with its bounds
    void Store() override;  // the grid leaves edit mode, then StoreRegs
    void Entered() override;

private:
    void RecordBounds(const std::vector<std::pair<int, Interval>>& changes);

    FundBoundsModel* boundsModel_;
    FundGrid* boundsGrid_;
};

}  // namespace merivo
