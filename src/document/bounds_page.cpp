#include "document/bounds_page.h"

#include <QVBoxLayout>

#include "document/fund_bounds_model.h"
#include "document/edit_commands.h"
#include "document/fund_grid.h"
#include "document/page_metrics.h"
#include "model/definition.h"
#include "widgets/form_texts.h"

namespace merivo {

BoundsPage::BoundsPage(Definition& def, QWidget* parent) : DocumentPage(def, parent), SrcR1(new FundBoundsModel(this)) {
    // Min and max an eighth of the width each, the name the rest.
    DataGrid1 = new FundGrid(SrcR1, {1, 6, 1}, this);
    DataGrid1->setObjectName(QStringLiteral("DataGrid1"));
    DataGrid1->setProperty("columnTags", QStringList{IdText(sid::kBoundMinHeading), IdText(sid::kBoundFundHeading),
                                                     IdText(sid::kBoundMaxHeading)});
    auto* framed = new CaptionedGrid(DataGrid1, sid::kFundBoundsFrame, this);

    auto* layout = new QVBoxLayout(this);
    const int m = TwipsToPixelsX(kPageMarginTwips, this);
    layout->setContentsMargins(m, m, m, m);
    layout->addWidget(framed);

    LoadFormTexts(this);
    framed->NameGridFromCaption();
    connect(SrcR1, &FundGridModel::valueEdited, this, [this](int row) { RecordBounds(SrcR1->Changes(CurrData, row)); });
}

void BoundsPage::Fill() { SrcR1->FillRegs(CurrData); }

void BoundsPage::Store() {
    DataGrid1->LeaveEditMode();
    RecordBounds(SrcR1->Changes(CurrData));
}

// The bounds typed reach CurrData at once, each edit undoable.
void BoundsPage::RecordBounds(const std::vector<std::pair<int, Interval>>& changes) {
    if (changes.empty()) return;
    std::vector<std::pair<int, Interval>> before;
    for (const auto& c : changes) before.emplace_back(c.first, CurrData.fund_bounds(c.first));
    Definition& d = CurrData;
    Record(new DefinitionEdit(
        QString(),
        [&d, changes] {
            for (const auto& [fund, bounds] : changes) d.set_fund_bounds(fund, bounds);
        },
        [&d, before] {
            for (const auto& [fund, bounds] : before) d.set_fund_bounds(fund, bounds);
        },
        [this] { Fill(); }));
}

void BoundsPage::Entered() { DataGrid1->SelectFirstEditable(); }

DocumentPage* CreateBoundsPage(Definition& def, QWidget* parent) { return new BoundsPage(def, parent); }

}  // namespace merivo
