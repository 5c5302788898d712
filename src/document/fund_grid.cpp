/*
 * Holds a table of funds with editable numbers beside a name column, and the widgets that show it.
 * Rows are built from the definition's selected funds and padded with blank ones, where fund 0
 * marks a blank row. A typed number goes from the cell editor through the delegate to setData,
 * which checks it before storing it in the row; the definition itself is not written here. The
 * view sizes its columns from eighths of its width, and the captioned wrapper cuts its height to
 * whole rows.
 */
#include "document/fund_grid.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>

#include "core/regional.h"
#include "document/page_metrics.h"
#include "model/definition.h"
#include "widgets/form_texts.h"

namespace merivo {

namespace {

// "##0.0##": at least one digit on either side of the separator, at most three decimals.
constexpr int kDecimals = 3;
// Twips are 1/1440 inch, so at 96 dpi this is about 13 pixels and the row padding below is 6.
constexpr double kNameColumnTrimTwips = 200;
constexpr double kRowPaddingTwips = 90;

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The column count is taken from entries_ because the parameter has already been moved from, so
// entries_ has to be declared before columns_. The name adds one column: two entries make three.
FundGridModel::FundGridModel(std::vector<FundEntry> entries, int nameColumn, QObject* parent)
    : QAbstractTableModel(parent),
      entries_(std::move(entries)),
      columns_(static_cast<int>(entries_.size()) + 1),
      nameColumn_(nameColumn),
      rows_(kMinRows),
      captions_(static_cast<size_t>(columns_)) {}

void FundGridModel::SetRows(std::vector<Row> rows, int inUse) {
    if (rows.size() < kMinRows) rows.resize(kMinRows);
    // The same funds in the same rows (values undone, another restriction of
    // the same funds): the grid keeps its current cell and its place.
    if (rows.size() == rows_.size() && inUse == inUse_ &&
        std::equal(rows.begin(), rows.end(), rows_.begin(),
                   [](const Row& a, const Row& b) { return a.fund == b.fund && a.id == b.id && a.name == b.name; })) {
        // A model reset would make the view drop its current cell and any open editor, so only new
        // values are announced here.
        rows_ = std::move(rows);
        emit dataChanged(index(0, 0), index(rowCount() - 1, columns_ - 1));
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    inUse_ = inUse;
    endResetModel();
}

void FundGridModel::FillFrom(const Definition& def, const std::function<void(int, double*)>& values) {
    std::vector<Row> rows;
    const auto& funds = def.fund_list();
    rows.reserve(std::max<size_t>(kMinRows, funds.size()));
    for (size_t i = 0; i < funds.size(); ++i) {
        if (!funds[i].selected) continue;
        Row r;
        // The position in the whole fund list, counted from 1, not among the selected funds. With
        // funds 1 and 3 selected out of three, rows 0 and 1 carry fund 1 and 3.
        r.fund = static_cast<int>(i + 1);
        r.id = funds[i].id;
        r.name = Text(funds[i].name);
        values(r.fund, r.v);
        rows.push_back(std::move(r));
    }
    // Counted before SetRows takes the rows and pads them with blank ones.
    const int inUse = static_cast<int>(rows.size());
    SetRows(std::move(rows), inUse);
}

// The empty list is padded too, so the grid still shows its minimum of blank rows.
void FundGridModel::Clear() { SetRows({}, 0); }

// The fund list may have changed since the row was filled. Both position and id must match, so a
// row for fund 3 is passed over once another fund stands third.
bool FundGridModel::SameFund(const Definition& def, const Row& r) {
    const auto& funds = def.fund_list();
    return r.fund >= 1 && static_cast<size_t>(r.fund) <= funds.size() &&
           funds[static_cast<size_t>(r.fund - 1)].id == r.id;
}

// Hands out references to the stored rows, not copies, so a caller can recognise a row by its
// address.
void FundGridModel::ForEachFundRow(const Definition& def, const std::function<void(const Row&)>& visit) const {
    for (const Row& r : rows_)
        if (r.fund != 0 && SameFund(def, r)) visit(r);
}

// A table has no child rows, hence 0 under a valid parent, here and in columnCount.
int FundGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FundGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant FundGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Row& r = RowAt(index.row());
    const int c = index.column();
    if (role == Qt::TextAlignmentRole)
        return c == nameColumn_ ? int(Qt::AlignCenter) : int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (c == nameColumn_) return r.name;
    // A blank row holds zeros or leftovers of no meaning, so its number cells read as empty text.
    if (r.fund == 0) return QString();
    const double v = r.v[Slot(c)];
    // What is shown is rounded; what is edited is the whole number.
    return Text(role == Qt::DisplayRole ? regional().FormatFixed(v, kDecimals) : regional().FormatGeneral(v));
}

// Returns false and leaves the row as it was when the cell is not editable or the text is refused.
// Accepting the unchanged text returns true but sends no signal, so opening and closing a cell
// does not count as an edit.
bool FundGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !IsNumberColumn(index.column())) return false;
    Row& r = rows_[static_cast<size_t>(index.row())];
    if (r.fund == 0) return false;
    const QString text = value.toString().trimmed();
    // The text the cell was opened with keeps the exact value.
    if (text == data(index, Qt::EditRole).toString()) return true;
    const int slot = Slot(index.column());
    // The column's slot picks both the kind of entry to check against and the place of the number
    // in the row.
    auto v = CheckEntry(entries_[static_cast<size_t>(slot)], text.toStdString()).value;
    if (!v) return false;
    r.v[slot] = *v;
    // The row's other cells may read differently with it (crossing bounds).
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columns_ - 1));
    // Sent last, when the row already holds the new number, so a listener can read it back.
    emit valueEdited(index.row());
    return true;
}

