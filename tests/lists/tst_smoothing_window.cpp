// The smoothing investigation window over the real main window and document
// windows: the plot as it opens, the type and coefficient rules, the field
// checks on leaving, and "Aplicar" into the active document window.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "analysis/smoothing_weights.h"
#include "core/regional.h"
#include "core/strings.h"
#include "document/document_window.h"
#include "model/definition.h"
#include "model/defaults.h"
#include "lists/smoothing_window.h"
#include "widgets/chart_view.h"
#include "shell/main_window.h"
#include "support/recording_host.h"
#include "support_qt/desktop.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;

namespace {

// Opens the smoothing window over a started desktop, changes its public widgets and compares the
// plotted points, the recorded messages and the document's parameters. A test first fills the
// document's fields through OpenDocument, because the window takes its starting values from them
// when it is constructed. Messages go to a recording host instead of the screen, so a test can
// count them. Ys reduces the chart to its heights for tests in which the horizontal positions
// don't matter.
std::vector<double> Ys(const XYChartView* chart) {
    std::vector<double> y;
    for (const QPointF& p : chart->Points()) y.push_back(p.y());
    return y;
}

}  // namespace

// Qt Test uses one object for the whole run, so init and cleanup rebuild the desktop and host
// around each slot, and around each row of a data-driven slot. State kept in other members would
// leak from one test into the next.
class SmoothingWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<qtest::Desktop> desk_;
    // Borrowed from desk_ and set again by init; it must not be used once cleanup has reset the
    // desktop.
    MainWindow* main_ = nullptr;
    std::unique_ptr<test::RecordingHost> host_;

    // Document1 with its parameter fields set as given (the values the
    // window reads are the fields' texts).
    DocumentWindow* OpenDocument(const char* n, const char* lambda, int type) {
        DocumentWindow* doc = main_->Documents().first();
        doc->ShowPage(2);
        // The fields are found by object name and type, so these strings must match the names the
        // document window gives its widgets.
        doc->findChild<QLineEdit*>(QStringLiteral("nreturns"))->setText(QString::fromLatin1(n));
        doc->findChild<QLineEdit*>(QStringLiteral("lambda"))->setText(QString::fromLatin1(lambda));
        doc->findChild<QComboBox*>(QStringLiteral("suavitzat"))->setCurrentIndex(type);
        return doc;
    }
    std::vector<std::string> Messages() const { return host_->MessageTexts(); }

