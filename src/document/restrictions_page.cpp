/*
 * Shows and edits one restriction at a time. ShowCurrent loads values from CurrData into the
 * model's tables, which feed the widgets; an edit goes back through the tables and
 * RecordRestriction, which turns a difference into an undoable DefinitionEdit. current_ is the
 * restriction to show, while the model's Held() is the one whose values the tables contain.
 * Stepping and inserting record the tables first, because showing another restriction overwrites
 * them. Each edit also carries a call to ShowRestriction, so the page can follow an undo.
 */
#include "document/restrictions_page.h"

#include <algorithm>

#include <QDataWidgetMapper>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>

#include "core/host.h"
#include "core/strings.h"
#include "document/restrictions_model.h"
#include "document/edit_commands.h"
#include "document/fund_grid.h"
#include "document/page_metrics.h"
#include "model/definition.h"
#include "widgets/form_texts.h"
#include "widgets/field_checks.h"

namespace merivo {

namespace {

constexpr double kFieldsWidthTwips = 2600;
constexpr int kMaxNameLength = 255;

// The label's name comes from its buddy's, as "min2" gives "min2_Label", so the buddy must be
// named before this is called. The label itself gets only a text id in "tag", no text.
QLabel* Caption(int id, QWidget* buddy, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(buddy->objectName() + QStringLiteral("_Label"));
    l->setProperty("tag", IdText(id));
    l->setBuddy(buddy);
    return l;
}

}  // namespace

UpDown::UpDown(QWidget* parent) : QSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // QSpinBox still owns its line edit; read-only and hidden, it takes no typed number.
    lineEdit()->setReadOnly(true);
    lineEdit()->hide();
    // The arrows take the focus and the keys themselves.
    setFocusProxy(nullptr);
    setFocusPolicy(Qt::WheelFocus);
}

QSize UpDown::sizeHint() const {
    // The style is asked how wide the edit field would be in a spin box of the normal size, and
    // that width is taken off. With a whole width of 60 and a field of 42, the hint is 18 wide,
    // enough for the arrows.
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const QSize whole = QSpinBox::sizeHint();
    opt.rect = QRect(QPoint(0, 0), whole);
    const QRect field = style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, this);
    return {whole.width() - field.width(), whole.height()};
}

