/*
 * Lets the user pick one manager and tick that manager's funds, and shows which database the
 * definition is bound to. The definition holds the data: Fill copies it into the combo, the list
 * model and the label, while the handlers send changes back as DefinitionEdit commands built from
 * the state before and after. Refills must stay silent, by blocked signals or by emitting
 * dataChanged without ticksChanged, or showing the data would record new edits. Filling can itself
 * choose a manager when none is selected, which leads through ManagerChosen into a second Fill.
 */
#include "document/funds_page.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTabBar>
#include <QTextLayout>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/host.h"
#include "core/strings.h"
#include "document/edit_commands.h"
#include "document/page_metrics.h"
#include "model/definition.h"
#include "model/error_text.h"
#include "model/protect.h"
#include "widgets/check_list_view.h"
#include "widgets/field_checks.h"
#include "widgets/form_texts.h"
#include "widgets/long_text.h"

namespace merivo {

namespace {

constexpr double kColumnTrimTwips = 250;

// The database label: a connection text is one long word to a word-wrapping
// label (nothing to break at between "copy.db;StepAPI=;Timeout=;..."), which
// then ran past the fixed-size page. This one breaks at word boundaries and,
// where a run has none, anywhere, and takes the height its lines need.
class ConnectionLabel : public QLabel {
public:
    using QLabel::QLabel;

    bool hasHeightForWidth() const override { return true; }
    // Runs the same LayOut as paintEvent, so the height asked for matches the lines painted.
    // Rounding up keeps a fractional last line from being cut: 30.2 becomes 31, before the
    // vertical margins are added.
    int heightForWidth(int w) const override {
        const QMargins m = contentsMargins();
        QTextLayout layout;
        return static_cast<int>(std::ceil(LayOut(layout, w - m.left() - m.right()))) + m.top() + m.bottom();
    }
    // Prefers the whole text on one line; a layout with less width to give asks heightForWidth
    // instead.
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int w = fontMetrics().horizontalAdvance(text()) + m.left() + m.right();
        return {w, heightForWidth(w)};
    }
    // Asks for no text width at all, just the margins and one line's height, so a long connection
    // text can't force the page wider.
    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        return {m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRect r = contentsRect();
        QTextLayout layout;
        LayOut(layout, r.width());
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        layout.draw(&p, r.topLeft());
    }

private:
    // Lines of the text at most w wide; answers their height.
    qreal LayOut(QTextLayout& layout, int w) const {
        QString shown = text();
        // QTextLayout breaks lines at the Unicode line separator, not at a newline character, so
        // newlines are converted first.
        shown.replace(u'\n', QChar::LineSeparator);
        layout.setText(shown);
        layout.setFont(font());
        // The label's vertical alignment is masked off because the option describes lines, and the
        // text is drawn from the top of the contents rectangle.
        QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width is negative when the margins exceed the label's width; at least one pixel
            // keeps the line width positive.
            line.setLineWidth(std::max(w, 1));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }
};

}  // namespace

// Chooses between a light update and a full reset. The sizes are compared before std::equal, which
// would otherwise read past the end of a shorter funds_. An empty list takes the reset, since it
// has no first and last row to name in dataChanged.
void FundListModel::SetFunds(const std::vector<ListEntry>& funds) {
    // The same funds with other ticks (an undone tick): the list keeps its
    // place and its current item.
    if (!funds_.empty() && funds.size() == funds_.size() &&
        std::equal(funds.begin(), funds.end(), funds_.begin(),
                   [](const ListEntry& a, const ListEntry& b) { return a.id == b.id && a.name == b.name; })) {
        funds_ = funds;
        // Emits dataChanged but not ticksChanged: the ticks come from the definition here, and
        // ticksChanged would have the page record them as a user's edit.
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
        return;
    }
    beginResetModel();
    funds_ = funds;
    endResetModel();
}

std::vector<bool> FundListModel::Ticks() const {
    std::vector<bool> t(funds_.size());
    std::transform(funds_.begin(), funds_.end(), t.begin(), [](const ListEntry& e) { return e.selected; });
    return t;
}

int FundListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(funds_.size());
}

