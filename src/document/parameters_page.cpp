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
    tpGroup_ = new QButtonGroup(this);
    for (const ProblemTypeRow& type : ProblemTypes()) {
        const int i = type.type;
        auto* b = new QRadioButton(IdText(type.caption), frameTypes);
        b->setObjectName(QStringLiteral("Tp%1").arg(i));
        b->setProperty("tag", IdText(type.caption));
        tpGroup_->addButton(b, i);
        typesLayout->addWidget(b);
        Tp_[static_cast<size_t>(i)] = b;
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
    rvalue_ = Field("rvalue", sid::kTipFixedValue, frameFixed);
    Label9_ = FieldLabel("Label9", QString(), rvalue_, nullptr, frameFixed);
    Label9_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Tipus interes (%)  ")));
    fixedLayout->addWidget(Label9_);
    fixedLayout->addWidget(rvalue_, 1);

    auto* frameParams = new QGroupBox(IdText(sid::kOptimisationParamsFrame), this);
    frameParams->setObjectName(QStringLiteral("Frame3"));
    frameParams->setProperty("tag", IdText(sid::kOptimisationParamsFrame));
    auto* grid = new QGridLayout(frameParams);
    grid->setVerticalSpacing(4);
    ldata_ = Field("ldata", sid::kTipLastDate, frameParams);
    nreturns_ = Field("nreturns", sid::kTipReturnsCount, frameParams);
    lag_ = Field("lag", sid::kTipLag, frameParams);
    lambda_ = Field("lambda", sid::kTipLambda, frameParams);
    suavitzat_ = new QComboBox(frameParams);
    suavitzat_->setObjectName(QStringLiteral("suavitzat"));
    suavitzat_->setToolTip(IdText(sid::kTipSmoothingType));
    estimator_ = EstimatorField("estimator", sid::kTipEstimator, frameParams);
    // Its longest name must not widen the page past the window's design.
    estimator_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    estimator_->setMinimumContentsLength(8);
    const struct {
        const char* label;
        int tag;
        QWidget* field;
    } rows[] = {{"Label1", sid::kLastDateLabel, ldata_},
                {"Label2", sid::kReturnsCountLabel, nreturns_},
                {"Label3", sid::kLagLabel, lag_},
                {"Label4", sid::kLambdaLabel, lambda_},
                {"Label5", sid::kSmoothingLabel, suavitzat_},
                {"Label6", sid::kLabelEstimator, estimator_}};
    int r = 0;
    // Beside the count: how many returns each fund's variance restriction_rows on.
    returnsRatio_ = new QLabel(frameParams);
    returnsRatio_->setObjectName(QStringLiteral("returnsRatio"));
    for (const auto& row : rows) {
        grid->addWidget(FieldLabel(row.label, IdText(row.tag), nullptr, row.field, frameParams), r, 0);
        if (row.field == nreturns_) {
            auto* beside = new QHBoxLayout;
            beside->addWidget(nreturns_, 1);
            beside->addWidget(returnsRatio_, 0);
            grid->addLayout(beside, r, 1);
        } else {
            grid->addWidget(row.field, r, 1);
        }
        ++r;
    }
    grid->setColumnStretch(1, 1);

    Exec_ = new QPushButton(IdText(sid::kSolveButton), this);
    Exec_->setObjectName(QStringLiteral("Exec"));
    Exec_->setProperty("tag", IdText(sid::kSolveButton));
    Exec_->installEventFilter(this);
    connect(Exec_, &QPushButton::clicked, this, &ParametersPage::ExecClicked);

    auto* left = new QVBoxLayout;
    left->addWidget(frameTypes);
    left->addWidget(frameFixed);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(frameParams);
    right->addStretch(1);
    auto* execRow = new QHBoxLayout;
    execRow->addStretch(1);
    execRow->addWidget(Exec_);
    right->addLayout(execRow);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(8, 8, 8, 8);
    top->addLayout(left, 1);
    top->addLayout(right, 1);

    for (QLineEdit* f : {ldata_, nreturns_, lag_, lambda_, rvalue_}) {
        SetLeaveCheck(f, [this, f] { return CheckField(f); });
        SelectAllOnEntry(f);
    }
    connect(suavitzat_, &QComboBox::activated, this, [this] { SmoothingSelected(); });
    connect(estimator_, &QComboBox::activated, this, [this] { EstimatorSelected(); });

    // Tab order: the options, the fixed value, then the parameters and Exec.
    std::vector<QWidget*> order(Tp_.begin(), Tp_.end());
    order.insert(order.end(), {rvalue_, ldata_, nreturns_, lag_, lambda_, suavitzat_, estimator_, Exec_});
    for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);

    InitSmoothingList();
}

void ParametersPage::InitSmoothingList() {
    suavitzat_->clear();
    suavitzat_->addItem(Qs(LoadResString(sid::kSmoothingExponential)));
    suavitzat_->addItem(Qs(LoadResString(sid::kSmoothingLinear)));
    ShowSmoothingType();
}

void ParametersPage::Fill() {
    ShowSmoothingType();
    ShowProblemType();
    ShowParameterFields();
}

void ParametersPage::ShowSmoothingType() {
    const int s = CurrData.parameters.smoothing;
    suavitzat_->setCurrentIndex(s >= 0 && s < suavitzat_->count() ? s : -1);
    ShowEstimator(estimator_, CurrData.parameters.estimator);
}