private slots:
    void init() {
        desk_ = std::make_unique<qtest::Desktop>();
        main_ = desk_->Start();
        host_ = std::make_unique<test::RecordingHost>();
    }
    void cleanup() {
        // Teardown runs in the reverse order of init: the host goes before the desktop it was
        // created after.
        host_.reset();
        desk_.reset();
    }

    void opensWithTheDocumentsValuesPlotted() {
        OpenDocument("60", "20", kSmoothExponential);
        SmoothingWindow w(main_);
        QCOMPARE(w.windowTitle(), QStringLiteral("Investigació del suavitzat"));
        QCOMPARE(w.returnCountEdit->text(), QStringLiteral("60"));
        QCOMPARE(w.lambdaEdit->text(), QStringLiteral("20"));
        QCOMPARE(w.smoothingCombo->currentIndex(), 0);
        QCOMPARE(w.smoothingCombo->itemText(0), QStringLiteral("exponencial"));
        QCOMPARE(w.smoothingCombo->itemText(1), QStringLiteral("linial"));
        const QList<QPointF> pts = w.weightsChart->Points();
        // A count of 60 gives 61 points, because the table runs from index 0 to 60 inclusive.
        QCOMPARE(pts.size(), 61);
        // The expected values come from the shared weight table, so this checks that the window
        // plots that table for its own field values, not the formula behind it.
        const SmoothingWeights want = ExponentialWeightTable(20, 60);
        for (int i = 0; i <= 60; ++i) {
            QCOMPARE(pts[i].x(), want[size_t(i)][0]);
            QCOMPARE(pts[i].y(), want[size_t(i)][1]);
        }
        QVERIFY(Messages().empty());
    }

    void noDocumentStartsFromTheDefaults() {
        main_->Action("mnuFileClose")->trigger();  // the save question answered No
        // The close may finish only after further events have run, so the test waits for the
        // document list to become empty.
        QTRY_VERIFY(main_->Documents().isEmpty());
        SmoothingWindow w(main_);
        QCOMPARE(w.returnCountEdit->text(), QString::number(defaults().parameters.return_count));
        // The field shows the coefficient in the regional number format, so the expected text is
        // built with the same formatter and the test doesn't depend on a decimal separator.
        QCOMPARE(w.lambdaEdit->text(), QString::fromStdString(regional().FormatGeneral(defaults().parameters.lambda)));
        QCOMPARE(w.smoothingCombo->currentIndex(), defaults().parameters.smoothing);
        QCOMPARE(w.weightsChart->Points().size(), defaults().parameters.return_count + 1);
        w.Apply();  // changes nothing, fails nothing
    }

    void aCoefficientTheTypeRefusesEmptiesThePlot() {
        OpenDocument("10", "0.5", kSmoothLinear);
        SmoothingWindow w(main_);
        QCOMPARE(w.weightsChart->Points().size(), 11);  // linear takes any coefficient
        QVERIFY(Messages().empty());
        // Changing the type is enough to redraw and check; no button is pressed. The exponential
        // type refuses the 0.5 that the linear type has just plotted.
        w.smoothingCombo->setCurrentIndex(kSmoothExponential);
        QCOMPARE(Messages(), std::vector<std::string>{LoadResString(sid::kMsgLambdaForSmoothing)});
        QCOMPARE(host_->messages[0].caption, std::string(kAppTitle));
        QCOMPARE(host_->messages[0].icon, Icon::None);
        // An emptied plot keeps its 10 + 1 points and sets their heights to zero.
        QCOMPARE(Ys(w.weightsChart), std::vector<double>(11, 0.0));

        // The text changes while the type is still exponential, and the message count below shows
        // that this adds no message. With the linear type a coefficient of 0 weights the 10
        // returns equally, so each height is 1 / 10 = 0.1.
        w.lambdaEdit->setText(QStringLiteral("0"));
        w.smoothingCombo->setCurrentIndex(kSmoothLinear);
        QCOMPARE(Ys(w.weightsChart), std::vector<double>(11, 0.1));
        QCOMPARE(Messages().size(), size_t(1));
    }

    void leavingAFieldRunsItsCheck_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("message");  // 0: accepted
        QTest::newRow("returns 2") << "snreturns"
                                   << "2" << sid::kMsgReturnsCount;
        // The check looks at the text and not just its value: 3.0 and 03 both equal 3 but are
        // refused, while a plain 3 is the smallest count shown to pass.
        QTest::newRow("returns 3.0") << "snreturns"
                                     << "3.0" << sid::kMsgReturnsCount;
        QTest::newRow("returns 03") << "snreturns"
                                    << "03" << sid::kMsgReturnsCount;
        QTest::newRow("returns 3") << "snreturns"
                                   << "3" << 0;
        QTest::newRow("lambda text") << "slambda"
                                     << "x" << sid::kMsgLambdaNotReal;
        QTest::newRow("lambda 0.5 exponential") << "slambda"
                                                << "0.5" << sid::kMsgLambdaForSmoothing;
        // A negative coefficient is not refused for its sign: -3 passes for the exponential type
        // where 0.5 does not.
        QTest::newRow("lambda -3 exponential") << "slambda"
                                               << "-3" << 0;
    }
    void leavingAFieldRunsItsCheck() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, message);
        OpenDocument("60", "20", kSmoothExponential);
        SmoothingWindow w(main_);
        w.show();
        w.activateWindow();
        // Only an active window can give keyboard focus to a field, so the focus steps below must
        // wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* edit = w.findChild<QLineEdit*>(field);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Typing replaces the old text only once the selection is in place; before that the new
        // characters would be added to the 60 or 20 already there.
        QTRY_COMPARE(edit->selectedText(), edit->text());  // entering selects the whole text
        QTest::keyClicks(edit, text);
        QCOMPARE(edit->text(), text);
        // Tab moves the focus out of the field, and that is what runs the check.
        QTest::keyClick(edit, Qt::Key_Tab);
        if (message) {
            QCOMPARE(Messages(), std::vector<std::string>{LoadResString(message)});
            QTRY_VERIFY(edit->hasFocus());  // given back after the message
        } else {
            QVERIFY(Messages().empty());
            QVERIFY(!edit->hasFocus());
        }
    }

    void applyChangesTheDocumentAndKeepsTheWindowOpen() {
        DocumentWindow* doc = OpenDocument("60", "20", kSmoothExponential);
        SmoothingWindow w(main_);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.returnCountEdit->setText(QStringLiteral("120"));
        w.lambdaEdit->setText(QStringLiteral("-0.5"));
        w.smoothingCombo->setCurrentIndex(kSmoothLinear);
        QTest::mouseClick(w.applyButton, Qt::LeftButton);
        QVERIFY(w.isVisible());
        // Both the document's widgets and its stored parameters are compared, since applying has
        // to change the two together.
        QCOMPARE(doc->findChild<QLineEdit*>("nreturns")->text(), QStringLiteral("120"));
        QCOMPARE(doc->findChild<QLineEdit*>("lambda")->text(), QStringLiteral("-0.5"));
        QCOMPARE(doc->findChild<QComboBox*>("suavitzat")->currentIndex(), kSmoothLinear);
        QCOMPARE(doc->CurrData().parameters.return_count, 120);
        QCOMPARE(doc->CurrData().parameters.lambda, -0.5);
        QCOMPARE(doc->CurrData().parameters.smoothing, kSmoothLinear);
        QCOMPARE(w.weightsChart->Points().size(), 121);

        // A coefficient the type refuses: nothing reaches the document.
        w.smoothingCombo->setCurrentIndex(kSmoothExponential);
        // The type change has already posted its own refusal. Clearing it makes sure that the
        // single message compared next comes from the Apply click.
        host_->messages.clear();
        QTest::mouseClick(w.applyButton, Qt::LeftButton);
        QCOMPARE(Messages(), std::vector<std::string>{LoadResString(sid::kMsgLambdaForSmoothing)});
        QCOMPARE(doc->findChild<QComboBox*>("suavitzat")->currentIndex(), kSmoothLinear);
        QCOMPARE(doc->CurrData().parameters.smoothing, kSmoothLinear);

        QTest::mouseClick(w.okButton, Qt::LeftButton);  // OK redraws, never closes
        QVERIFY(w.isVisible());
        QTest::mouseClick(w.cancelButton, Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    void aCountTheWeightsCannotHavePlotsNothing() {
        OpenDocument("60", "20", kSmoothExponential);
        SmoothingWindow w(main_);
        w.returnCountEdit->setText(QStringLiteral("-5"));
        // Setting the text from code does not leave the field, so the drawing itself has to refuse
        // the count and report it by returning false.
        QVERIFY(!w.DrawWeights());
        QCOMPARE(Messages(), std::vector<std::string>{LoadResString(sid::kMsgReturnsCount)});
        // The chart is left with one point, not an empty series.
        QCOMPARE(w.weightsChart->Points().size(), 1);
    }
};

MERIVO_QTEST_MAIN(SmoothingWindowTest)
#include "tst_smoothing_window.moc"
