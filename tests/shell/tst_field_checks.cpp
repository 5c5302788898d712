// Leave checks and entry selection on real widgets, and the chart's copy key.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "widgets/chart_view.h"
#include "widgets/field_checks.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;

namespace {

// A window with a checked field, a second field, a button and a check box.
struct Form {
    // The widget members are built in declaration order, so w exists before it is passed as parent
    // to the others, and it deletes them when the form goes. The lambdas below hold this, so a
    // Form has to stay where it was built: use it as a local and don't copy it.
    QWidget w;
    QLineEdit* field = new QLineEdit(&w);
    // Created right after field, so it comes next in the tab order: an accepted Tab from field
    // lands here.
    QLineEdit* other = new QLineEdit(&w);
    QPushButton* button = new QPushButton(QStringLiteral("&Go"), &w);
    QCheckBox* box = new QCheckBox(QStringLiteral("box"), &w);
    int checks = 0, clicks = 0;
    // Read at the moment the check runs, so a test can still set it after the form is built.
    bool withMessage = false;

    Form() {
        auto* l = new QVBoxLayout(&w);
        for (QWidget* c : {static_cast<QWidget*>(field), static_cast<QWidget*>(other), static_cast<QWidget*>(button),
                           static_cast<QWidget*>(box)})
            l->addWidget(c);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        // Counts before it judges, so checks also shows a check that ran twice for one leave. Just
        // the exact text "ok" is accepted.
        SetLeaveCheck(field, [this] {
            ++checks;
            const bool ok = field->text() == QLatin1String("ok");
            // The box runs its own event loop inside the check, so its answer has to be arranged
            // before the focus is moved.
            if (!ok && withMessage) QMessageBox::information(&w, QStringLiteral("Tarquel"), QStringLiteral("no"));
            return ok;
        });
        w.show();
        w.activateWindow();
        field->setFocus();
    }
};

}  // namespace

// Each test but the chart's builds its own Form, so the counters start at zero, and waits for the
// window to be active, since widgets have the focus only in an active window. The tests then try
// to leave the field by key, mouse or window change and compare how often the check ran with where
// the focus and the clicks went.
class FieldChecks : public QObject {
    Q_OBJECT
private slots:
    void refusedLeaveKeepsTheFocusAndDropsTheClick_data() {
        QTest::addColumn<bool>("withMessage");
        QTest::newRow("silent check") << false;
        QTest::newRow("check with a message box") << true;
    }
    // Four ways out are tried in turn with a text the check refuses: Tab, a click on the button, a
    // click on the check box and the button's access key. One check for each makes the running
    // count 1, 2, 3 and 4; the third is covered by the final comparison.
    void refusedLeaveKeepsTheFocusAndDropsTheClick() {
        QFETCH(bool, withMessage);
        Form f;
        f.withMessage = withMessage;
        QVERIFY(QTest::qWaitForWindowActive(&f.w));
        QTRY_VERIFY(f.field->hasFocus());
        f.field->setText(QStringLiteral("bad"));
        // Called anew before every attempt, because one answer serves one box. In the silent row
        // it gives null, and the waits on seen are skipped.
        auto answer = [&] { return withMessage ? qtest::AnswerMessageBox(QMessageBox::Ok) : nullptr; };

        auto seen = answer();
        QTest::keyClick(f.field, Qt::Key_Tab);
        // Waits instead of comparing at once, as the focus may come back only after more events
        // have run.
        QTRY_VERIFY(f.field->hasFocus());
        QCOMPARE(f.checks, 1);
        if (seen) QTRY_VERIFY(seen->seen);

        seen = answer();
        QTest::mouseClick(f.button, Qt::LeftButton);
        if (seen) QTRY_VERIFY(seen->seen);
        QTRY_VERIFY(f.field->hasFocus());
        QCOMPARE(f.clicks, 0);
        QCOMPARE(f.checks, 2);

        seen = answer();
        QTest::mouseClick(f.box, Qt::LeftButton);
        if (seen) QTRY_VERIFY(seen->seen);
        QTRY_VERIFY(f.field->hasFocus());
        QVERIFY(!f.box->isChecked());

        seen = answer();
        // Sent to the window and not to the button: the "&" in "&Go" makes Alt+G a shortcut of the
        // whole window.
        QTest::keyClick(&f.w, Qt::Key_G, Qt::AltModifier);  // the button's access key
        if (seen) QTRY_VERIFY(seen->seen);
        // An access key presses the button down and releases it a moment later, so a click count
        // of 0 alone could simply be too early. The button being up shows that no click is still
        // to come.
        QVERIFY2(!f.button->isDown(), "no animated click under way");
        QCOMPARE(f.clicks, 0);
        QTRY_VERIFY(f.field->hasFocus());
        QCOMPARE(f.checks, 4);
    }

