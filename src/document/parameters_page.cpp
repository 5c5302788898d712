/*
 * Builds the form that edits a definition's analysis parameters and moves values between its
 * widgets and CurrData.parameters. Fill writes the stored values into the widgets. A choice made
 * or a field left goes to OptionClicked, SmoothingSelected, EstimatorSelected or CheckField, which
 * copy the parameters, change them and pass the copy to RecordParameters. That method compares
 * before and after and turns a difference into one undoable edit, whose refresh runs Fill again.
 * Store runs the checks and list handlers with storing_ set, so they change values without
 * recording, and then records the total once.
 */
#include "document/parameters_page.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "core/host.h"
#include "core/regional.h"
#include "core/strings.h"
#include "document/edit_commands.h"
#include "model/definition.h"
#include "model/parameter_checks.h"
#include "optimiser/problem_types.h"
#include "widgets/field_checks.h"
#include "widgets/estimator_field.h"
#include "widgets/form_texts.h"

namespace merivo {

namespace {

QString Qs(const std::string& s) { return QString::fromStdString(s); }
QString Number(double v) { return Qs(regional().FormatGeneral(v)); }

// The buddy takes the focus when the label's shortcut is used. buddyField wins when given;
// otherwise buddy serves, so that a combo box can be passed as well.
QLabel* FieldLabel(const char* name, const QString& tag, QLineEdit* buddyField, QWidget* buddy, QWidget* parent) {
    auto* l = new QLabel(tag, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setProperty("tag", tag);
    l->setBuddy(buddyField ? static_cast<QWidget*>(buddyField) : buddy);
    return l;
}

QLineEdit* Field(const char* name, int tooltipId, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(IdText(tooltipId));
    return e;
}

}  // namespace

ParametersPage::ParametersPage(Definition& def, QWidget* parent) : DocumentPage(def, parent) {
    auto* frameTypes = new QGroupBox(IdText(sid::kProblemTypeFrame), this);
    frameTypes->setObjectName(QStringLiteral("Frame2"));
    frameTypes->setProperty("tag", IdText(sid::kProblemTypeFrame));
    auto* typesLayout = new QVBoxLayout(frameTypes);
    typesLayout->setSpacing(2);
    problemTypeGroup_ = new QButtonGroup(this);
    for (const ProblemTypeRow& type : ProblemTypes()) {
        // The type's value is at once the button's group id and its index in problemTypeButtons_,
        // so it must stay within 0 and kProblemTypeCount - 1.
        const int i = type.type;
        auto* b = new QRadioButton(IdText(type.caption), frameTypes);
        b->setObjectName(QStringLiteral("Tp%1").arg(i));
        b->setProperty("tag", IdText(type.caption));
        problemTypeGroup_->addButton(b, i);
        typesLayout->addWidget(b);
        problemTypeButtons_[static_cast<size_t>(i)] = b;
        // The option's state, not a click, chooses the type: a screen reader's
        // toggle action and the arrow keys check it without a click.
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) OptionClicked(i);
        });
    }

    auto* frameFixed = new QGroupBox(IdText(sid::kFixedValue), this);
    frameFixed->setObjectName(QStringLiteral("Frame4"));
    frameFixed->setProperty("tag", IdText(sid::kFixedValue));
    auto* fixedLayout = new QHBoxLayout(frameFixed);
    fixedValueEdit_ = Field("rvalue", sid::kTipFixedValue, frameFixed);
    fixedValueLabel_ = FieldLabel("Label9", QString(), fixedValueEdit_, nullptr, frameFixed);
    // The caption changes with the problem type; a width measured from a sample text keeps the
    // edit beside it from shifting for captions up to that length.
    fixedValueLabel_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Tipus interes (%)  ")));
    fixedLayout->addWidget(fixedValueLabel_);
    fixedLayout->addWidget(fixedValueEdit_, 1);

    auto* frameParams = new QGroupBox(IdText(sid::kOptimisationParamsFrame), this);
    frameParams->setObjectName(QStringLiteral("Frame3"));
    frameParams->setProperty("tag", IdText(sid::kOptimisationParamsFrame));
    auto* grid = new QGridLayout(frameParams);
    grid->setVerticalSpacing(4);
    lastDateEdit_ = Field("ldata", sid::kTipLastDate, frameParams);
    returnCountEdit_ = Field("nreturns", sid::kTipReturnsCount, frameParams);
    lagEdit_ = Field("lag", sid::kTipLag, frameParams);
    lambdaEdit_ = Field("lambda", sid::kTipLambda, frameParams);
    smoothingCombo_ = new QComboBox(frameParams);
    smoothingCombo_->setObjectName(QStringLiteral("suavitzat"));
    smoothingCombo_->setToolTip(IdText(sid::kTipSmoothingType));
    estimatorCombo_ = EstimatorField("estimator", sid::kTipEstimator, frameParams);
    // Its longest name must not widen the page past the window's design.
    estimatorCombo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    estimatorCombo_->setMinimumContentsLength(8);
    const struct {
        const char* label;
        int tag;
        QWidget* field;
    } rows[] = {{"Label1", sid::kLastDateLabel, lastDateEdit_},
                {"Label2", sid::kReturnsCountLabel, returnCountEdit_},
                {"Label3", sid::kLagLabel, lagEdit_},
                {"Label4", sid::kLambdaLabel, lambdaEdit_},
                {"Label5", sid::kSmoothingLabel, smoothingCombo_},
                {"Label6", sid::kLabelEstimator, estimatorCombo_}};
    // The grid row, advanced by hand because two entries take an extra row: the ratio label sits
    // in row 2 under the count in row 1, and the estimator's label in row 6 has its list in row 7
    // across both columns.
    int r = 0;
    // Under the count: how many returns each fund's variance rests on.
    returnsRatio_ = new QLabel(frameParams);
    returnsRatio_->setObjectName(QStringLiteral("returnsRatio"));
    for (const auto& row : rows) {
        grid->addWidget(FieldLabel(row.label, IdText(row.tag), nullptr, row.field, frameParams), r, 0);
        // The estimators' names are long: the list takes the frame's width, under its label.
        if (row.field == estimatorCombo_)
            grid->addWidget(row.field, ++r, 0, 1, 2);
        else
            grid->addWidget(row.field, r, 1);
        ++r;
        if (row.field == returnCountEdit_) grid->addWidget(returnsRatio_, r++, 1);
    }
    grid->setColumnStretch(1, 1);

    solveButton_ = new QPushButton(IdText(sid::kSolveButton), this);
    solveButton_->setObjectName(QStringLiteral("Exec"));
    solveButton_->setProperty("tag", IdText(sid::kSolveButton));
    solveButton_->installEventFilter(this);
    connect(solveButton_, &QPushButton::clicked, this, &ParametersPage::SolveClicked);

    auto* left = new QVBoxLayout;
    left->addWidget(frameTypes);
    left->addWidget(frameFixed);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(frameParams);
    right->addStretch(1);
    auto* execRow = new QHBoxLayout;
    execRow->addStretch(1);
    execRow->addWidget(solveButton_);
    right->addLayout(execRow);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(8, 8, 8, 8);
    top->addLayout(left, 1);
    top->addLayout(right, 1);

    // The check runs as the focus leaves a field and its result tells the caller whether the text
    // passed. The loop variable is captured by value, so each check keeps its own field.
    for (QLineEdit* f : {lastDateEdit_, returnCountEdit_, lagEdit_, lambdaEdit_, fixedValueEdit_}) {
        SetLeaveCheck(f, [this, f] { return CheckField(f); });
        SelectAllOnEntry(f);
    }
    // activated comes from the user's choice and not from setCurrentIndex, so Fill can set both
    // lists without writing back into the definition.
    connect(smoothingCombo_, &QComboBox::activated, this, [this] { SmoothingSelected(); });
    connect(estimatorCombo_, &QComboBox::activated, this, [this] { EstimatorSelected(); });

    // Tab order: the options, the fixed value, then the parameters and Exec.
    std::vector<QWidget*> order(problemTypeButtons_.begin(), problemTypeButtons_.end());
    order.insert(order.end(), {fixedValueEdit_, lastDateEdit_, returnCountEdit_, lagEdit_, lambdaEdit_, smoothingCombo_,
                               estimatorCombo_, solveButton_});
    for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);

    // Comes last because it also shows the estimator, so both combo boxes must exist by now.
    InitSmoothingList();
}

