// Which document is the active one after a solve: the one solved stays in
// front whatever the solve was started with, through the dialogs that open
// and close after it, so the next command acts on it.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QtTest>

#include "analysis/analysis.h"
#include "document/document_window.h"
#include "shell/main_window.h"
#include "support_qt/desktop.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;
using namespace merivo::qtest;

namespace {

enum class Start { ClickOnExec, KeyOnExec, ToolsMenu };

// The problem type chosen with the mouse on page 2, then the solve started.
void Solve(MainWindow* m, DocumentWindow* doc, int problem_type, Start how) {
    doc->ShowPage(2);
    auto* option = doc->findChild<QRadioButton*>(QStringLiteral("Tp%1").arg(problem_type));
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    QVERIFY(option->isChecked());
    auto* exec = doc->findChild<QPushButton*>(QStringLiteral("Exec"));
    switch (how) {
        case Start::ClickOnExec: QTest::mouseClick(exec, Qt::LeftButton); break;
        case Start::KeyOnExec:
            exec->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), exec);
            QTest::keyClick(exec, Qt::Key_Space);
            break;
        case Start::ToolsMenu: m->Action("mnuToolsExec")->trigger(); break;
    }
    doc->WaitForSolve();
    QTRY_COMPARE(doc->CurrPage(), 5);
    QCOMPARE(doc->Solution().problem.solution.error_count, int16_t(0));
}

}  // namespace

class ActiveDocument : public QObject {
    Q_OBJECT

private slots:
    void theSolvedDocumentStaysActiveAfterADialog_data() {
        QTest::addColumn<Start>("how");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("click, export") << Start::ClickOnExec << QStringLiteral("mnuFileExport");
        QTest::newRow("click, open") << Start::ClickOnExec << QStringLiteral("mnuFileOpen");
        QTest::newRow("key, export") << Start::KeyOnExec << QStringLiteral("mnuFileExport");
        QTest::newRow("menu, export") << Start::ToolsMenu << QStringLiteral("mnuFileExport");
    }
    void theSolvedDocumentStaysActiveAfterADialog() {
        QFETCH(Start, how);
        QFETCH(QString, dialog);
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* other = m->ActiveDocument();  // Document1
        DocumentWindow* doc = m->OpenDocument(desk.SampleDocument());
        QVERIFY(doc && other && doc != other);
        QTRY_COMPARE(m->MdiArea()->activeSubWindow(), m->SubWindowOf(doc));
        Solve(m, doc, 3, how);
        QCOMPARE(m->MdiArea()->activeSubWindow(), m->SubWindowOf(doc));
        // The frame's focus stays in the document solved, on its answer.
        QVERIFY(m->focusWidget() && doc->isAncestorOf(m->focusWidget()));
        QCOMPARE(m->focusWidget(), static_cast<QWidget*>(doc->reportLog()));

        // The dialog closed with Esc, as a user leaves it.
        QString proposed;
        auto seen = AnswerNextModal([&](QWidget* w) {
            if (auto* files = qobject_cast<QFileDialog*>(w)) proposed = files->selectedFiles().value(0);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        m->Action(qPrintable(dialog))->trigger();
        QVERIFY(seen->seen);
        // The frame active again, as the window manager makes it once the
        // dialog is gone (offscreen nobody does): the focus goes where the
        // frame keeps it.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        m->activateWindow();
        QTRY_VERIFY(!QApplication::activeModalWidget() && QApplication::activeWindow() == m &&
                    QApplication::focusWidget());
        QCOMPARE(m->MdiArea()->activeSubWindow(), m->SubWindowOf(doc));
        QCOMPARE(m->ActiveDocument(), doc);
        QVERIFY(QApplication::focusWidget() && doc->isAncestorOf(QApplication::focusWidget()));

        // The next export proposes the document solved.
        if (dialog == u"mnuFileExport") QCOMPARE(QFileInfo(proposed).completeBaseName(), QStringLiteral("exemple"));
        QString again;
        auto second = AnswerNextModal([&](QWidget* w) {
            if (auto* files = qobject_cast<QFileDialog*>(w)) again = files->selectedFiles().value(0);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        m->Action("mnuFileExport")->trigger();
        QVERIFY(second->seen);
        QCOMPARE(QFileInfo(again).completeBaseName(), QStringLiteral("exemple"));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        m->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == m && QApplication::focusWidget());
        QCOMPARE(m->ActiveDocument(), doc);
    }
};

MERIVO_QTEST_MAIN(ActiveDocument)
#include "tst_active_document.moc"