    void acceptedLeaveLetsTheFocusGo() {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w));
        f.field->setText(QStringLiteral("ok"));
        QTest::keyClick(f.field, Qt::Key_Tab);
        QTRY_VERIFY(f.other->hasFocus());
        QCOMPARE(f.checks, 1);
        // Leaving other runs no check, as it has none, so going back to field leaves the count
        // alone. The total of 3 is the Tab, the mouse click and the access key.
        f.field->setFocus();
        QTest::mouseClick(f.button, Qt::LeftButton);
        QCOMPARE(f.clicks, 1);
        f.field->setFocus();
        QTest::keyClick(&f.w, Qt::Key_G, Qt::AltModifier);
        // The access key's click is animated and arrives later, so this one is waited for; the
        // mouse click above counts at once.
        QTRY_COMPARE(f.clicks, 2);
        QCOMPARE(f.checks, 3);  // the access key's leave is checked once
    }

    void anotherWindowRunsNoCheck() {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w));
        // A text the check would refuse, so that a check run by the window change could not pass
        // unnoticed as an accepted one.
        f.field->setText(QStringLiteral("bad"));
        QWidget second;
        second.show();
        second.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&second));
        QCOMPARE(f.checks, 0);
        // While another window is active the field has no focus, so none is reported; once the
        // form is active again the same field is found, which can take a few events.
        QCOMPARE(CheckedFieldWithFocus(&f.w), nullptr);
        f.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.w));
        QTRY_COMPARE(CheckedFieldWithFocus(&f.w), f.field);
        QVERIFY(!RunLeaveCheck(f.field));
        QVERIFY(RunLeaveCheck(f.other));  // no check: accepted
    }

    void hiddenOrDisabledFieldRunsNoCheck() {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w));
        QTRY_VERIFY(f.field->hasFocus());
        f.field->setText(QStringLiteral("bad"));
        f.field->hide();  // as when its page is changed
        QVERIFY(!f.field->hasFocus());
        f.field->show();
        // Hiding took the focus away, so it is given back first; otherwise disabling the field
        // would be no leave at all.
        f.field->setFocus();
        f.field->setEnabled(false);
        QVERIFY(!f.field->hasFocus());
        // A check put off to the event loop would run here and be counted.
        qtest::RunPostedEvents();
        QCOMPARE(f.checks, 0);
    }

    void entrySelectsTheWholeText() {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w));
        SelectAllOnEntry(f.other);
        // Tab has to get past the field's check before the entry into other can be seen.
        f.field->setText(QStringLiteral("ok"));
        f.other->setText(QStringLiteral("250"));
        QTest::keyClick(f.field, Qt::Key_Tab);
        QTRY_COMPARE(f.other->selectedText(), QStringLiteral("250"));
        f.field->setFocus();
        // A plain click would set the cursor and drop the selection, so entry by mouse is tested
        // apart from entry by Tab.
        QTest::mouseClick(f.other, Qt::LeftButton);
        QTRY_COMPARE(f.other->selectedText(), QStringLiteral("250"));
    }

    void chartCopiesItselfWithCtrlOrAltC() {
        XYChartView chart;
        chart.SetData({{1, 0.25}, {2, 0.75}});
        chart.resize(400, 300);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        struct Case {
            Qt::KeyboardModifiers mods;
            bool copies;
        };
        // Shift+C must leave the clipboard alone; Ctrl+C, Ctrl+Shift+C and Alt+C must each fill
        // it.
        for (Case c : {Case{Qt::ShiftModifier, false}, Case{Qt::ControlModifier, true},
                       Case{Qt::ControlModifier | Qt::ShiftModifier, true}, Case{Qt::AltModifier, true}}) {
            // Emptied in every round, or the copy of the round before would pass for this one's.
            QApplication::clipboard()->clear();
            QTest::keyClick(&chart, Qt::Key_C, c.mods);
            const QMimeData* m = QApplication::clipboard()->mimeData();
            QCOMPARE(m && m->hasImage(), c.copies);
            if (c.copies) {
                // The text has one line for a point, x and y parted by a tab and closed by CR LF,
                // the last line too: {1, 0.25} gives "1", tab, "0.25". The picture beside it has
                // the size of the widget.
                QCOMPARE(m->text(), QStringLiteral("1\t0.25\r\n2\t0.75\r\n"));
                QCOMPARE(qvariant_cast<QImage>(m->imageData()).size(), chart.size());
            }
        }
    }
};

MERIVO_QTEST_MAIN(FieldChecks)
#include "tst_field_checks.moc"
