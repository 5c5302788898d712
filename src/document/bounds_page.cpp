/*
 * Shows the selected funds' minimum and maximum weights in a framed grid and turns changes to them
 * into undoable edits of the definition. Fill loads the model from CurrData. An edited cell and
 * Store both ask the model what differs from CurrData, for one row or for the whole grid, and pass
 * the result to RecordBounds.
 */
#include "document/bounds_page.h"

#include <QVBoxLayout>

#include "document/fund_bounds_model.h"
#include "document/edit_commands.h"
#include "document/fund_grid.h"
#include "document/page_metrics.h"
#include "model/definition.h"
#include "widgets/form_texts.h"

namespace merivo {

BoundsPage::BoundsPage(Definition& def, QWidget* parent)
    : DocumentPage(def, parent), boundsModel_(new FundBoundsModel(this)) {
    // Min and max an eighth of the width each, the name the rest.
    boundsGrid_ = new FundGrid(boundsModel_, {1, 6, 1}, this);
    boundsGrid_->setObjectName(QStringLiteral("DataGrid1"));
    boundsGrid_->setProperty("columnTags", QStringList{IdText(sid::kBoundMinHeading), IdText(sid::kBoundFundHeading),
                                                       IdText(sid::kBoundMaxHeading)});
    auto* framed = new CaptionedGrid(boundsGrid_, sid::kFundBoundsFrame, this);

    auto* layout = new QVBoxLayout(this);
    const int m = TwipsToPixelsX(kPageMarginTwips, this);
    layout->setContentsMargins(m, m, m, m);
    layout->addWidget(framed);

    LoadFormTexts(this);
    framed->NameGridFromCaption();
    connect(boundsModel_, &FundGridModel::valueEdited, this,
            [this](int row) { RecordBounds(boundsModel_->Changes(CurrData, row)); });
}

void BoundsPage::Fill() { boundsModel_->FillRegs(CurrData); }

void BoundsPage::Store() {
    // Leaving edit mode comes first, so that a value still being typed is in the model when
    // Changes reads it.
    boundsGrid_->LeaveEditMode();
    RecordBounds(boundsModel_->Changes(CurrData));
}

// The bounds typed reach CurrData at once, each edit undoable.
void BoundsPage::RecordBounds(const std::vector<std::pair<int, Interval>>& changes) {
    // With no differences nothing is recorded, so leaving an untouched page adds no undo step.
    if (changes.empty()) return;
    std::vector<std::pair<int, Interval>> before;
    // The old bounds must be read before the edit is recorded, as undo writes them back.
    for (const auto& c : changes) before.emplace_back(c.first, CurrData.fund_bounds(c.first));
    Definition& d = CurrData;
    // The lambdas outlive this call, so they hold copies of both lists; the definition is held by
    // reference and must outlive the edit.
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

void BoundsPage::Entered() { boundsGrid_->SelectFirstEditable(); }

DocumentPage* CreateBoundsPage(Definition& def, QWidget* parent) { return new BoundsPage(def, parent); }

}  // namespace merivo
