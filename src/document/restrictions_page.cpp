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
    lineEdit()->setReadOnly(true);
    lineEdit()->hide();
    // The arrows take the focus and the keys themselves.
    setFocusProxy(nullptr);
    setFocusPolicy(Qt::WheelFocus);
}

QSize UpDown::sizeHint() const {
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const QSize whole = QSpinBox::sizeHint();
    opt.rect = QRect(QPoint(0, 0), whole);
    const QRect field = style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, this);
    return {whole.width() - field.width(), whole.height()};
}

RestrictionsPage::RestrictionsPage(Definition& def, QWidget* parent)
    : DocumentPage(def, parent), SrcR2(new RestrictionsModel(this)) {
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame_R2"));
    frame->setProperty("tag", IdText(sid::kRestrictionsFrame));

    // Created in the order of the Tab key.
    ScrollIR2 = new UpDown(frame);
    ScrollIR2->setObjectName(QStringLiteral("ScrollIR2"));
    // A wheel over it would step past a field still holding a refused text.
    WheelOnlyWithFocus(ScrollIR2);
    indexR2 = new QLabel(frame);
    indexR2->setObjectName(QStringLiteral("indexR2"));
    indexR2->setToolTip(IdText(sid::kTipRestrictionIndex));
    indexR2->setFrameShape(QFrame::StyledPanel);
    indexR2->setFrameShadow(QFrame::Sunken);
    indexR2->setAlignment(Qt::AlignCenter);
    insertarR2 = new QPushButton(frame);
    insertarR2->setObjectName(QStringLiteral("insertarR2"));
    insertarR2->setProperty("tag", IdText(sid::kRestrictionInsert));
    insertarR2->setToolTip(IdText(sid::kTipRestrictionInsert));
    insertarR2->setAutoDefault(false);
    eliminarR2 = new QPushButton(frame);
    eliminarR2->setObjectName(QStringLiteral("eliminarR2"));
    eliminarR2->setProperty("tag", IdText(sid::kRestrictionDelete));
    eliminarR2->setToolTip(IdText(sid::kTipRestrictionDelete));
    eliminarR2->setAutoDefault(false);
    nomR2 = new QLineEdit(frame);
    nomR2->setObjectName(QStringLiteral("nomR2"));
    nomR2->setToolTip(IdText(sid::kTipRestrictionName));
    nomR2->setMaxLength(kMaxNameLength);
    min2 = new QLineEdit(frame);
    min2->setObjectName(QStringLiteral("min2"));
    min2->setToolTip(IdText(sid::kTipRestrictionMin));
    max2 = new QLineEdit(frame);
    max2->setObjectName(QStringLiteral("max2"));
    max2->setToolTip(IdText(sid::kTipRestrictionMax));
    // The coefficient an eighth of the width, the name the rest.
    DataGrid2 = new FundGrid(SrcR2->regs(), {1, 7}, frame);
    DataGrid2->setObjectName(QStringLiteral("DataGrid2"));
    DataGrid2->setProperty("columnTags",
                           QStringList{IdText(sid::kRestrictionCoefHeading), IdText(sid::kRestrictionFundHeading)});
    auto* framedGrid = new CaptionedGrid(DataGrid2, sid::kRestrictionCombination, frame);

    auto* fields = new QGridLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(Caption(sid::kRestrictionIndexLabel, ScrollIR2, frame), 0, 0);
    auto* index = new QHBoxLayout;
    index->setSpacing(0);
    index->addWidget(indexR2, 1);
    index->addWidget(ScrollIR2);
    fields->addLayout(index, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(insertarR2);
    buttons->addWidget(eliminarR2);
    fields->addLayout(buttons, 1, 0, 1, 2);
    fields->addWidget(Caption(sid::kRestrictionNameLabel, nomR2, frame), 2, 0, 1, 2);
    fields->addWidget(nomR2, 3, 0, 1, 2);
    fields->addWidget(Caption(sid::kRestrictionMinLabel, min2, frame), 4, 0);
    fields->addWidget(min2, 4, 1);
    fields->addWidget(Caption(sid::kRestrictionMaxLabel, max2, frame), 5, 0);
    fields->addWidget(max2, 5, 1);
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

    setTabOrder(ScrollIR2, insertarR2);
    setTabOrder(insertarR2, eliminarR2);
    setTabOrder(eliminarR2, nomR2);
    setTabOrder(nomR2, min2);
    setTabOrder(min2, max2);
    setTabOrder(max2, DataGrid2);

    LoadFormTexts(this);
    framedGrid->NameGridFromCaption();

    // The name and the two bounds, each written through its one-row table.
    fields_[0] = Bind(nomR2, "nomvalue", std::nullopt);
    fields_[1] = Bind(min2, "minvalue", FundEntry::RestrictionMin);
    fields_[2] = Bind(max2, "maxvalue", FundEntry::RestrictionMax);

    connect(SrcR2->regs(), &FundGridModel::valueEdited, this, [this] { RecordRestriction(); });
    connect(ScrollIR2, &QSpinBox::valueChanged, this, &RestrictionsPage::NavigatorChanged);
    connect(insertarR2, &QPushButton::clicked, this, &RestrictionsPage::Insert);
    connect(eliminarR2, &QPushButton::clicked, this, &RestrictionsPage::Delete);
}

RestrictionsPage::BoundField RestrictionsPage::Bind(QLineEdit* edit, const char* member,
                                                    std::optional<FundEntry> limit) {
    BoundField f;
    f.edit = edit;
    f.mapper = new QDataWidgetMapper(this);
    f.mapper->setModel(SrcR2->DataMember(QString::fromLatin1(member)));
    f.mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    f.mapper->addMapping(edit, 0);
    f.mapper->toFirst();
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
            f.mapper->revert();
            f.edit->selectAll();
            return true;
        }
    }
    return DocumentPage::eventFilter(o, e);
}

