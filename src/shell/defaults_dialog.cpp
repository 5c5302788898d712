/*
 * Edits the application's default parameters and default database. The constructor fills the
 * fields from the live defaults record, and from then on the edits stay in the widgets and in tdb_
 * and connect_. Original and DefaultDB change only that dialog state. accept checks the text
 * fields into a scratch set of parameters and copies it to the record once all have passed, so a
 * cancel or a bad field leaves the record untouched.
 */
#include "shell/defaults_dialog.h"

#include <QComboBox>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "core/regional.h"
#include "core/strings.h"
#include "model/defaults.h"
#include "model/parameter_checks.h"
#include "model/protect.h"
#include "optimiser/problem_types.h"
#include "widgets/estimator_field.h"
#include "widgets/field_checks.h"
#include "widgets/form_texts.h"
#include "shell/database_choice.h"
#include "shell/dialog_parts.h"

namespace merivo {

namespace {

// The object name has to be set here, before FieldLabel builds the label's own name from it.
QLineEdit* TextField(const char* name, int tip, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setToolTip(IdText(tip));
    return e;
}

// Entries keep the order of items, and the dialog stores a position rather than a caption, so
// reordering a list changes what stored indexes mean.
QComboBox* ListField(const char* name, int tip, const std::vector<int>& items, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setToolTip(IdText(tip));
    for (int id : items) c->addItem(QString::fromStdString(LoadResString(id)));
    return c;
}

// A stored index outside the list shows its first entry.
void SelectIndex(QComboBox* c, int index) { c->setCurrentIndex(index >= 0 && index < c->count() ? index : 0); }

}  // namespace

DefaultsDialog::DefaultsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmDefaults"));
    setProperty("tag", IdText(sid::kDefaultValues));
    setModal(true);

    std::vector<int> types;
    // accept casts the chosen position straight to ProblemType, so the rows of ProblemTypes() have
    // to stand in the order of the enum's values.
    for (const ProblemTypeRow& t : ProblemTypes()) types.push_back(t.caption);
    problemTypeCombo_ = ListField("Combo2", sid::kTipDefaultProblem, types, this);
    fixedValueEdit_ = TextField("rvalue", sid::kTipDefaultFixedValue, this);
    smoothingCombo_ =
        ListField("Combo1", sid::kTipDefaultSmoothing, {sid::kSmoothingExponential, sid::kSmoothingLinear}, this);
    lambdaEdit_ = TextField("lambda", sid::kTipDefaultLambda, this);
    lastDateEdit_ = TextField("ldata", sid::kTipDefaultLastDate, this);
    returnCountEdit_ = TextField("nreturns", sid::kTipDefaultReturnsCount, this);
    lagEdit_ = TextField("lag", sid::kTipDefaultLag, this);
    pointCountEdit_ = TextField("npunts", sid::kTipDefaultPoints, this);
    rateEdit_ = TextField("tint", sid::kTipDefaultRate, this);
    estimatorCombo_ = EstimatorField("estimator", sid::kTipDefaultEstimator, this);

    // Two columns of labelled fields: label 0, field 1, gap 2, label 3, field 4.
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    grid->setColumnMinimumWidth(2, 16);
    // The label goes in col and the field in the column after it. With col 0 and span 4, the
    // problem type's field covers columns 1 to 4, the full width beside its label; with col 3 and
    // the default span a field takes column 4 alone.
    auto place = [&](int tag, QWidget* field, int row, int col, int span = 1) {
        grid->addWidget(FieldLabel(tag, field, this), row, col);
        grid->addWidget(field, row, col + 1, 1, span);
    };
    place(sid::kDefaultProblemLabel, problemTypeCombo_, 0, 0, 4);
    place(sid::kFixedValue, fixedValueEdit_, 1, 0);
    place(sid::kSmoothingLabel, smoothingCombo_, 1, 3);
    place(sid::kLambdaLabel, lambdaEdit_, 2, 0);
    place(sid::kLastDateLabel, lastDateEdit_, 2, 3);
    place(sid::kReturnsCountLabel, returnCountEdit_, 3, 0);
    place(sid::kLagLabel, lagEdit_, 3, 3);
    place(sid::kDefaultPointsLabel, pointCountEdit_, 4, 0);
    place(sid::kDefaultRateLabel, rateEdit_, 4, 3);
    place(sid::kLabelEstimator, estimatorCombo_, 5, 0);