void ParametersPage::InitSmoothingList() {
    // An item's position is the value stored in parameters.smoothing: 0 for exponential, 1 for
    // linear. Reordering the items would change the meaning of stored definitions.
    smoothingCombo_->clear();
    smoothingCombo_->addItem(Qs(LoadResString(sid::kSmoothingExponential)));
    smoothingCombo_->addItem(Qs(LoadResString(sid::kSmoothingLinear)));
    ShowSmoothingType();
}

// Also the refresh of every edit recorded here, so it must not record anything itself. Checking
// the type's button does run OptionClicked, but that writes the type already stored and
// RecordParameters drops the unchanged result.
void ParametersPage::Fill() {
    ShowSmoothingType();
    ShowProblemType();
    ShowParameterFields();
}

void ParametersPage::ShowSmoothingType() {
    const int s = CurrData.parameters.smoothing;
    // A stored value outside the list leaves nothing selected; SmoothingSelected then sees -1 and
    // keeps the stored value.
    smoothingCombo_->setCurrentIndex(s >= 0 && s < smoothingCombo_->count() ? s : -1);
    ShowEstimator(estimatorCombo_, CurrData.parameters.estimator);
}

void ParametersPage::ShowReturnsRatio() {
    const int funds = CurrData.selected_fund_count();
    // The cast keeps the fraction: 60 returns over 8 funds show 7.5 with two decimals. With no
    // fund selected the label is emptied, which also avoids dividing by zero.
    returnsRatio_->setText(
        funds > 0 ? Qs(FillIn(LoadResString(sid::kLabelReturnsPerFund),
                              {regional().FormatFixed(CurrData.parameters.return_count / double(funds), 2)}))
                  : QString());
}

