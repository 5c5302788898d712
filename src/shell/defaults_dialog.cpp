#include "shell/defaults_dialog.h"

#include <QComboBox>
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

QLineEdit* TextField(const char* name, int tip, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setToolTip(IdText(tip));
    return e;
}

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
    for (const ProblemTypeRow& t : ProblemTypes()) types.push_back(t.caption);
    Combo2_ = ListField("Combo2", sid::kTipDefaultProblem, types, this);
    rvalue_ = TextField("rvalue", sid::kTipDefaultFixedValue, this);
    Combo1_ = ListField("Combo1", sid::kTipDefaultSmoothing, {sid::kSmoothingExponential, sid::kSmoothingLinear}, this);
    lambda_ = TextField("lambda", sid::kTipDefaultLambda, this);
    ldata_ = TextField("ldata", sid::kTipDefaultLastDate, this);
    nreturns_ = TextField("nreturns", sid::kTipDefaultReturnsCount, this);
    lag_ = TextField("lag", sid::kTipDefaultLag, this);
    npunts_ = TextField("npunts", sid::kTipDefaultPoints, this);
    tint_ = TextField("tint", sid::kTipDefaultRate, this);
    estimator_ = EstimatorField("estimator", sid::kTipDefaultEstimator, this);

    // Two columns of labelled fields: label 0, field 1, gap 2, label 3, field 4.
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    grid->setColumnMinimumWidth(2, 16);
    auto place = [&](int tag, QWidget* field, int row, int col, int span = 1) {
        grid->addWidget(FieldLabel(tag, field, this), row, col);
        grid->addWidget(field, row, col + 1, 1, span);
    };
    place(sid::kDefaultProblemLabel, Combo2_, 0, 0, 4);
    place(sid::kFixedValue, rvalue_, 1, 0);
    place(sid::kSmoothingLabel, Combo1_, 1, 3);
    place(sid::kLambdaLabel, lambda_, 2, 0);
    place(sid::kLastDateLabel, ldata_, 2, 3);
    place(sid::kReturnsCountLabel, nreturns_, 3, 0);
    place(sid::kLagLabel, lag_, 3, 3);
    place(sid::kDefaultPointsLabel, npunts_, 4, 0);
    place(sid::kDefaultRateLabel, tint_, 4, 3);
    place(sid::kLabelEstimator, estimator_, 5, 0);

    auto* dbFrame = new QGroupBox(this);
    dbFrame->setObjectName(QStringLiteral("fraDB"));
    connectstring_ = new QLabel(dbFrame);
    connectstring_->setObjectName(QStringLiteral("connectstring"));
    connectstring_->setToolTip(IdText(sid::kTipDefaultDatabase));
    connectstring_->setFrameShape(QFrame::StyledPanel);
    connectstring_->setFrameShadow(QFrame::Sunken);
    connectstring_->setMinimumHeight(fontMetrics().height() * 2 + 8);
    connectstring_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* defaultDB = new QPushButton(QStringLiteral("Default DB ..."), dbFrame);
    defaultDB->setObjectName(QStringLiteral("defaultDB"));
    defaultDB->setProperty("tag", IdText(sid::kDefaultsDatabase));
    defaultDB->setAutoDefault(false);
    auto* dbRow = new QHBoxLayout(dbFrame);
    dbRow->addWidget(connectstring_, 1);
    dbRow->addWidget(defaultDB, 0, Qt::AlignTop);

    auto* original = new QPushButton(QStringLiteral("Original values"), this);
    original->setObjectName(QStringLiteral("Original"));
    original->setProperty("tag", IdText(sid::kDefaultsOriginal));
    original->setAutoDefault(false);
    QDialogButtonBox* buttons = OkCancelButtons(this, "OKButton", "CancelButton");
    buttons->addButton(original, QDialogButtonBox::ResetRole);
    // Pressing a button must not first move the focus out of a field (that
    // would check it): Cancel and Original work whatever the fields hold, OK
    // checks every field itself.
    for (QPushButton* b : {original, buttons->findChild<QPushButton*>(QStringLiteral("OKButton")),
                           buttons->findChild<QPushButton*>(QStringLiteral("CancelButton"))})
        b->setFocusPolicy(Qt::TabFocus);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(dbFrame);
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 72);

    QWidget* order[] = {Combo2_, rvalue_, Combo1_, lambda_,    ldata_,   nreturns_,
                        lag_,    npunts_, tint_,   estimator_, defaultDB};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    textFields_ = {
        {ldata_, ParamMember::last_date}, {nreturns_, ParamMember::return_count}, {lag_, ParamMember::lag},
        {lambda_, ParamMember::lambda},   {rvalue_, ParamMember::fixed_value},    {npunts_, ParamMember::point_count},
        {tint_, ParamMember::rate}};
    // point_count and rate are checked by OK only.
    for (const auto& [e, m] : textFields_) {
        if (e == npunts_ || e == tint_) continue;
        SetLeaveCheck(e, [this, e = e, m = m] {
            AnalysisParameters scratch;
            return CheckField(e, m, scratch);
        });
    }
    for (QLineEdit* e : {rvalue_, lambda_, ldata_, nreturns_, lag_, npunts_, tint_}) SelectAllOnEntry(e);

    connect(original, &QPushButton::clicked, this, &DefaultsDialog::Original);
    connect(defaultDB, &QPushButton::clicked, this, &DefaultsDialog::DefaultDB);

    LoadFormTexts(this);

    const DefaultsRecord& r = defaults();
    const Regional& rg = regional();
    nreturns_->setText(QString::number(r.parameters.return_count));
    ldata_->setText(QString::fromStdString(rg.FormatDate(r.parameters.last_date)));
    lag_->setText(QString::fromStdString(rg.FormatGeneral(r.parameters.lag)));
    lambda_->setText(QString::fromStdString(rg.FormatGeneral(r.parameters.lambda)));
    npunts_->setText(QString::number(r.parameters.point_count));
    tint_->setText(QString::fromStdString(rg.FormatGeneral(r.parameters.rate)));
    rvalue_->setText(QString::fromStdString(rg.FormatGeneral(r.parameters.fixed_value)));
    ShowDatabase(r.source_type, r.connect_string);
    SelectIndex(Combo1_, r.parameters.smoothing);
    SelectIndex(Combo2_, r.parameters.problem_type);
    ShowEstimator(estimator_, r.parameters.estimator);
    Combo2_->setFocus();
}

