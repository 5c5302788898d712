// The engine's host in the desktop: message boxes and their answer codes, the
// status line, pending events without user input, and the password key
// without a keyring.
#include <chrono>

#include <QDeadlineTimer>
#include <QThread>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "core/host.h"
#include "model/protect.h"
#include "shell/main_window.h"
#include "shell/keyring.h"
#include "shell/qt_host.h"
#include "widgets/solve_queue.h"
#include "support_qt/desktop.h"
#include "support_qt/modal.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;
using namespace merivo::qtest;

class QtHostTest : public QObject {
    Q_OBJECT
private slots:
    // Icon and button sets travel as int and are cast back at the call. The expected icon is Qt's
    // own value, so a row such as Exclamation to Warning pins the mapping between the two enums.
    void messagesGiveTheirAnswers_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("click");  // QMessageBox button, 0 = Esc
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("shownIcon");
        QTest::newRow("ok") << int(Buttons::OK) << int(Icon::None) << int(QMessageBox::Ok) << Answer::OK
                            << int(QMessageBox::NoIcon);
        // A box with OK alone has no cancelling button, yet Esc must still give an answer: OK.
        QTest::newRow("ok by esc") << int(Buttons::OK) << int(Icon::Exclamation) << 0 << Answer::OK
                                   << int(QMessageBox::Warning);
        QTest::newRow("yes") << int(Buttons::YesNoCancel) << int(Icon::Exclamation) << int(QMessageBox::Yes)
                             << Answer::Yes << int(QMessageBox::Warning);
        QTest::newRow("no") << int(Buttons::YesNoCancel) << int(Icon::Question) << int(QMessageBox::No) << Answer::No
                            << int(QMessageBox::Question);
        QTest::newRow("cancel") << int(Buttons::YesNoCancel) << int(Icon::Critical) << int(QMessageBox::Cancel)
                                << Answer::Cancel << int(QMessageBox::Critical);
        QTest::newRow("esc is cancel") << int(Buttons::YesNoCancel) << int(Icon::None) << 0 << Answer::Cancel
                                       << int(QMessageBox::NoIcon);
        // Without a Cancel button, Esc counts as No; with one, as in the row before, it counts as
        // Cancel.
        QTest::newRow("yes/no esc is no")
            << int(Buttons::YesNo) << int(Icon::Information) << 0 << Answer::No << int(QMessageBox::Information);
        QTest::newRow("ok/cancel") << int(Buttons::OKCancel) << int(Icon::None) << int(QMessageBox::Cancel)
                                   << Answer::Cancel << int(QMessageBox::NoIcon);
    }
    void messagesGiveTheirAnswers() {
        QFETCH(int, buttons);
        QFETCH(int, icon);
        QFETCH(int, click);
        QFETCH(Answer, answer);
        QFETCH(int, shownIcon);
        Desktop desk;
        desk.Start();
        std::shared_ptr<SeenModal> seen;
        // Zero is QMessageBox::NoButton, so it can stand for Esc without clashing with a real
        // button.
        if (click) {
            seen = AnswerMessageBox(QMessageBox::StandardButton(click));
        } else {
            seen = AnswerNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        }
        // The answer is arranged before this call, since Message returns only once the box has
        // been answered.
        const Answer got = host().Message("first line\r\nsecond line", "Tarquel", Icon(icon), Buttons(buttons));
        QVERIFY(seen->seen);
        QCOMPARE(got, answer);
        QCOMPARE(seen->title, QStringLiteral("Tarquel"));
        // The CR LF pair sent must reach the box as a single line feed.
        QCOMPARE(seen->text, QStringLiteral("first line\nsecond line"));
        QCOMPARE(int(seen->icon), shownIcon);
    }

    void statusLineAndPendingEvents() {
        Desktop desk;
        MainWindow* m = desk.Start();
        host().SetStatus("Solved!");
        QCOMPARE(m->StatusText(), QStringLiteral("Solved!"));
        // Timers run (the window repaints) while the engine works.
        bool timerRan = false;
        // A zero timer fires only when the event loop is processed, so timerRan can turn true only
        // through DoEvents.
        QTimer::singleShot(0, [&] { timerRan = true; });
        host().DoEvents();
        QVERIFY(timerRan);
    }

    // From a solve's thread the host asks on the window's thread and waits
    // for the answer, queues the status line, runs no events there, and
    // tells the stop asked for that solve only.
    void aSolvesThreadReachesTheWindowThroughTheHost() {
        Desktop desk;
        MainWindow* m = desk.Start();
        auto seen = AnswerMessageBox(QMessageBox::No);
        QObject owner;
        // answer, stopBefore, stopSeen and windowStopSeen start at the opposite of what is
        // expected, so a step that never ran fails its check.
        Answer answer = Answer::OK;
        bool askedOnWindowThread = false, stopSeen = false, stopBefore = true, windowStopSeen = true;
        bool timerRanOnSolveThread = false;
        // Only these two are shared while both threads run. The plain variables written by the
        // solve are read after Wait, when its work is over.
        std::atomic<bool> statusSent{false}, stopAsked{false};
        // Queued on the window's thread; the callback records which thread really ran it, which
        // would expose the solve's DoEvents handling the window's events.
        QTimer::singleShot(0, [&] { timerRanOnSolveThread = QThread::currentThread() != qApp->thread(); });
        SolveQueue::instance()->Enqueue(
            &owner,
            [&] {
                stopBefore = host().CancelRequested();
                // Blocks the solve's thread until the box on the window's thread is answered with
                // No.
                answer = host().Message("a question", "Tarquel", Icon::Question, Buttons::YesNo);
                host().SetStatus("from the solve");
                statusSent = true;
                // Called between the two flags, while the window's thread is running its own
                // events.
                host().DoEvents();
                while (!stopAsked) QThread::yieldCurrentThread();
                // Read only after stopAsked, which the window sets after Cancel, so the request is
                // already in place.
                stopSeen = host().CancelRequested();
            },
            [](bool) {});
        // QTRY keeps the window's events running while it polls. A plain blocking wait here would
        // leave the message box unanswered and both threads stuck.
        QTRY_VERIFY(statusSent.load());
        QTRY_COMPARE(m->StatusText(), QStringLiteral("from the solve"));
        // Asked on the window's thread while the solve is still under way, spinning on stopAsked.
        windowStopSeen = host().CancelRequested();
        // Cancel must come before stopAsked: in the other order the solve could leave its loop and
        // ask before the stop was requested.
        SolveQueue::instance()->Cancel(&owner);
        stopAsked = true;
        // The solve's function captures this test's locals by reference, so it has to finish
        // before they are read or go out of scope.
        SolveQueue::instance()->Wait(&owner);
        askedOnWindowThread = seen->seen;
        QVERIFY(askedOnWindowThread);
        QCOMPARE(seen->text, QStringLiteral("a question"));
        QCOMPARE(answer, Answer::No);
        QVERIFY(!stopBefore);
        QVERIFY(stopSeen);
        QVERIFY(!windowStopSeen);
        QVERIFY(!timerRanOnSolveThread);
    }

    void noKeyringTakesTheKeyFileAtOnce() {
        Desktop desk;  // no session bus in window tests
        // Precondition of the test: with a keyring within reach, the key file path below would not
        // be the one exercised.
        QVERIFY(!KeyringReachable());
        // Set before protect is called, so that the key is written in the desktop's temporary
        // folder.
        SetKeyFilePath(desk.TempPath(QStringLiteral("key")).toStdString());
        // Waiting for a keyring runs the events meanwhile: nothing may run.
        bool waited = false;
        // A probe: it fires if protect handles events even once, so waited staying false shows
        // that no event loop ran.
        QTimer::singleShot(0, [&] { waited = true; });
        const std::string sealed = protect("secret");
        QVERIFY2(!waited, "no wait for a keyring that is not there");
        QVERIFY(IsProtected(sealed));
        // A failed unprotect yields an empty string here, which differs from "secret" and fails
        // the comparison.
        QCOMPARE(unprotect(sealed).value_or(""), std::string("secret"));
        QVERIFY(QFile::exists(desk.TempPath(QStringLiteral("key"))));
    }
};

MERIVO_QTEST_MAIN(QtHostTest)
#include "tst_qt_host.moc"
