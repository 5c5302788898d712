// The main window under a real window manager (Xvfb with openbox, started by
// support_qt/with_window_manager.sh): what depends on the frame the manager
// adds. The position kept across runs comes back as it was, run after run;
// a first run is centred and shows a document whole; a stored size larger
// than the screen is fitted to it; titles are the windows' own; a dialog
// closed after a solve gives the activation back to the document solved.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QtTest>

#include "document/document_window.h"
#include "widgets/qsettings_store.h"
#include "shell/defaults_dialog.h"
#include "shell/main_window.h"
#include "support_qt/desktop.h"
#include "support_qt/modal.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;
using merivo::qtest::Desktop;
using merivo::qtest::MessageBoxAnswerer;
using merivo::qtest::WaitFor;

namespace {

// The window manager has framed the window (where it then puts it, each
// test waits for).
bool Framed(QWidget* w) {
    return WaitFor([&] { return w->frameGeometry() != w->geometry(); });
}

// Joins left, top, width and height in that order. A key that was never stored shows as "-", so a
// comparison fails visibly.
QString Stored(Desktop& desk) {
    QStringList v;
    for (const char* k : {"MainLeft", "MainTop", "MainWidth", "MainHeight"})
        v << QString::fromStdString(desk.store().Get("Settings", k).value_or("-"));
    return v.join(u' ');
}

bool CloseAnsweringNo(Desktop& desk) {
    // The answerer must outlive the Close call: a question box raised while closing would
    // otherwise wait for an answer.
    MessageBoxAnswerer no(QMessageBox::No);
    return desk.Close();
}

// The title the window manager shows for w.
QString TitleOnScreen(QWidget* w) {
    QProcess p;
    p.start(QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_NAME")});
    p.waitForFinished(5000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const qsizetype q = out.indexOf(u'"');
    return q < 0 ? out : out.mid(q + 1, out.size() - q - 2);
}

}  // namespace

class FramedMainWindow : public QObject {
    Q_OBJECT
private slots:
    void theStoredPositionComesBackRunAfterRun() {
        Desktop desk;
        MainWindow* m = desk.Start();
        QVERIFY(Framed(m));
        QVERIFY2(m->frameGeometry().height() > m->geometry().height(), "the window manager adds a title bar");
        // The user's own place and size.
        m->resize(700, 520);
        m->move(150, 110);
        QTRY_COMPARE(m->size(), QSize(700, 520));
        QTRY_COMPARE(m->frameGeometry().topLeft(), QPoint(150, 110));
        const QRect frame = m->frameGeometry();
        QVERIFY(CloseAnsweringNo(desk));
        const QString stored = Stored(desk);
        QCOMPARE(stored, QStringLiteral("%1 %2 %3 %4")
                             .arg(frame.left() * 15)
                             .arg(frame.top() * 15)
                             .arg(frame.width() * 15)
                             .arg(frame.height() * 15));
        for (int run = 0; run < 3; ++run) {
            m = desk.Start();
            QVERIFY(Framed(m));
            QTRY_COMPARE(m->frameGeometry(), frame);
            QVERIFY(CloseAnsweringNo(desk));
            QCOMPARE(Stored(desk), stored);
        }
    }

    void aFirstRunIsCentredAndShowsADocumentWhole() {
        Desktop desk;
        MainWindow* m = desk.Start();
        QVERIFY(Framed(m));
        const QRect avail = m->screen()->availableGeometry();
        QTRY_VERIFY((m->frameGeometry().center() - avail.center()).manhattanLength() <= 2);
        const QRect frame = m->frameGeometry();
        QVERIFY2(
            (frame.center() - avail.center()).manhattanLength() <= 2,
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        QMdiSubWindow* sub = m->SubWindowOf(m->ActiveDocument());
        QCOMPARE(sub->size(), DocumentWindow::OpeningSize(sub));
        QVERIFY(m->MdiArea()->viewport()->rect().contains(sub->geometry()));
        QVERIFY(CloseAnsweringNo(desk));
    }

    void aStoredSizeLargerThanTheScreenIsFittedToIt() {
        Desktop desk;
        for (const char* k : {"MainLeft", "MainTop"}) desk.store().Set("Settings", k, "300");
        for (const char* k : {"MainWidth", "MainHeight"}) desk.store().Set("Settings", k, "40000");
        MainWindow* m = desk.Start();
        QVERIFY(Framed(m));
        const QRect avail = m->screen()->availableGeometry();
        const auto fitted = [&] {
            const QRect f = m->frameGeometry();
            return avail.contains(f) && f.width() >= avail.width() - 2 && f.height() >= avail.height() - 2;
        };
        QTRY_VERIFY(fitted());
        QVERIFY2(avail.contains(m->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2").arg(m->frameGeometry().width()).arg(m->frameGeometry().height())));
        QVERIFY(m->frameGeometry().width() >= avail.width() - 2 && m->frameGeometry().height() >= avail.height() - 2);
        QVERIFY(CloseAnsweringNo(desk));
    }

    void titlesAreTheWindowsOwn() {
        Desktop desk;
        MainWindow* m = desk.Start();
        QVERIFY(Framed(m));
        QCOMPARE(TitleOnScreen(m), QStringLiteral("Tarquel"));
        {
            DefaultsDialog dialog(m);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCOMPARE(TitleOnScreen(&dialog), QStringLiteral("Default values"));
            dialog.reject();
        }
        QVERIFY(CloseAnsweringNo(desk));
    }

    // Two documents, the second solved by a click on "Executar", then File >
    // Exportar left with Esc: when the manager gives the frame back its
    // activation, the document solved is still the active one.
    void theSolvedDocumentStaysActiveAfterADialog() {
        Desktop desk;
        MainWindow* m = desk.Start();
        QVERIFY(Framed(m));
        DocumentWindow* doc = m->OpenDocument(desk.SampleDocument());
        QVERIFY(doc && doc != m->Documents().first());
        QTRY_COMPARE(QApplication::activeWindow(), m);
        doc->ShowPage(2);
        auto* option = doc->findChild<QRadioButton*>(QStringLiteral("Tp3"));
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
        QTest::mouseClick(doc->findChild<QPushButton*>(QStringLiteral("Exec")), Qt::LeftButton);
        doc->WaitForSolve();
        QTRY_COMPARE(doc->CurrPage(), 5);
        QCOMPARE(m->ActiveDocument(), doc);

        auto seen = merivo::qtest::AnswerNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        m->Action("mnuFileExport")->trigger();
        QVERIFY(seen->seen);
        QTRY_VERIFY(!QApplication::activeModalWidget() && QApplication::activeWindow() == m &&
                    QApplication::focusWidget());
        QCOMPARE(m->ActiveDocument(), doc);
        QVERIFY(doc->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(CloseAnsweringNo(desk));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
MERIVO_QTEST_MAIN(FramedMainWindow)
#include "xcb_main_window.moc"