void ParametersPage::ShowProblemType() {
    // An exclusive group refuses to uncheck its current button, so exclusivity is lifted while all
    // are cleared. Clearing first also makes the later setChecked a real change, so toggled fires
    // and the fixed value is shown afresh even when the type is the same as before.
    problemTypeGroup_->setExclusive(false);
    for (QRadioButton* b : problemTypeButtons_) b->setChecked(false);
    problemTypeGroup_->setExclusive(true);
    const ProblemTypeRow* type = FindProblemType(CurrData.parameters.problem_type);
    if (!type) {
        fixedValueLabel_->clear();
        fixedValueEdit_->clear();
        return;
    }
    problemTypeButtons_[static_cast<size_t>(type->type)]->setChecked(true);  // its handler shows the fixed value
}

QString ParametersPage::FixedText(ProblemType t) const {
    // Works on a copy with the type replaced, so the value belonging to t can be read before, or
    // without, t becoming the definition's type. A type without a value gives an empty text.
    AnalysisParameters p = CurrData.parameters;
    p.problem_type = t;
    const std::optional<double> v = FixedValue(p);
    return v ? Number(*v) : QString();
}

void ParametersPage::ShowFixedValue(ProblemType t) {
    fixedValueEdit_->setText(FixedText(t));
    // The types that take no value have nothing to type there.
    fixedValueEdit_->setEnabled(FixedValueMember(t) != nullptr);
}

void ParametersPage::ShowParameterFields() {
    lastDateEdit_->setText(Qs(regional().FormatDate(CurrData.parameters.last_date)));
    returnCountEdit_->setText(Number(CurrData.parameters.return_count));
    ShowReturnsRatio();
    lagEdit_->setText(Number(CurrData.parameters.lag));
    lambdaEdit_->setText(Number(CurrData.parameters.lambda));
}

void ParametersPage::OptionClicked(int i) {
    // Indexes the table by the type's value, so ProblemTypes() must list the types in the order of
    // their values, starting at 0.
    const ProblemTypeRow& type = ProblemTypes()[static_cast<size_t>(i)];
    fixedValueLabel_->setText(Qs(LoadResString(type.fixed_label)));
    ShowFixedValue(type.type);
    // Taken before the type is written, so that RecordParameters can see the change and undo can
    // restore the earlier type.
    const auto before = CurrData.parameters;
    CurrData.parameters.problem_type = type.type;
    RecordParameters(before);
}

void ParametersPage::SmoothingSelected() {
    const int i = smoothingCombo_->currentIndex();
    const auto before = CurrData.parameters;
    if (i >= 0) CurrData.parameters.smoothing = i;
    RecordParameters(before);
}

void ParametersPage::EstimatorSelected() {
    const std::string id = ChosenEstimator(estimatorCombo_);
    const auto before = CurrData.parameters;
    // An empty id means no estimator is chosen; the stored one then stays.
    if (!id.empty()) CurrData.parameters.estimator = id;
    RecordParameters(before);
}