Qt::ItemFlags FundGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The same condition setData applies: names and blank rows can be selected but not edited.
    if (IsNumberColumn(index.column()) && RowAt(index.row()).fund != 0) f |= Qt::ItemIsEditable;
    return f;
}

QVariant FundGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_)
        return captions_[static_cast<size_t>(section)];
    return QAbstractTableModel::headerData(section, o, role);
}

bool FundGridModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    // EditRole is accepted as well because it is Qt's default role for setHeaderData.
    if (o != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0 || section >= columns_)
        return false;
    captions_[static_cast<size_t>(section)] = value.toString();
    emit headerDataChanged(o, section, section);
    return true;
}

void BoundCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // Kept for setModelData, which puts it back when the editor is left empty. That text equals
    // the cell's edit text, so setData then keeps the exact value.
    OldCellText = index.data(Qt::EditRole).toString();
    QStyledItemDelegate::setEditorData(editor, index);
    // The number is typed where it is shown.
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->setAlignment(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()));
}

void BoundCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) return QStyledItemDelegate::setModelData(editor, model, index);
    QString text = edit->text();
    // A number can be changed but not emptied.
    if (text.trimmed().isEmpty()) text = OldCellText;
    // A text the check refuses is refused by the row source, without a message.
    model->setData(index, text, Qt::EditRole);
}

FundGrid::FundGrid(FundGridModel* model, std::vector<int> eighths, QWidget* parent)
    : QTableView(parent), model_(model), eighths_(std::move(eighths)) {
    setModel(model);
    // The view does not take ownership of a delegate, so it is made the delegate's parent.
    setItemDelegate(new BoundCellDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    // Tab moves on to the next widget instead of the next cell.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport width that SetWidths reads from depending on
    // the row count.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetRowHeight();
}

// A row as high as its text and a little air, as a data grid's rows are.
void FundGrid::SetRowHeight() {
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + TwipsToPixelsY(kRowPaddingTwips, this));
}

void FundGrid::changeEvent(QEvent* e) {
    QTableView::changeEvent(e);
    // Row height and the narrowest number column both come from the font's metrics.
    if (e->type() == QEvent::FontChange) {
        SetRowHeight();
        SetWidths();
    }
}