void RestrictionsPage::Fill() { ShowCurrentR2(); }

void RestrictionsPage::Store() {
    DataGrid2->LeaveEditMode();
    // A field left without its check (its page hidden, another window
    // activated) is checked now; a refused text is dropped with the page.
    for (const BoundField& f : fields_) {
        const QModelIndex i = f.mapper->model()->index(0, 0);
        if (f.edit->text() != i.data(Qt::EditRole).toString() && !RunLeaveCheck(f.edit)) f.mapper->revert();
    }
    RecordRestriction();
}

void RestrictionsPage::Entered() { DataGrid2->SelectFirstEditable(); }

void RestrictionsPage::ShowCurrentR2() {
    if (CurrR2 < 1 || CurrR2 > CurrData.restriction_count()) CurrR2 = 1;
    SrcR2->FillRegs(CurrData, CurrR2);
    const bool any = CurrData.selected_fund_count() > 0;
    for (QWidget* w :
         {static_cast<QWidget*>(insertarR2), static_cast<QWidget*>(eliminarR2), static_cast<QWidget*>(indexR2),
          static_cast<QWidget*>(nomR2), static_cast<QWidget*>(min2), static_cast<QWidget*>(max2)})
        w->setEnabled(any);
    const QSignalBlocker quiet(ScrollIR2);
    if (any) {
        indexR2->setText(QString::number(CurrR2));
        ScrollIR2->setRange(1, CurrData.restriction_count());
        ScrollIR2->setValue(CurrR2);
    } else {
        indexR2->setText(QStringLiteral("0"));
        ScrollIR2->setRange(0, 0);
        ScrollIR2->setValue(0);
        CurrR2 = 1;
    }
}

void RestrictionsPage::NavigatorChanged(int value) {
    if (CurrData.selected_fund_count() <= 0 || CurrR2 < 1 || value == CurrR2) return;
    DataGrid2->LeaveEditMode();
    // The restriction being left keeps its edits.
    RecordRestriction();
    CurrR2 = static_cast<int>(value);
    ShowCurrentR2();
}

void RestrictionsPage::ShowRestriction(int k) {
    CurrR2 = static_cast<int>(k);
    ShowCurrentR2();
}

// What the tables hold reaches CurrData at once, each edit undoable.
void RestrictionsPage::RecordRestriction() {
    const int k = SrcR2->Held();
    const auto after = SrcR2->Stored(CurrData);
    if (!after) return;
    const LinearRestriction before = CurrData.restriction(k);
    if (*after == before) return;
    Definition& d = CurrData;
    Record(new DefinitionEdit(
        QString::fromStdString(after->name), [&d, k, r = *after] { d.set_restriction(k, r); },
        [&d, k, before] { d.set_restriction(k, before); }, [this, k] { ShowRestriction(k); }));
}

void RestrictionsPage::Insert() {
    DataGrid2->LeaveEditMode();
    RecordRestriction();
    const int k = CurrR2;
    Definition& d = CurrData;
    Record(new DefinitionEdit(
        QString(), [&d, k] { d.add_restriction(k); }, [&d, k] { d.delete_restriction(static_cast<int>(k + 1)); },
        [this, k] { ShowRestriction(k + 1); }, [this, k] { ShowRestriction(k); }));
    ShowRestriction(k + 1);
}

void RestrictionsPage::Delete() {
    // Edits of the restriction shown that were not taken yet go with it.
    const int k = CurrR2;
    if (k < 1 || k > CurrData.restriction_count()) return;
    Definition& d = CurrData;
    const LinearRestriction removed = d.restriction(k);
    const bool only = d.restriction_count() == 1;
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