RestrictionsPage::RestrictionsPage(Definition& def, QWidget* parent)
    : DocumentPage(def, parent), restrictionsModel_(new RestrictionsModel(this)) {
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame_R2"));
    frame->setProperty("tag", IdText(sid::kRestrictionsFrame));

    // Created in the order of the Tab key.
    navigator_ = new UpDown(frame);
    navigator_->setObjectName(QStringLiteral("ScrollIR2"));
    // A wheel over it would step past a field still holding a refused text.
    WheelOnlyWithFocus(navigator_);
    indexLabel_ = new QLabel(frame);
    indexLabel_->setObjectName(QStringLiteral("indexR2"));
    indexLabel_->setToolTip(IdText(sid::kTipRestrictionIndex));
    indexLabel_->setFrameShape(QFrame::StyledPanel);
    indexLabel_->setFrameShadow(QFrame::Sunken);
    indexLabel_->setAlignment(Qt::AlignCenter);
    insertButton_ = new QPushButton(frame);
    insertButton_->setObjectName(QStringLiteral("insertarR2"));
    insertButton_->setProperty("tag", IdText(sid::kRestrictionInsert));
    insertButton_->setToolTip(IdText(sid::kTipRestrictionInsert));
    // In a dialog, an auto-default button could be pressed by Enter meant for one of the fields.
    insertButton_->setAutoDefault(false);
    deleteButton_ = new QPushButton(frame);
    deleteButton_->setObjectName(QStringLiteral("eliminarR2"));
    deleteButton_->setProperty("tag", IdText(sid::kRestrictionDelete));
    deleteButton_->setToolTip(IdText(sid::kTipRestrictionDelete));
    deleteButton_->setAutoDefault(false);
    nameEdit_ = new QLineEdit(frame);
    nameEdit_->setObjectName(QStringLiteral("nomR2"));
    nameEdit_->setToolTip(IdText(sid::kTipRestrictionName));
    nameEdit_->setMaxLength(kMaxNameLength);
    minEdit_ = new QLineEdit(frame);
    minEdit_->setObjectName(QStringLiteral("min2"));
    minEdit_->setToolTip(IdText(sid::kTipRestrictionMin));
    maxEdit_ = new QLineEdit(frame);
    maxEdit_->setObjectName(QStringLiteral("max2"));
    maxEdit_->setToolTip(IdText(sid::kTipRestrictionMax));
    // The coefficient an eighth of the width, the name the rest.
    fundsGrid_ = new FundGrid(restrictionsModel_->regs(), {1, 7}, frame);
    fundsGrid_->setObjectName(QStringLiteral("DataGrid2"));
    fundsGrid_->setProperty("columnTags",
                            QStringList{IdText(sid::kRestrictionCoefHeading), IdText(sid::kRestrictionFundHeading)});
    auto* framedGrid = new CaptionedGrid(fundsGrid_, sid::kRestrictionCombination, frame);

    auto* fields = new QGridLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(Caption(sid::kRestrictionIndexLabel, navigator_, frame), 0, 0);
    auto* index = new QHBoxLayout;
    index->setSpacing(0);
    index->addWidget(indexLabel_, 1);
    index->addWidget(navigator_);
    fields->addLayout(index, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(insertButton_);
    buttons->addWidget(deleteButton_);
    fields->addLayout(buttons, 1, 0, 1, 2);
    fields->addWidget(Caption(sid::kRestrictionNameLabel, nameEdit_, frame), 2, 0, 1, 2);
    fields->addWidget(nameEdit_, 3, 0, 1, 2);
    fields->addWidget(Caption(sid::kRestrictionMinLabel, minEdit_, frame), 4, 0);
    fields->addWidget(minEdit_, 4, 1);
    fields->addWidget(Caption(sid::kRestrictionMaxLabel, maxEdit_, frame), 5, 0);
    fields->addWidget(maxEdit_, 5, 1);
    // The empty last row takes the spare height, which keeps the fields together at the top.
    fields->setRowStretch(6, 1);
    auto* fieldsBox = new QWidget(frame);
    fieldsBox->setLayout(fields);
    fieldsBox->setFixedWidth(TwipsToPixelsX(kFieldsWidthTwips, this));

    const int m = TwipsToPixelsX(kPageMarginTwips, this);
    auto* inside = new QHBoxLayout(frame);
    inside->setContentsMargins(m, m, m, m);
    inside->setSpacing(m);
    inside->addWidget(fieldsBox);
    inside->addWidget(framedGrid, 1);
    auto* outside = new QVBoxLayout(this);
    outside->setContentsMargins(m, m, m, m);
    outside->addWidget(frame);

    // The tab chain is built from neighbouring pairs, so a widget added between two of them has to
    // replace their pair with two new ones.
    setTabOrder(navigator_, insertButton_);
    setTabOrder(insertButton_, deleteButton_);
    setTabOrder(deleteButton_, nameEdit_);
    setTabOrder(nameEdit_, minEdit_);
    setTabOrder(minEdit_, maxEdit_);
    setTabOrder(maxEdit_, fundsGrid_);

    LoadFormTexts(this);
    framedGrid->NameGridFromCaption();

    // The name and the two bounds, each written through its one-row table.
    fields_[0] = Bind(nameEdit_, "nomvalue", std::nullopt);
    fields_[1] = Bind(minEdit_, "minvalue", FundEntry::RestrictionMin);
    fields_[2] = Bind(maxEdit_, "maxvalue", FundEntry::RestrictionMax);

    connect(restrictionsModel_->regs(), &FundGridModel::valueEdited, this, [this] { RecordRestriction(); });
    // ShowCurrent blocks this signal while it sets the navigator, so the slot answers the user's
    // steps and not the page's own updates.
    connect(navigator_, &QSpinBox::valueChanged, this, &RestrictionsPage::NavigatorChanged);
    connect(insertButton_, &QPushButton::clicked, this, &RestrictionsPage::Insert);
    connect(deleteButton_, &QPushButton::clicked, this, &RestrictionsPage::Delete);
}

// Ties an edit to the single cell of one table. Text goes to the table in the leave check only,
// which then records the restriction; Enter runs the same check.
RestrictionsPage::BoundField RestrictionsPage::Bind(QLineEdit* edit, const char* member,
                                                    std::optional<FundEntry> limit) {
    BoundField f;
    f.edit = edit;
    f.mapper = new QDataWidgetMapper(this);
    f.mapper->setModel(restrictionsModel_->DataMember(QString::fromLatin1(member)));
    // With automatic submission a bound could reach the table before CheckEntry had seen it.
    f.mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    f.mapper->addMapping(edit, 0);
    // The mapper has no current row until it is given one, and without it would neither load nor
    // submit.
    f.mapper->toFirst();
    // The check outlives this call, so it captures the mapper pointer by value and not the local
    // f.
    QDataWidgetMapper* mapper = f.mapper;
    // A limit the check refuses is refused with its message and never reaches
    // the table.
    SetLeaveCheck(edit, [this, edit, mapper, limit] {
        if (limit) {
            const EntryCheck c = CheckEntry(*limit, edit->text().toStdString());
            if (!c.value) {
                host().Message(c.message, kAppTitle, Icon::None, Buttons::OK);
                return false;
            }
        }
        // The submit has to come first: RecordRestriction compares what the tables hold, not what
        // the edits show.
        mapper->submit();
        RecordRestriction();
        return true;
    });
    SelectAllOnEntry(edit);
    // Enter takes the field's value as leaving it would.
    connect(edit, &QLineEdit::returnPressed, this, [edit] { RunLeaveCheck(edit); });
    edit->installEventFilter(this);
    return f;
}

bool RestrictionsPage::eventFilter(QObject* o, QEvent* e) {
    // Esc puts back the value the table holds.
    for (const BoundField& f : fields_) {
        if (o == f.edit && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            // The revert reloads the edit from the table and changes no data, so nothing is
            // recorded. Returning true consumes the key, so Esc does not travel on to a parent
            // widget.
            f.mapper->revert();
            f.edit->selectAll();
            return true;
        }
    }
    return DocumentPage::eventFilter(o, e);
}

void RestrictionsPage::Fill() { ShowCurrent(); }

void RestrictionsPage::Store() {
    // An open cell editor is closed first, so that the coefficient typed in it can be part of what
    // is recorded below.
    fundsGrid_->LeaveEditMode();
    // A field left without its check (its page hidden, another window
    // activated) is checked now; a refused text is dropped with the page.
    for (const BoundField& f : fields_) {
        const QModelIndex i = f.mapper->model()->index(0, 0);
        // Only a text that differs from its table is checked, so a field nobody touched cannot
        // raise a message here.
        if (f.edit->text() != i.data(Qt::EditRole).toString() && !RunLeaveCheck(f.edit)) f.mapper->revert();
    }
    RecordRestriction();
}

void RestrictionsPage::Entered() { fundsGrid_->SelectFirstEditable(); }

void RestrictionsPage::ShowCurrent() {
    // A number set through CurrR2, or left over after deletions, may be out of range; it falls
    // back to the first restriction.
    if (current_ < 1 || current_ > CurrData.restriction_count()) current_ = 1;
    restrictionsModel_->FillRegs(CurrData, current_);
    const bool any = CurrData.selected_fund_count() > 0;
    for (QWidget* w : {static_cast<QWidget*>(insertButton_), static_cast<QWidget*>(deleteButton_),
                       static_cast<QWidget*>(indexLabel_), static_cast<QWidget*>(nameEdit_),
                       static_cast<QWidget*>(minEdit_), static_cast<QWidget*>(maxEdit_)})
        w->setEnabled(any);
    // setRange and setValue can both emit valueChanged, which would enter NavigatorChanged halfway
    // through this update.
    const QSignalBlocker quiet(navigator_);
    if (any) {
        indexLabel_->setText(QString::number(current_));
        navigator_->setRange(1, CurrData.restriction_count());
        navigator_->setValue(current_);
    } else {
        indexLabel_->setText(QStringLiteral("0"));
        // The navigator is not disabled with the others; a range of 0 to 0 leaves it nowhere to
        // step.
        navigator_->setRange(0, 0);
        navigator_->setValue(0);
        current_ = 1;
    }
}

void RestrictionsPage::NavigatorChanged(int value) {
    // With no fund selected there is nothing to step through, and a value equal to current_ needs
    // no reload.
    if (CurrData.selected_fund_count() <= 0 || current_ < 1 || value == current_) return;
    fundsGrid_->LeaveEditMode();
    // The restriction being left keeps its edits.
    RecordRestriction();
    // current_ changes only after the recording, since ShowCurrent refills the tables and would
    // discard unrecorded edits.
    current_ = static_cast<int>(value);
    ShowCurrent();
}

void RestrictionsPage::ShowRestriction(int k) {
    current_ = static_cast<int>(k);
    ShowCurrent();
}

// What the tables hold reaches CurrData at once, each edit undoable.
void RestrictionsPage::RecordRestriction() {
    // Held() and not current_: SetCurrentRestriction can move current_ before the next Fill, while
    // the tables still contain the earlier restriction. Using current_ would write those values
    // into the wrong one.
    const int k = restrictionsModel_->Held();
    const auto after = restrictionsModel_->Stored(CurrData);
    if (!after) return;
    const LinearRestriction before = CurrData.restriction(k);
    // Without a difference no edit is made, so this may be called after any event without leaving
    // empty undo steps.
    if (*after == before) return;
    Definition& d = CurrData;
    // Both versions are captured by value, because the tables may hold another restriction by the
    // time of an undo. The definition is captured by reference and must outlive the edit.
    Record(new DefinitionEdit(
        QString::fromStdString(after->name), [&d, k, r = *after] { d.set_restriction(k, r); },
        [&d, k, before] { d.set_restriction(k, before); }, [this, k] { ShowRestriction(k); }));
}

void RestrictionsPage::Insert() {
    fundsGrid_->LeaveEditMode();
    // Pending changes become an edit of their own, so undoing the insertion does not undo them as
    // well.
    RecordRestriction();
    const int k = current_;
    Definition& d = CurrData;
    // The new restriction follows the one shown. With k = 2 it becomes number 3, so the undo
    // deletes 3 and shows 2 again.
    Record(new DefinitionEdit(
        QString(), [&d, k] { d.add_restriction(k); }, [&d, k] { d.delete_restriction(static_cast<int>(k + 1)); },
        [this, k] { ShowRestriction(k + 1); }, [this, k] { ShowRestriction(k); }));
    ShowRestriction(k + 1);
}

void RestrictionsPage::Delete() {
    // Edits of the restriction shown that were not taken yet go with it.
    const int k = current_;
    if (k < 1 || k > CurrData.restriction_count()) return;
    Definition& d = CurrData;
    // The copy is taken before the deletion, as the undo needs the whole restriction back.
    const LinearRestriction removed = d.restriction(k);
    // Deleting the only restriction leaves the count at 1, so an insertion on undo would make two;
    // this flag selects set_restriction instead.
    const bool only = d.restriction_count() == 1;
    // The count is read when the call runs, after the deletion. Deleting the last of 5 shows
    // number 4; deleting number 2 of 5 stays at 2, now the former third.
    auto shown = [this, k] { ShowRestriction(std::min<int>(k, CurrData.restriction_count())); };
    Record(new DefinitionEdit(
        QString::fromStdString(removed.name), [&d, k] { d.delete_restriction(k); },
        [&d, k, removed, only] {
            // The only restriction was reset, not removed.
            if (only)
                d.set_restriction(1, removed);
            else
                d.insert_restriction(k, removed);
        },
        shown, [this, k] { ShowRestriction(k); }));
    shown();
}

DocumentPage* CreateRestrictionsPage(Definition& def, QWidget* parent) { return new RestrictionsPage(def, parent); }

}  // namespace merivo