void ParametersPage::ShowReturnsRatio() {
    const int funds = CurrData.selected_fund_count();
    returnsRatio_->setText(
        funds > 0 ? Qs(FillIn(LoadResString(sid::kLabelReturnsPerFund),
                              {regional().FormatFixed(CurrData.parameters.return_count / double(funds), 2)}))
                  : QString());
}

void ParametersPage::ShowProblemType() {
    tpGroup_->setExclusive(false);
    for (QRadioButton* b : Tp_) b->setChecked(false);
    tpGroup_->setExclusive(true);
    const ProblemTypeRow* type = FindProblemType(CurrData.parameters.problem_type);
    if (!type) {
        Label9_->clear();
        rvalue_->clear();
        return;
    }
    Tp_[static_cast<size_t>(type->type)]->setChecked(true);  // its handler shows the fixed value
}

QString ParametersPage::FixedText(ProblemType t) const {
    AnalysisParameters p = CurrData.parameters;
    p.problem_type = t;
    const std::optional<double> v = FixedValue(p);
    return v ? Number(*v) : QString();
}

void ParametersPage::ShowFixedValue(ProblemType t) {
    rvalue_->setText(FixedText(t));
    // The types that take no value have nothing to type there.
    rvalue_->setEnabled(FixedValueMember(t) != nullptr);
}

void ParametersPage::ShowParameterFields() {
    ldata_->setText(Qs(regional().FormatDate(CurrData.parameters.last_date)));
    nreturns_->setText(Number(CurrData.parameters.return_count));
    ShowReturnsRatio();
    lag_->setText(Number(CurrData.parameters.lag));
    lambda_->setText(Number(CurrData.parameters.lambda));
}

void ParametersPage::OptionClicked(int i) {
    const ProblemTypeRow& type = ProblemTypes()[static_cast<size_t>(i)];
    Label9_->setText(Qs(LoadResString(type.fixed_label)));
    ShowFixedValue(type.type);
    const auto before = CurrData.parameters;
    CurrData.parameters.problem_type = type.type;
    RecordParameters(before);
}

void ParametersPage::SmoothingSelected() {
    const int i = suavitzat_->currentIndex();
    const auto before = CurrData.parameters;
    if (i >= 0) CurrData.parameters.smoothing = i;
    RecordParameters(before);
}

void ParametersPage::EstimatorSelected() {
    const std::string id = ChosenEstimator(estimator_);
    const auto before = CurrData.parameters;
    if (!id.empty()) CurrData.parameters.estimator = id;
    RecordParameters(before);
}

// A parameter written is one undoable edit; what Store copies at once (the
// smoothing window's "Aplicar") is one edit too.
void ParametersPage::RecordParameters(const AnalysisParameters& before) {
    if (storing_) return;
    const auto after = CurrData.parameters;
    if (after == before) return;
    Definition& d = CurrData;
    Record(new DefinitionEdit(
        QString(), [&d, after] { d.parameters = after; }, [&d, before] { d.parameters = before; }, [this] { Fill(); }));
}

const char* ParametersPage::MemberOf(QLineEdit* field) const {
    if (field == ldata_) return "ldata";
    if (field == nreturns_) return "nreturns";
    if (field == lag_) return "lag";
    if (field == lambda_) return "lambda";
    if (field == rvalue_)
        return FixedValueMember(CurrData.parameters.problem_type);  // nullptr: nothing is checked or written
    return nullptr;
}

bool ParametersPage::CheckField(QLineEdit* field) {
    const char* member = MemberOf(field);
    if (!member) return true;
    const auto before = CurrData.parameters;
    const std::string text = field->text().toStdString();
    auto msg =
        field == rvalue_ ? SetFixedValue(CurrData.parameters, text) : SetParameter(CurrData.parameters, member, text);
    if (!msg) {
        RecordParameters(before);
        if (field == nreturns_) ShowReturnsRatio();
        return true;
    }
    host().Message(*msg, kAppTitle, Icon::None, Buttons::OK);
    return false;
}

void ParametersPage::Store() {
    const auto before = CurrData.parameters;
    storing_ = true;
    StoreFields();
    storing_ = false;
    RecordParameters(before);
}

void ParametersPage::StoreFields() {
    SmoothingSelected();
    EstimatorSelected();
    CheckField(nreturns_);
    CheckField(lambda_);
    // A field left without its check (its page changed with the focus in it,
    // or the window was not active) and still showing a text that is not the
    // definition's value is checked now.
    for (QLineEdit* f : {ldata_, lag_, rvalue_})
        if (f->text() != Shown(f)) CheckField(f);
}

QString ParametersPage::Shown(QLineEdit* field) const {
    if (field == ldata_) return Qs(regional().FormatDate(CurrData.parameters.last_date));
    if (field == lag_) return Number(CurrData.parameters.lag);
    // The types that take no value check and write nothing.
    return FixedValueMember(CurrData.parameters.problem_type) ? FixedText(CurrData.parameters.problem_type)
                                                              : field->text();
}

// The funds page may have changed the count of funds.
void ParametersPage::Entered() { ShowReturnsRatio(); }

void ParametersPage::ExecClicked() { emit execRequested(); }

bool ParametersPage::eventFilter(QObject* o, QEvent* e) {
    if (o == Exec_) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
                Exec_->click();
                return true;
            }
        }
        return false;
    }
    return false;
}

}  // namespace merivo