    auto* dbFrame = new QGroupBox(this);
    dbFrame->setObjectName(QStringLiteral("fraDB"));
    connectStringLabel_ = new QLabel(dbFrame);
    connectStringLabel_->setObjectName(QStringLiteral("connectstring"));
    connectStringLabel_->setToolTip(IdText(sid::kTipDefaultDatabase));
    connectStringLabel_->setFrameShape(QFrame::StyledPanel);
    connectStringLabel_->setFrameShadow(QFrame::Sunken);
    // Room for two lines of text, so a short connection text and a wrapped one take the same
    // height.
    connectStringLabel_->setMinimumHeight(fontMetrics().height() * 2 + 8);
    connectStringLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* defaultDB = new QPushButton(QStringLiteral("Default DB ..."), dbFrame);
    defaultDB->setObjectName(QStringLiteral("defaultDB"));
    defaultDB->setProperty("tag", IdText(sid::kDefaultsDatabase));
    // An auto-default button becomes the dialog's default while it has the focus; switched off,
    // Enter stays with OK.
    defaultDB->setAutoDefault(false);
    auto* dbRow = new QHBoxLayout(dbFrame);
    dbRow->addWidget(connectStringLabel_, 1);
    dbRow->addWidget(defaultDB, 0, Qt::AlignTop);

    auto* original = new QPushButton(QStringLiteral("Original values"), this);
    original->setObjectName(QStringLiteral("Original"));
    original->setProperty("tag", IdText(sid::kDefaultsOriginal));
    original->setAutoDefault(false);
    QDialogButtonBox* buttons = OkCancelButtons(this, "OKButton", "CancelButton");
    // The reset role triggers neither accepted nor rejected, so pressing this button does not
    // close the dialog; its click is connected separately below.
    buttons->addButton(original, QDialogButtonBox::ResetRole);
    // Pressing a button must not first move the focus out of a field (that
    // would check it): Cancel and Original work whatever the fields hold, OK
    // checks every field itself.
    for (QAbstractButton* b : buttons->buttons()) b->setFocusPolicy(Qt::TabFocus);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(dbFrame);
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 72);

    QWidget* order[] = {problemTypeCombo_, fixedValueEdit_,  smoothingCombo_, lambdaEdit_,
                        lastDateEdit_,     returnCountEdit_, lagEdit_,        pointCountEdit_,
                        rateEdit_,         estimatorCombo_,  defaultDB};
    // Links each widget to the one before it, so a new field needs a place in order as well as in
    // the grid.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    // OK reports the first failure in this order, which is not the tab order: with both the last
    // date and lambda wrong, the message is about the date.
    textFields_ = {{lastDateEdit_, ParamMember::last_date},
                   {returnCountEdit_, ParamMember::return_count},
                   {lagEdit_, ParamMember::lag},
                   {lambdaEdit_, ParamMember::lambda},
                   {fixedValueEdit_, ParamMember::fixed_value},
                   {pointCountEdit_, ParamMember::point_count},
                   {rateEdit_, ParamMember::rate}};
    // point_count and rate are checked by OK only.
    for (const auto& [e, m] : textFields_) {
        if (e == pointCountEdit_ || e == rateEdit_) continue;
        SetLeaveCheck(e, [this, e = e, m = m] {
            // Leaving a field only needs the verdict, so the value is written to a throwaway
            // object and neither the record nor the other fields are affected.
            AnalysisParameters scratch;
            return CheckField(e, m, scratch);
        });
    }
    for (QLineEdit* e :
         {fixedValueEdit_, lambdaEdit_, lastDateEdit_, returnCountEdit_, lagEdit_, pointCountEdit_, rateEdit_})
        SelectAllOnEntry(e);

    connect(original, &QPushButton::clicked, this, &DefaultsDialog::Original);
    connect(defaultDB, &QPushButton::clicked, this, &DefaultsDialog::DefaultDB);

    LoadFormTexts(this);

    const DefaultsRecord& r = defaults();
    const Regional& rg = regional();
    // Counts are written as plain integers, while the date and the decimal values go through the
    // user's regional format.
    returnCountEdit_->setText(QString::number(r.parameters.return_count));
    lastDateEdit_->setText(QString::fromStdString(rg.FormatDate(r.parameters.last_date)));
    lagEdit_->setText(QString::fromStdString(rg.FormatGeneral(r.parameters.lag)));
    lambdaEdit_->setText(QString::fromStdString(rg.FormatGeneral(r.parameters.lambda)));
    pointCountEdit_->setText(QString::number(r.parameters.point_count));
    rateEdit_->setText(QString::fromStdString(rg.FormatGeneral(r.parameters.rate)));
    fixedValueEdit_->setText(QString::fromStdString(rg.FormatGeneral(r.parameters.fixed_value)));
    ShowDatabase(r.source_type, r.connect_string);
    // The smoothing list has two entries, so a stored 0 or 1 is shown as it is, while -1 or 2
    // shows entry 0. Pressing OK then stores that 0 in place of the old index.
    SelectIndex(smoothingCombo_, r.parameters.smoothing);
    SelectIndex(problemTypeCombo_, r.parameters.problem_type);
    ShowEstimator(estimatorCombo_, r.parameters.estimator);
    problemTypeCombo_->setFocus();
}

