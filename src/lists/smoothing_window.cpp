#include "lists/smoothing_window.h"

#include <cmath>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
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

std::optional<double> Number(const QString& text) { return regional().ParseNumber(text.toStdString()); }

QString Text(double v) { return QString::fromStdString(regional().FormatGeneral(v)); }

// The document window's operation get_data_tab(page), whatever integer type
// its page argument has.
void InvokeGetDataTab(QObject* doc, int page) {
    const QMetaObject* mo = doc->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.name() != "get_data_tab" || m.parameterCount() != 1) continue;
        switch (m.parameterType(0)) {
            case QMetaType::Short: m.invoke(doc, Q_ARG(short, static_cast<short>(page))); return;
            case QMetaType::Int: m.invoke(doc, Q_ARG(int, page)); return;
            default: break;
        }
    }
}

QLabel* LabelFor(QWidget* field, int id, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setProperty("tag", IdText(id));
    l->setBuddy(field);
    return l;
}

}  // namespace

SmoothingWindow::SmoothingWindow(QWidget* parent)
    : QDialog(parent),
      snreturns(new QLineEdit(this)),
      slambda(new QLineEdit(this)),
      Combo1(new QComboBox(this)),
      MSChart1(new XYChartView(this)),
      sapply(new QPushButton(this)),
      butok(new QPushButton(this)),
      butko(new QPushButton(this)) {
    setObjectName(QStringLiteral("frmSuavitzat"));
    setProperty("tag", IdText(sid::kSmoothingTitle));
    snreturns->setObjectName(QStringLiteral("snreturns"));
    snreturns->setToolTip(IdText(sid::kTipSmoothingReturns));
    slambda->setObjectName(QStringLiteral("slambda"));
    slambda->setToolTip(IdText(sid::kTipSmoothingLambda));
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setToolTip(IdText(sid::kTipStudySmoothingType));
    MSChart1->setObjectName(QStringLiteral("MSChart1"));
    sapply->setObjectName(QStringLiteral("sapply"));
    sapply->setProperty("tag", IdText(sid::kSmoothingApply));
    butok->setObjectName(QStringLiteral("butok"));
    butok->setProperty("tag", IdText(sid::kSmoothingOk));
    butko->setObjectName(QStringLiteral("butko"));
    butko->setProperty("tag", IdText(sid::kSmoothingExit));

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setProperty("tag", IdText(sid::kSmoothingParamsFrame));
    auto* form = new QFormLayout(frame);
    form->addRow(LabelFor(snreturns, sid::kSmoothingReturnsLabel, frame), snreturns);
    form->addRow(LabelFor(slambda, sid::kSmoothingLambdaLabel, frame), slambda);
    form->addRow(Combo1);
    Combo1->setMaximumWidth(220);
    snreturns->setMaximumWidth(110);
    slambda->setMaximumWidth(110);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(sapply);
    buttons->addWidget(butok);
    buttons->addWidget(butko);
    buttons->addStretch(1);
    sapply->setAutoDefault(false);
    butko->setAutoDefault(false);
    butok->setDefault(true);  // Enter redraws

    auto* top = new QHBoxLayout;
    top->addWidget(frame, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(MSChart1, 1);
    MSChart1->setMinimumSize(480, 300);
    setTabOrder(snreturns, slambda);
    setTabOrder(slambda, Combo1);
    setTabOrder(Combo1, sapply);
    setTabOrder(sapply, butok);
    setTabOrder(butok, butko);
    setTabOrder(butko, MSChart1);

    SelectAllOnEntry(snreturns);
    SelectAllOnEntry(slambda);
    SetLeaveCheck(snreturns, [this] { return CheckReturns(); });
    SetLeaveCheck(slambda, [this] { return CheckLambda(); });
    connect(sapply, &QPushButton::clicked, this, &SmoothingWindow::Apply);
    connect(butok, &QPushButton::clicked, this, &SmoothingWindow::DrawWeights);
    connect(butko, &QPushButton::clicked, this, &QDialog::reject);

    // The window's load.
    LoadFormTexts(this);
    Combo1->setAccessibleName(Combo1->toolTip());
    MSChart1->setAccessibleName(windowTitle());
    InitWeightsChart();
    QWidget* doc = ActiveDocumentWindow();
    LoadReturnsField(doc);
    LoadLambdaField(doc);
    LoadSmoothingTypes(doc);
    connect(Combo1, &QComboBox::currentIndexChanged, this, &SmoothingWindow::DrawWeights);
    // Selecting the type is what plots the weights as the window opens.
    DrawWeights();
}

void SmoothingWindow::ZeroPlot(int rows) {
    QList<QPointF> zeros(rows < 1 ? 1 : rows, QPointF(0, 0));
    MSChart1->SetPoints(zeros);
}

void SmoothingWindow::InitWeightsChart() { ZeroPlot(101); }

void SmoothingWindow::LoadReturnsField(QWidget* doc) {
    auto* field = doc ? doc->findChild<QLineEdit*>(QStringLiteral("nreturns")) : nullptr;
    if (field && Number(field->text()))
        snreturns->setText(field->text());
    else
        snreturns->setText(QString::number(defaults().parameters.return_count));
}

void SmoothingWindow::LoadLambdaField(QWidget* doc) {
    auto* field = doc ? doc->findChild<QLineEdit*>(QStringLiteral("lambda")) : nullptr;
    if (field && Number(field->text()))
        slambda->setText(field->text());
    else
        slambda->setText(Text(defaults().parameters.lambda));
}

void SmoothingWindow::LoadSmoothingTypes(QWidget* doc) {
    const QSignalBlocker block(Combo1);
    Combo1->clear();
    Combo1->addItem(QString::fromStdString(LoadResString(sid::kSmoothingExponential)));  // 0 exponencial
    Combo1->addItem(QString::fromStdString(LoadResString(sid::kSmoothingLinear)));  // 1 linial
    int t = defaults().parameters.smoothing;
    auto* list = doc ? doc->findChild<QComboBox*>(QStringLiteral("suavitzat")) : nullptr;
    if (list && list->currentIndex() >= 0) t = list->currentIndex();
    Combo1->setCurrentIndex(t);
}

bool SmoothingWindow::CheckReturns() {
    // The parameter page's rule for the number of returns; nothing is kept.
    AnalysisParameters scratch;
    if (auto message = SetParameter(scratch, ParamMember::return_count, snreturns->text().toStdString())) {
        host().Message(*message, kAppTitle, Icon::None, Buttons::OK);
        return false;
    }
    return true;
}

bool SmoothingWindow::CheckLambda() {
    // The parameter page's rule for lambda, then the smoothing's range.
    AnalysisParameters scratch;
    if (auto message = SetParameter(scratch, ParamMember::lambda, slambda->text().toStdString())) {
        host().Message(*message, kAppTitle, Icon::None, Buttons::OK);
        return false;
    }
    if (!LambdaIsValid(scratch.lambda, Combo1->currentIndex())) {
        Say(sid::kMsgLambdaForSmoothing);
        return false;
    }
    return true;
}

bool SmoothingWindow::DrawWeights() {
    const auto lambda = Number(slambda->text());
    const int t = Combo1->currentIndex();
    const auto n = Number(snreturns->text());
    // A count the weights cannot have (not a number, negative, past 16 bits)
    // plots nothing and says what the field needs.
    if (!n || *n < 0 || *n > 32767) {
        ZeroPlot(1);
        Say(sid::kMsgReturnsCount);
        return false;
    }
    const auto count = static_cast<int>(std::nearbyint(*n));
    if (!lambda || !LambdaIsValid(*lambda, t)) {
        ZeroPlot(count + 1);
        CheckLambda();
        return false;
    }
    try {
        MSChart1->SetData(t == kSmoothExponential ? ExponentialWeightTable(*lambda, count)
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
    QWidget* doc = ActiveDocumentWindow();
    if (!doc) return;
    if (auto* f = doc->findChild<QLineEdit*>(QStringLiteral("nreturns"))) f->setText(snreturns->text());
    if (auto* f = doc->findChild<QLineEdit*>(QStringLiteral("lambda"))) f->setText(slambda->text());
    if (auto* f = doc->findChild<QComboBox*>(QStringLiteral("suavitzat"))) f->setCurrentIndex(Combo1->currentIndex());
    InvokeGetDataTab(doc, 2);
}

}  // namespace merivo