void DefaultsDialog::ShowDatabase(SourceType source_type, const std::string& connect) {
    tdb_ = source_type;
    connect_ = connect;
    SetWrappingText(connectstring_, QString::fromStdString(MaskConnectPassword(connect)));
}

bool DefaultsDialog::CheckField(QLineEdit* field, ParamMember m, AnalysisParameters& scratch) {
    auto message = SetParameter(scratch, m, field->text().toStdString());
    if (!message) return true;
    ShowFieldMessage(this, *message);
    return false;
}

void DefaultsDialog::Original() {
    const DefaultsRecord b = BuiltInDefaults();
    const Regional& rg = regional();
    nreturns_->setText(QString::number(b.parameters.return_count));
    ldata_->setText(QString::fromStdString(rg.FormatDate(b.parameters.last_date)));
    lag_->setText(QString::fromStdString(rg.FormatGeneral(b.parameters.lag)));
    lambda_->setText(QString::fromStdString(rg.FormatGeneral(b.parameters.lambda)));
    npunts_->setText(QString::number(b.parameters.point_count));
    tint_->setText(QString::fromStdString(rg.FormatGeneral(b.parameters.rate)));
    rvalue_->setText(QString::fromStdString(rg.FormatGeneral(b.parameters.fixed_value)));
    ShowDatabase(b.source_type, b.connect_string);
    Combo1_->setCurrentIndex(b.parameters.smoothing);
    Combo2_->setCurrentIndex(b.parameters.problem_type);
    ShowEstimator(estimator_, b.parameters.estimator);
}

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
    for (const auto& [field, member] : textFields_) {
        if (!CheckField(field, member, scratch)) {
            activateWindow();  // the message box may leave no window active
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Every field above wrote its member; the two lists give the rest.
    scratch.smoothing = Combo1_->currentIndex();
    scratch.problem_type = static_cast<ProblemType>(Combo2_->currentIndex());
    // A stored id the table does not know stays until another is chosen.
    if (const std::string id = ChosenEstimator(estimator_); !id.empty())
        scratch.estimator = id;
    else
        scratch.estimator = defaults().parameters.estimator;
    DefaultsRecord& r = defaults();
    r.parameters = scratch;
    r.connect_string = connect_;
    r.source_type = tdb_;
    QDialog::accept();
}

void ShowDefaultsDialog(QWidget* parent) {
    DefaultsDialog dialog(parent);
    dialog.exec();
}

}  // namespace merivo