// A parameter written is one undoable edit; what Store copies at once (the
// smoothing window's "Aplicar") is one edit too.
void ParametersPage::RecordParameters(const AnalysisParameters& before) {
    // While Store runs, the single steps are not recorded; Store compares the whole set itself at
    // the end.
    if (storing_) return;
    const auto after = CurrData.parameters;
    if (after == before) return;
    // The edits outlive this call. Capturing d by reference binds to the Definition itself, not to
    // the local name, so the definition must live as long as the undo stack can run them; the
    // refresh needs this page alive in the same way.
    Definition& d = CurrData;
    // The parameters already hold the new values here. Both functions assign the complete set, so
    // running the first one again changes nothing.
    Record(new DefinitionEdit(
        QString(), [&d, after] { d.parameters = after; }, [&d, before] { d.parameters = before; }, [this] { Fill(); }));
}

// Gives the name SetParameter knows a field by. For the fixed value the answer depends on the
// current problem type, and CheckField uses it just to learn whether there is anything to check.
const char* ParametersPage::MemberOf(QLineEdit* field) const {
    if (field == lastDateEdit_) return "ldata";
    if (field == returnCountEdit_) return "nreturns";
    if (field == lagEdit_) return "lag";
    if (field == lambdaEdit_) return "lambda";
    if (field == fixedValueEdit_)
        return FixedValueMember(CurrData.parameters.problem_type);  // nullptr: nothing is checked or written
    return nullptr;
}

bool ParametersPage::CheckField(QLineEdit* field) {
    const char* member = MemberOf(field);
    if (!member) return true;
    const auto before = CurrData.parameters;
    const std::string text = field->text().toStdString();
    // The model's setters parse, check and write in one call and answer a message on failure,
    // nothing on success.
    auto msg = field == fixedValueEdit_ ? SetFixedValue(CurrData.parameters, text)
                                        : SetParameter(CurrData.parameters, member, text);
    if (!msg) {
        RecordParameters(before);
        // The ratio label is derived from the count, so it is refreshed as soon as a new count is
        // accepted.
        if (field == returnCountEdit_) ShowReturnsRatio();
        return true;
    }
    // A refused text stays in the field for correction, and no edit is recorded.
    host().Message(*msg, kAppTitle, Icon::None, Buttons::OK);
    return false;
}

void ParametersPage::Store() {
    const auto before = CurrData.parameters;
    // Must be cleared again before RecordParameters below, which would otherwise return at once
    // and leave the changes out of the undo stack.
    storing_ = true;
    StoreFields();
    storing_ = false;
    RecordParameters(before);
}

void ParametersPage::StoreFields() {
    // Results of the checks are not used here: a field that fails shows its message and the
    // remaining ones are still stored.
    SmoothingSelected();
    EstimatorSelected();
    CheckField(returnCountEdit_);
    CheckField(lambdaEdit_);
    // A field left without its check (its page changed with the focus in it,
    // or the window was not active) and still showing a text that is not the
    // definition's value is checked now.
    for (QLineEdit* f : {lastDateEdit_, lagEdit_, fixedValueEdit_})
        if (f->text() != Shown(f)) CheckField(f);
}

// Covers the three fields StoreFields compares. Any other field would fall through to the
// fixed-value case, so a new caller needs a branch of its own. Answering the field's own text
// makes the comparison come out equal, which skips the check.
QString ParametersPage::Shown(QLineEdit* field) const {
    if (field == lastDateEdit_) return Qs(regional().FormatDate(CurrData.parameters.last_date));
    if (field == lagEdit_) return Number(CurrData.parameters.lag);
    // The types that take no value check and write nothing.
    return FixedValueMember(CurrData.parameters.problem_type) ? FixedText(CurrData.parameters.problem_type)
                                                              : field->text();
}

// The funds page may have changed the count of funds.
void ParametersPage::Entered() { ShowReturnsRatio(); }

void ParametersPage::SolveClicked() { emit solveRequested(); }

bool ParametersPage::eventFilter(QObject* o, QEvent* e) {
    if (o == solveButton_) {
        // Return without a modifier presses the button as a click would. Answering true ends the
        // key's handling here, so it is not acted on a second time.
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
                solveButton_->click();
                return true;
            }
        }
        return false;
    }
    return false;
}

}  // namespace merivo
