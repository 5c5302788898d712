/*
 * Runs the dialog that charts smoothing weights and hands the chosen values to a document window.
 * The constructor builds the widgets, fills the fields from the active document window or else
 * from the defaults, and plots once. DrawWeights is the gate: it reads the three fields and either
 * charts them or shows a zero plot with a message, and Apply copies the values out only after it
 * succeeds. CheckReturns and CheckLambda apply the parameter page's rules when a field is left,
 * without redrawing.
 */
#include "lists/smoothing_window.h"

#include <cmath>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/smoothing_weights.h"
#include "core/host.h"
#include "core/regional.h"
#include "core/strings.h"
#include "model/definition.h"
#include "model/defaults.h"
#include "model/parameter_checks.h"
#include "widgets/app_refs.h"
#include "widgets/chart_view.h"
#include "widgets/field_checks.h"
#include "widgets/form_texts.h"

namespace merivo {

namespace {

void Say(int id) { host().Message(LoadResString(id), kAppTitle, Icon::None, Buttons::OK); }

// Follows the regional settings, as Text does when it writes a number; text that is not a number
// gives no value.
std::optional<double> Number(const QString& text) { return regional().ParseNumber(text.toStdString()); }

QString Text(double v) { return QString::fromStdString(regional().FormatGeneral(v)); }

// Only the string's id is stored here, in the tag property. The caption itself comes when the
// constructor calls LoadFormTexts, so labels must exist before that call.
QLabel* LabelFor(QWidget* field, int id, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setProperty("tag", IdText(id));
    l->setBuddy(field);
    return l;
}

}  // namespace

SmoothingWindow::SmoothingWindow(QWidget* parent)
    : QDialog(parent),
      returnCountEdit(new QLineEdit(this)),
      lambdaEdit(new QLineEdit(this)),
      smoothingCombo(new QComboBox(this)),
      weightsChart(new XYChartView(this)),
      applyButton(new QPushButton(this)),
      okButton(new QPushButton(this)),
      cancelButton(new QPushButton(this)) {
    setObjectName(QStringLiteral("frmSuavitzat"));
    setProperty("tag", IdText(sid::kSmoothingTitle));
    returnCountEdit->setObjectName(QStringLiteral("snreturns"));
    returnCountEdit->setToolTip(IdText(sid::kTipSmoothingReturns));
    lambdaEdit->setObjectName(QStringLiteral("slambda"));
    lambdaEdit->setToolTip(IdText(sid::kTipSmoothingLambda));
    smoothingCombo->setObjectName(QStringLiteral("Combo1"));
    smoothingCombo->setToolTip(IdText(sid::kTipStudySmoothingType));
    weightsChart->setObjectName(QStringLiteral("MSChart1"));
    applyButton->setObjectName(QStringLiteral("sapply"));
    applyButton->setProperty("tag", IdText(sid::kSmoothingApply));
    okButton->setObjectName(QStringLiteral("butok"));
    okButton->setProperty("tag", IdText(sid::kSmoothingOk));
    cancelButton->setObjectName(QStringLiteral("butko"));
    cancelButton->setProperty("tag", IdText(sid::kSmoothingExit));

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setProperty("tag", IdText(sid::kSmoothingParamsFrame));
    auto* form = new QFormLayout(frame);
    form->addRow(LabelFor(returnCountEdit, sid::kSmoothingReturnsLabel, frame), returnCountEdit);
    form->addRow(LabelFor(lambdaEdit, sid::kSmoothingLambdaLabel, frame), lambdaEdit);
    form->addRow(smoothingCombo);
    smoothingCombo->setMaximumWidth(220);
    returnCountEdit->setMaximumWidth(110);
    lambdaEdit->setMaximumWidth(110);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(applyButton);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    // QDialog makes its push buttons auto-default, so a focused Apply or exit button would
    // otherwise take the Enter key from okButton.
    applyButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    okButton->setDefault(true);  // Enter redraws

    auto* top = new QHBoxLayout;
    top->addWidget(frame, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(weightsChart, 1);
    weightsChart->setMinimumSize(480, 300);
    setTabOrder(returnCountEdit, lambdaEdit);
    setTabOrder(lambdaEdit, smoothingCombo);
    setTabOrder(smoothingCombo, applyButton);
    setTabOrder(applyButton, okButton);
    setTabOrder(okButton, cancelButton);
    setTabOrder(cancelButton, weightsChart);

    SelectAllOnEntry(returnCountEdit);
    SelectAllOnEntry(lambdaEdit);
    SetLeaveCheck(returnCountEdit, [this] { return CheckReturns(); });
    SetLeaveCheck(lambdaEdit, [this] { return CheckLambda(); });
    connect(applyButton, &QPushButton::clicked, this, &SmoothingWindow::Apply);
    connect(okButton, &QPushButton::clicked, this, &SmoothingWindow::DrawWeights);
    // Rejecting closes the dialog without touching the document; values reach it through Apply
    // alone.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // The window's load.
    LoadFormTexts(this);
    // Both accessible names are copied from texts that LoadFormTexts sets, so these lines must
    // follow it.
    smoothingCombo->setAccessibleName(smoothingCombo->toolTip());
    weightsChart->setAccessibleName(windowTitle());
    InitWeightsChart();
    // Null when no document window is active or the active one does not offer these fields; the
    // three loaders then use the defaults.
    auto* doc = dynamic_cast<SmoothingFields*>(ActiveDocumentWindow());
    LoadReturnsField(doc);
    LoadLambdaField(doc);
    LoadSmoothingTypes(doc);
    // Connected only after the fields are filled, so the first plot comes from the explicit call
    // below, with all three values in place.
    connect(smoothingCombo, &QComboBox::currentIndexChanged, this, &SmoothingWindow::DrawWeights);
    // Selecting the type is what plots the weights as the window opens.
    DrawWeights();
}

void SmoothingWindow::ZeroPlot(int rows) {
    // At least one point is kept, so the chart never receives an empty list.
    QList<QPointF> zeros(rows < 1 ? 1 : rows, QPointF(0, 0));
    weightsChart->SetPoints(zeros);
}

// A placeholder until the first DrawWeights, as large as the zero plot for 100 returns (count + 1
// points).
void SmoothingWindow::InitWeightsChart() { ZeroPlot(101); }

void SmoothingWindow::LoadReturnsField(SmoothingFields* doc) {
    QLineEdit* field = doc ? doc->ReturnCountField() : nullptr;
    // The document's text is copied as typed once it parses as a number. Its range is not tested
    // here; DrawWeights does that.
    if (field && Number(field->text()))
        returnCountEdit->setText(field->text());
    else
        returnCountEdit->setText(QString::number(defaults().parameters.return_count));
}

void SmoothingWindow::LoadLambdaField(SmoothingFields* doc) {
    QLineEdit* field = doc ? doc->LambdaField() : nullptr;
    if (field && Number(field->text()))
        lambdaEdit->setText(field->text());
    else
        lambdaEdit->setText(Text(defaults().parameters.lambda));
}

void SmoothingWindow::LoadSmoothingTypes(SmoothingFields* doc) {
    // Clearing, adding and selecting all change the index. Blocking the signals keeps a
    // half-filled list from triggering DrawWeights once that is connected.
    const QSignalBlocker block(smoothingCombo);
    smoothingCombo->clear();
    // The item's position is itself the smoothing type passed to LambdaIsValid and DrawWeights, so
    // the order of these two items must not change.
    smoothingCombo->addItem(QString::fromStdString(LoadResString(sid::kSmoothingExponential)));  // 0 exponencial
    smoothingCombo->addItem(QString::fromStdString(LoadResString(sid::kSmoothingLinear)));  // 1 linial
    int t = defaults().parameters.smoothing;
    QComboBox* list = doc ? doc->SmoothingField() : nullptr;
    // An index of -1 means nothing is selected in the document, and the default type stays.
    if (list && list->currentIndex() >= 0) t = list->currentIndex();
    smoothingCombo->setCurrentIndex(t);
}

bool SmoothingWindow::CheckReturns() {
    // The parameter page's rule for the number of returns; nothing is kept.
    AnalysisParameters scratch;
    // SetParameter returns a message when it refuses the text, so a filled result is the failure.
    if (auto message = SetParameter(scratch, ParamMember::return_count, returnCountEdit->text().toStdString())) {
        host().Message(*message, kAppTitle, Icon::None, Buttons::OK);
        return false;
    }
    return true;
}

bool SmoothingWindow::CheckLambda() {
    // The parameter page's rule for lambda, then the smoothing's range.
    AnalysisParameters scratch;
    if (auto message = SetParameter(scratch, ParamMember::lambda, lambdaEdit->text().toStdString())) {
        host().Message(*message, kAppTitle, Icon::None, Buttons::OK);
        return false;
    }
    // Uses the value SetParameter has just stored, so it has to come second. The range depends on
    // the type selected now: a lambda accepted for one type may be refused for the other.
    if (!LambdaIsValid(scratch.lambda, smoothingCombo->currentIndex())) {
        Say(sid::kMsgLambdaForSmoothing);
        return false;
    }
    return true;
}

// The count is checked before lambda because the zero plot shown for a bad lambda is sized by it.
bool SmoothingWindow::DrawWeights() {
    const auto lambda = Number(lambdaEdit->text());
    const int t = smoothingCombo->currentIndex();
    const auto n = Number(returnCountEdit->text());
    // A count the weights cannot have (not a number, negative, past 16 bits)
    // plots nothing and says what the field needs.
    if (!n || *n < 0 || *n > 32767) {
        ZeroPlot(1);
        Say(sid::kMsgReturnsCount);
        return false;
    }
    // The limits were tested before rounding, so 32767.4 is refused and the conversion to int
    // cannot overflow. Halves go to the even neighbour in the default rounding mode: 2.5 gives 2
    // and 3.5 gives 4.
    const auto count = static_cast<int>(std::nearbyint(*n));
    if (!lambda || !LambdaIsValid(*lambda, t)) {
        // Keeps the chart at count + 1 points: 100 returns give 101 zeros.
        ZeroPlot(count + 1);
        // Called for its message, which tells a refusal by the parameter page's rule from one by
        // the smoothing's range.
        CheckLambda();
        return false;
    }
    try {
        // Any type other than kSmoothExponential is plotted with the linear table.
        weightsChart->SetData(t == kSmoothExponential ? ExponentialWeightTable(*lambda, count)
                                                      : LinearWeightTable(*lambda, count));
    } catch (const std::exception&) {
        // A coefficient that passes the rule but whose weights overflow.
        ZeroPlot(count + 1);
        Say(sid::kMsgLambdaForSmoothing);
        return false;
    }
    return true;
}

void SmoothingWindow::Apply() {
    if (!DrawWeights()) return;
    // Looked up at each call and not kept from the constructor, so the dialog holds no pointer to
    // a document window that may have closed since.
    auto* doc = dynamic_cast<SmoothingFields*>(ActiveDocumentWindow());
    if (!doc) return;
    // A document may lack any of the three fields; those it lacks are skipped.
    if (QLineEdit* f = doc->ReturnCountField()) f->setText(returnCountEdit->text());
    if (QLineEdit* f = doc->LambdaField()) f->setText(lambdaEdit->text());
    if (QComboBox* f = doc->SmoothingField()) f->setCurrentIndex(smoothingCombo->currentIndex());
    // Comes last because it gathers the document's fields, which must already hold the new values.
    doc->StoreParameters();
}

}  // namespace merivo
