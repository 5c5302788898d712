/*
 * Edits the lower and upper bound of each selected fund in a captioned grid. Fill loads the rows
 * from the definition; an edited cell or Store asks SrcR1 for the changes against the definition,
 * and RecordBounds turns them into one undoable command. Undo and redo write the bounds to the
 * definition and then refill the grid from it.
 */
#include "document/page_r1.h"

#include <QVBoxLayout>

#include "document/classComR1.h"
#include "document/edit_commands.h"
#include "document/fund_grid.h"
#include "document/page_metrics.h"
#include "model/definition.h"
#include "widgets/form_texts.h"

namespace merivo {

R1Page::R1Page(Definition& def, QWidget* parent) : DocumentPage(def, parent), SrcR1(new classComR1(this)) {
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
    // Needs the caption's text, so it follows LoadFormTexts.
    framed->NameGridFromCaption();
    connect(SrcR1, &FundGridModel::valueEdited, this, [this](int row) { RecordBounds(SrcR1->Changes(CurrData, row)); });
}

void R1Page::Fill() { SrcR1->FillRegs(CurrData); }

void R1Page::Store() {
    // Commits the open cell first, or the comparison below would miss what is still in its editor.
    DataGrid1->LeaveEditMode();
    RecordBounds(SrcR1->Changes(CurrData));
}

// The bounds typed reach CurrData at once, each edit undoable.
void R1Page::RecordBounds(const std::vector<std::pair<int, Interval>>& changes) {
    // Without changes no command is recorded, so storing an untouched page adds no undo step.
    if (changes.empty()) return;
    std::vector<std::pair<int, Interval>> before;
    // Old bounds are read before Record, under the same fund indexes: changing fund 3 from 0-40 to
    // 0-60 keeps 0-40 for undo.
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

void R1Page::Entered() { DataGrid1->SelectFirstEditable(); }

DocumentPage* CreateR1Page(Definition& def, QWidget* parent) { return new R1Page(def, parent); }

}  // namespace merivo