void DefaultsDialog::ShowDatabase(SourceType source_type, const std::string& connect) {
    tdb_ = source_type;
    // Keeps the full text for OK to store. The label receives a masked copy with break points
    // added, so the connection must never be read back from it.
    connect_ = connect;
    SetWrappingText(connectStringLabel_, QString::fromStdString(MaskConnectPassword(connect)));
}

bool DefaultsDialog::CheckField(QLineEdit* field, ParamMember m, AnalysisParameters& scratch) {
    // SetParameter answers with a message when it refuses the text and with nothing when it took
    // the value into scratch.
    auto message = SetParameter(scratch, m, field->text().toStdString());
    if (!message) return true;
    ShowFieldMessage(this, *message);
    return false;
}

// Puts the built-in values into the fields and the database label. The defaults record keeps its
// old values until OK, so Cancel still undoes this.
void DefaultsDialog::Original() {
    const DefaultsRecord b = BuiltInDefaults();
    const Regional& rg = regional();
    returnCountEdit_->setText(QString::number(b.parameters.return_count));
    lastDateEdit_->setText(QString::fromStdString(rg.FormatDate(b.parameters.last_date)));
    lagEdit_->setText(QString::fromStdString(rg.FormatGeneral(b.parameters.lag)));
    lambdaEdit_->setText(QString::fromStdString(rg.FormatGeneral(b.parameters.lambda)));
    pointCountEdit_->setText(QString::number(b.parameters.point_count));
    rateEdit_->setText(QString::fromStdString(rg.FormatGeneral(b.parameters.rate)));
    fixedValueEdit_->setText(QString::fromStdString(rg.FormatGeneral(b.parameters.fixed_value)));
    ShowDatabase(b.source_type, b.connect_string);
    // Set without the range check of SelectIndex: the built-in indexes are relied on to lie within
    // their lists.
    smoothingCombo_->setCurrentIndex(b.parameters.smoothing);
    problemTypeCombo_->setCurrentIndex(b.parameters.problem_type);
    ShowEstimator(estimatorCombo_, b.parameters.estimator);
}

// Type and text are replaced together, and only after a successful check; a cancel at either step
// leaves the database shown before. No OpenSource is passed, as only the description is stored and
// no document is bound.
void DefaultsDialog::DefaultDB() {
    const SourceType tipo = AskDatabaseType(this);
    if (tipo == SourceType::None) return;
    if (tipo == SourceType::Odbc) {
        if (auto text = ChooseCheckedOdbcSource(this)) ShowDatabase(SourceType::Odbc, *text);
    } else {
        if (auto path = ChooseCheckedDatabaseFile(this)) ShowDatabase(SourceType::File, *path);
    }
}

void DefaultsDialog::accept() {
    // Every field is checked here too: Enter on OK does not leave the field.
    AnalysisParameters scratch;
    // Stops at the first field that fails, so the user sees one message at a time. Returning
    // without QDialog::accept keeps the dialog open with the typed texts intact.
    for (const auto& [field, member] : textFields_) {
        if (!CheckField(field, member, scratch)) {
            activateWindow();  // the message box may leave no window active
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Every field above wrote its member; the two lists give the rest.
    scratch.smoothing = smoothingCombo_->currentIndex();
    // The position in the list is the enum value, as the list was filled in table order.
    scratch.problem_type = static_cast<ProblemType>(problemTypeCombo_->currentIndex());
    // A stored id the table does not know stays until another is chosen.
    if (const std::string id = ChosenEstimator(estimatorCombo_); !id.empty())
        scratch.estimator = id;
    else
        scratch.estimator = defaults().parameters.estimator;
    DefaultsRecord& r = defaults();
    // Replaces the whole parameter set. A member added to AnalysisParameters therefore needs a
    // field here or a copy from the old record, or OK resets it to its initial value.
    r.parameters = scratch;
    r.connect_string = connect_;
    r.source_type = tdb_;
    QDialog::accept();
}

// Returns once the dialog is closed and tells nothing of the outcome; callers find the result in
// defaults().
void ShowDefaultsDialog(QWidget* parent) {
    DefaultsDialog dialog(parent);
    dialog.exec();
}

}  // namespace merivo