QVariant FundListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != 0) return {};
    const ListEntry& e = funds_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(e.name);
        case Qt::CheckStateRole: return e.selected ? Qt::Checked : Qt::Unchecked;
        case Qt::UserRole:  // the item's key
            // The id follows the letter, so a fund with id 12 has the key m12.
            return QStringLiteral("m") + QString::number(e.id);
        default: return {};
    }
}

bool FundListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole) return false;
    ListEntry& e = funds_[static_cast<size_t>(index.row())];
    // A tick means fully checked: value 2 ticks the fund, while 0 and the partial state 1 untick
    // it.
    const bool ticked = static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked;
    // An unchanged tick counts as handled but emits nothing, so it leaves no step to undo.
    if (ticked == e.selected) return true;
    e.selected = ticked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // Must follow the write to e.selected, because the page's handler reads the new state through
    // Ticks().
    emit ticksChanged();
    return true;
}

Qt::ItemFlags FundListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

QVariant FundListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (section == 0 && o == Qt::Horizontal && role == Qt::DisplayRole) return caption_;
    return QAbstractListModel::headerData(section, o, role);
}

bool FundListModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    // Both roles set the one caption, as setHeaderData defaults to the edit role while views read
    // the display role.
    if (section != 0 || o != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole)) return false;
    caption_ = value.toString();
    emit headerDataChanged(o, 0, 0);
    return true;
}

FundsPage::FundsPage(Definition& def, QWidget* parent)
    : DocumentPage(def, parent),
      managerCombo_(new QComboBox(this)),
      fundList_(new CheckListView(this)),
      databaseLabel_(new ConnectionLabel(this)),
      funds_(new FundListModel(this)) {
    managerCombo_->setObjectName(QStringLiteral("Combo1"));
    managerCombo_->setToolTip(IdText(sid::kTipManager));
    managerCombo_->setEditable(false);
    managerCombo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Another manager drops every bound and restriction: never by a wheel
    // passing over the list.
    WheelOnlyWithFocus(managerCombo_);

    // The fund list: report view, one column.
    fundList_->setObjectName(QStringLiteral("ListView1"));
    fundList_->setModel(funds_);
    fundList_->setRootIsDecorated(false);
    fundList_->setItemsExpandable(false);
    fundList_->setUniformRowHeights(true);
    fundList_->setAllColumnsShowFocus(true);
    fundList_->setSelectionMode(QAbstractItemView::SingleSelection);
    fundList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The column's width is set in resizeEvent; a stretched last section would override it.
    fundList_->header()->setStretchLastSection(false);
    fundList_->header()->setSectionsMovable(false);
    fundList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fundList_->setProperty("columnTags", QStringList{IdText(sid::kFundListNameHeading)});

    databaseLabel_->setObjectName(QStringLiteral("infoDB"));
    databaseLabel_->setToolTip(IdText(sid::kTipDocumentDatabase));
    // A connection text is data, never markup.
    databaseLabel_->setTextFormat(Qt::PlainText);
    databaseLabel_->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    const int m = TwipsToPixelsX(kPageMarginTwips, this);
    layout->setContentsMargins(m, m, m, m);
    layout->setSpacing(m);
    layout->addWidget(managerCombo_);
    layout->addWidget(fundList_, 1);
    layout->addWidget(databaseLabel_);
    setTabOrder(managerCombo_, fundList_);

    // Must come before the accessible names, which are copied from the tooltip and the column
    // heading.
    LoadFormTexts(this);
    managerCombo_->setAccessibleName(managerCombo_->toolTip());
    fundList_->setAccessibleName(funds_->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString());

    // Connected last, so nothing done to the controls during construction reaches the handlers.
    connect(managerCombo_, &QComboBox::currentIndexChanged, this, &FundsPage::ManagerChosen);
    connect(funds_, &FundListModel::ticksChanged, this, &FundsPage::TicksChanged);
}

// The managers go first: filling them may select one, and that replaces the funds shown next.
void FundsPage::Fill() {
    FillManagerList();
    FillFundList();
    ShowDatabaseInfo();
}