// Text in an open editor is not in the model yet, so call this before reading the rows. The commit
// must precede the close, or the typed text would be lost; NoHint keeps another cell from opening.
void FundGrid::LeaveEditMode() {
    if (state() != QAbstractItemView::EditingState) return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void FundGrid::SelectFirstEditable() {
    // Fund rows come first, so the first number cell of row 0 is the first
    // editable cell whenever there is one.
    int c = 0;
    while (c < model_->columnCount() && !model_->IsNumberColumn(c)) ++c;
    const QModelIndex first = model_->index(0, c);
    setCurrentIndex(first);
    scrollTo(first);
    // Focus stays on a tab bar, so someone switching tabs by keyboard can go on doing so.
    if (!qobject_cast<QTabBar*>(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

int FundGrid::WholeRowsHeight(int available) const {
    const int frame = 2 * frameWidth();
    const int header = horizontalHeader()->sizeHint().height();
    const int row = verticalHeader()->defaultSectionSize();
    // With 300 available, a frame of 2, a header of 22 and rows of 20, 276 / 20 gives 13 rows and
    // a height of 284. At least one row is counted, so the result can exceed a very small
    // available height.
    const int rows = std::max(1, (available - frame - header) / std::max(1, row));
    return frame + header + rows * row;
}

void FundGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    SetWidths();
}

void FundGrid::SetWidths() {
    // Each column needs its entry in eighths_, in column order.
    const int w = width();
    // A number column is its share of the width, but never narrower than a
    // "##0.0##" number with a sign (an eighth of page 4's grid cut 1.235 to
    // "1.…"); the name column gives up the difference.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int numberWidth = fontMetrics().horizontalAdvance(QStringLiteral("-000.000")) + 2 * margin;
    auto share = [&](size_t c) {
        const int cw = eighths_[c] * w / 8;
        return model_->IsNumberColumn(static_cast<int>(c)) ? std::max(cw, numberWidth) : cw;
    };
    int others = 0;
    for (size_t c = 0; c < eighths_.size(); ++c)
        if (model_->IsNumberColumn(static_cast<int>(c))) others += share(c);
    for (size_t c = 0; c < eighths_.size(); ++c) {
        int cw = share(c);
        // The name column gets the smaller of its trimmed share and what the number columns leave.
        // At width 400 with eighths 2, 4, 2 and a viewport of 380, the numbers take 200 and the
        // name gets min(187, 180) = 180 pixels at 96 dpi.
        if (!model_->IsNumberColumn(static_cast<int>(c)))
            cw = std::max(0, std::min(cw - TwipsToPixelsX(kNameColumnTrimTwips, this), viewport()->width() - others));
        setColumnWidth(static_cast<int>(c), cw);
    }
}

CaptionedGrid::CaptionedGrid(FundGrid* grid, int captionId, QWidget* parent)
    : QWidget(parent), grid_(grid), caption_(new QLabel(this)) {
    grid_->setParent(this);
    // The grid must have its object name by now, since the caption's name is derived from it once.
    caption_->setObjectName(grid_->objectName() + QStringLiteral("_Caption"));
    caption_->setProperty("tag", IdText(captionId));
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setFrameShape(QFrame::Panel);
    caption_->setFrameShadow(QFrame::Raised);
    caption_->setAutoFillBackground(true);
    caption_->setBackgroundRole(QPalette::Button);
    caption_->setForegroundRole(QPalette::ButtonText);
    // The caption names the grid (its accessible name).
    caption_->setBuddy(grid_);
}

// Copies the text as it is now, so call it after the caption is set and again when it changes.
void CaptionedGrid::NameGridFromCaption() { grid_->setAccessibleName(caption_->text()); }

QSize CaptionedGrid::sizeHint() const { return {400, 300}; }

QSize CaptionedGrid::minimumSizeHint() const {
    // Room for three rows below the caption and the column header.
    const int rows = 3 * grid_->verticalHeader()->defaultSectionSize();
    return {200, caption_->sizeHint().height() + grid_->horizontalHeader()->sizeHint().height() + rows};
}

void CaptionedGrid::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int h = caption_->sizeHint().height();
    caption_->setGeometry(0, 0, width(), h);
    // What is left after rounding down to whole rows stays empty below the grid.
    grid_->setGeometry(0, h, width(), grid_->WholeRowsHeight(height() - h));
}

}  // namespace merivo