void FundsPage::Entered() {
    // With the focus on a tab bar the user is stepping through the pages by keyboard, and taking
    // the focus would interrupt that.
    if (!qobject_cast<QTabBar*>(QApplication::focusWidget())) managerCombo_->setFocus(Qt::OtherFocusReason);
}

void FundsPage::resizeEvent(QResizeEvent* e) {
    DocumentPage::resizeEvent(e);
    // 250 twips are about 17 pixels at 96 dpi. A list narrower than the trim gets width 0 instead
    // of a negative one.
    fundList_->setColumnWidth(0, std::max(0, fundList_->width() - TwipsToPixelsX(kColumnTrimTwips, this)));
}

void FundsPage::FillManagerList() {
    bool chosen = false;
    {
        // Clearing and adding items moves the combo's current index, and each move would otherwise
        // call ManagerChosen and change the definition.
        const QSignalBlocker quiet(managerCombo_);
        managerCombo_->clear();
        const auto& managers = CurrData.manager_list();
        for (size_t i = 0; i < managers.size(); ++i) {
            managerCombo_->addItem(QString::fromStdString(managers[i].name));
            // If several managers are marked as selected, the first one wins.
            if (managers[i].selected && !chosen) {
                managerCombo_->setCurrentIndex(static_cast<int>(i));
                chosen = true;
            }
        }
    }
    // No manager chosen yet: the first one is, as if the user had picked it.
    if (!chosen && managerCombo_->count() > 0) {
        const QSignalBlocker quiet(managerCombo_);
        managerCombo_->setCurrentIndex(0);
        // Called directly because the combo already stands on entry 0 after its first addItem, so
        // setting that index would give no signal even unblocked.
        ManagerChosen(0);
    }
}

void FundsPage::FillFundList() { funds_->SetFunds(CurrData.fund_list()); }

void FundsPage::ShowDatabaseInfo() {
    databaseLabel_->setText(CurrData.source_type != SourceType::None
                                ? ElideForDisplay(QString::fromStdString(MaskConnectPassword(CurrData.connect_string)))
                                : QString::fromStdString(LoadResString(sid::kNoDatabase)));
}

void FundsPage::ManagerChosen(int entry) {
    // An emptied combo reports entry -1, which is no pick.
    if (entry < 0 || entry >= CurrData.manager_count()) return;
    // Taken before select_manager changes the definition, since undo restores exactly this state.
    const Definition::ManagerState before = CurrData.manager_state();
    try {
        // The manager's funds come all ticked with fresh restrictions; those of
        // the previous manager are dropped (until the pick is undone).
        if (!CurrData.select_manager(static_cast<int>(entry + 1))) return;
    } catch (const std::exception& e) {
        // Its funds could not be read: the previous manager stays, as it was.
        host().Message(ErrorDescription(e), kAppTitle, Icon::None, Buttons::OK);
        FillManagerList();
        return;
    }
    Definition& d = CurrData;
    auto show = [this] {
        Fill();
        emit selectionChanged();
    };
    // The state after the pick is copied into the redo function, so redo doesn't read the funds
    // again. The functions refer to the definition and show refers to this page, so both must
    // outlive the command.
    Record(new DefinitionEdit(
        managerCombo_->itemText(entry), [&d, after = d.manager_state()] { d.restore_manager_state(after); },
        [&d, before] { d.restore_manager_state(before); }, show));
    show();
}

void FundsPage::TicksChanged() {
    std::vector<bool> before;
    // The definition still holds the old ticks here while the model has the new ones. Unticking
    // the second of three ticked funds gives before = 1,1,1 and after = 1,0,1.
    for (const ListEntry& f : CurrData.fund_list()) before.push_back(f.selected);
    Definition& d = CurrData;
    Record(new DefinitionEdit(
        QString(), [&d, after = funds_->Ticks()] { d.select_funds(after); }, [&d, before] { d.select_funds(before); },
        [this] {
            FillFundList();
            emit selectionChanged();
        }));
    emit selectionChanged();
}

DocumentPage* CreateFundsPage(Definition& def, QWidget* parent) { return new FundsPage(def, parent); }

}  // namespace merivo
