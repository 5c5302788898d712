// The main window's Tools menu (its list items following the active
// document, the result lists, the smoothing investigation) and Edit and Help
// commands, driven through the real menus of the real main window.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QUndoStack>
#include <QtTest>

#include "analysis/analysis.h"
#include "document/document_window.h"
#include "document/result_page.h"
#include "document/report_view.h"
#include "reporting/rtf_reader.h"
#include "model/definition.h"
#include "lists/smoothing_window.h"
#include "lists/result_lists.h"
#include "widgets/chart_view.h"
#include "shell/about_dialog.h"
#include "shell/main_window.h"
#include "support_qt/desktop.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/user_input.h"

using namespace merivo;
using merivo::qtest::Desktop;

namespace {

// The problem type chosen on page 2 and "Executar" pressed, as a user does.
void Solve(DocumentWindow* doc, int problem_type) {
    // ShowPage comes first because the option is then chosen by a mouse click at a point inside
    // it, as a user would, not by a setter.
    doc->ShowPage(2);
    // On the option's circle: a click past its text does not choose it.
    auto* option = doc->findChild<QRadioButton*>(QStringLiteral("Tp%1").arg(problem_type));
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    // A check that fails in this helper returns from Solve alone: the failure is recorded, and the
    // calling test goes on with its next line.
    QVERIFY(option->isChecked());
    QTest::mouseClick(doc->findChild<QPushButton*>(QStringLiteral("Exec")), Qt::LeftButton);
    // The button starts the solve, and the results may be read once this wait is over. The page 5
    // check below makes Solve fit for solves that end on the result page; the test whose input is
    // refused presses Exec itself.
    doc->WaitForSolve();
    QCOMPARE(doc->CurrPage(), 5);
}

// The look of one text run: what a paste must keep.
QString Looks(const QTextDocument* d) {
    // Builds one line per paragraph, so that two documents compare as plain strings. A
    // left-aligned paragraph holding a bold 10 point Arial black "Total" gives "1|[b 10 Arial
    // #000000 Total]".
    QString out;
    for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
        // The mask drops the vertical alignment flags, so paragraphs that differ in those alone
        // count as alike.
        out += QString::number(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask)) + u'|';
        // A fragment is a run of characters sharing one format, so a change of look inside a
        // paragraph starts a new bracket. A table row is an object character in the text: its
        // format is compared here, its cells are not.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // The run's text is the last argument on purpose: arg() fills the lowest marker still
            // in the string, so a "%1" inside report text put in earlier would be taken for a
            // marker. A run without a font family gives an empty name.
            out += QStringLiteral("[%1 %2 %3 %4 %5]")
                       .arg(f.fontWeight() >= QFont::DemiBold ? "b" : "-")
                       .arg(f.fontPointSize())
                       .arg(f.fontFamilies().toStringList().value(0))
                       .arg(f.foreground().color().name())
                       .arg(it.fragment().text());
        }
        // The line end keeps paragraph breaks in the comparison: two paragraphs and the same text
        // joined into one give different strings.
        out += u'\n';
    }
    return out;
}

}  // namespace

// Qt Test runs the private slots as tests, and the helpers above them are called by those tests.
// Each slot builds its own Desktop and main window, so none depends on another having run. The
// clipboard is the application's and outlives a slot, so a slot that checks it first puts its own
// contents there.
class ToolsEdit : public QObject {
    Q_OBJECT

    // A click on "Herramientas" in the menu bar: the menu refreshes its
    // items as it opens.
    static QMenu* ClickTools(MainWindow* m) {
        // The click goes to the centre of the menu's title in the bar, found through the action
        // that stands for the menu there.
        QMenu* tools = m->findChild<QMenu*>(QStringLiteral("mnuTools"));
        QMenuBar* bar = m->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(tools->menuAction()).center());
        // Waiting runs the event loop, which the popup needs in order to appear. The menu is left
        // open for the caller; null means it was not visible within two seconds.
        return QTest::qWaitFor([&] { return tools->isVisible(); }, 2000) ? tools : nullptr;
    }
    // Opens the Tools menu and closes it again with Esc.
    static bool OpenTools(MainWindow* m) {
        // Called for its side effect on the items: MenuState reads the actions themselves, so it
        // can run after the menu has closed again.
        QMenu* tools = ClickTools(m);
        if (!tools) return false;
        QTest::keyClick(tools, Qt::Key_Escape);
        // The first Esc closes the popup; this one goes to the menu bar, which can keep its title
        // highlighted afterwards and so affect the next click on it.
        QTest::keyClick(m->menuBar(), Qt::Key_Escape);
        return QTest::qWaitFor([&] { return !tools->isVisible(); }, 2000);
    }
    // Chooses a Tools item in the open menu: the item highlighted, Enter.
    void Choose(MainWindow* m, const char* item) {
        // ClickTools refreshes the items, so the enabled check below sees the current state and a
        // caller need not call OpenTools first.
        QMenu* tools = ClickTools(m);
        QVERIFY(tools);
        QAction* a = m->Action(item);
        QVERIFY(a->isEnabled());
        // Enter acts on the highlighted item, so the highlight is set on the wanted action before
        // the key is sent.
        tools->setActiveAction(a);
        QTest::keyClick(tools, Qt::Key_Return);
        QTRY_VERIFY(!tools->isVisible());
    }
    // Writes two characters for each entry of kListItems, in that order: C or - for checked, e or
    // d for enabled or disabled. "Ce -e" is a first item checked and enabled, then one unchecked
    // and enabled. The expected strings in the tests hold eight such pairs.
    QString MenuState(MainWindow* m) {
        QString out;
        for (const ListItem& item : kListItems) {
            QAction* a = m->Action(item.menu);
            out += a->isChecked() ? u'C' : u'-';
            out += a->isEnabled() ? u'e' : u'd';
            out += u' ';
        }
        return out.trimmed();
    }
    // The lists are looked up by the document's solution, so two documents give two windows. The
    // result is null while no lists exist for that solution.
    static ResultListWindow* ListOf(DocumentWindow* d) {
        ResultLists* l = ResultLists::Find(d->Solution());
        return l ? l->window() : nullptr;
    }

private slots:
    void toolsMenuFollowsTheSolveAndTheListShown() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* doc = m->OpenDocument(desk.SampleDocument());
        QVERIFY(doc);
        // Before the first solve there is no result to list, so the eight items are expected to be
        // disabled.
        QVERIFY(OpenTools(m));
        QCOMPARE(MenuState(m), QStringLiteral("-d -d -d -d -d -d -d -d"));

        Solve(doc, 0);
        QVERIFY(OpenTools(m));
        // Problem type 0 enables seven items; the first, mnuToolsCorba, stays disabled until a
        // solve of type 4 below.
        QCOMPARE(MenuState(m), QStringLiteral("-d -e -e -e -e -e -e -e"));

        Solve(doc, 4);
        QVERIFY(OpenTools(m));
        QCOMPARE(MenuState(m), QStringLiteral("-e -e -e -e -e -e -e -e"));
        Choose(m, "mnuToolsCorba");
        ResultListWindow* list = ListOf(doc);
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->windowTitle(), QStringLiteral("exemple - Frontera eficient"));
        // The table has one row more than point_count: 10 points would give 11 rows. The chart in
        // the copy test is held to the same count.
        QCOMPARE(list->table().rows.size(), size_t(doc->Solution().problem.parameters.point_count + 1));
        QVERIFY(list->IsMixed(kFrontier));
        // Read without opening the menu again: choosing an item must itself move the check mark,
        // not leave it for the next refresh.
        QCOMPARE(MenuState(m), QStringLiteral("Ce -e -e -e -e -e -e -e"));

        Choose(m, "mnuToolsPessos");
        QCOMPARE(MenuState(m), QStringLiteral("-e Ce -e -e -e -e -e -e"));
        // The pointer is the one taken after the first choice: a second item changes what the
        // document's list window shows and opens no other window.
        QVERIFY(list->IsMixed(kSmoothingWeights) && !list->IsMixed(kFrontier));

        // Esc hides the window, and the pointer is still used on the next line. The item loses its
        // check but stays enabled, since the results are still there.
        QTest::keyClick(list->list(), Qt::Key_Escape);
        QVERIFY(!list->isVisible());
        QVERIFY(OpenTools(m));
        QCOMPARE(MenuState(m), QStringLiteral("-e -e -e -e -e -e -e -e"));

        // A solve of another type after the frontier: its list is disabled again.
        Solve(doc, 3);
        QVERIFY(OpenTools(m));
        QCOMPARE(MenuState(m), QStringLiteral("-d -e -e -e -e -e -e -e"));
    }

    void eachDocumentHasItsListAndTheMenuFollowsTheActiveOne() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* first = m->OpenDocument(desk.SampleDocument());
        // The first document gets its list before the second is activated, so that the menu has a
        // check mark to drop when the active document changes.
        Solve(first, 4);
        Choose(m, "mnuToolsCorba");
        DocumentWindow* second = m->Documents().first();  // Document1, never solved
        m->MdiArea()->setActiveSubWindow(m->SubWindowOf(second));
        QVERIFY(OpenTools(m));
        QCOMPARE(MenuState(m), QStringLiteral("-d -d -d -d -d -d -d -d"));
        Solve(second, 3);
        Choose(m, "mnuToolsE");
        // Both windows stay visible side by side: opening the second document's list neither
        // reuses nor hides the first one's.
        QVERIFY(ListOf(first) != ListOf(second));
        QVERIFY(ListOf(first)->isVisible() && ListOf(second)->isVisible());
        QCOMPARE(MenuState(m), QStringLiteral("-d -e Ce -e -e -e -e -e"));
        m->MdiArea()->setActiveSubWindow(m->SubWindowOf(first));
        QVERIFY(OpenTools(m));
        // The check returns to the first item because this document's own list shows it, although
        // mnuToolsE was the last item chosen.
        QCOMPARE(MenuState(m), QStringLiteral("Ce -e -e -e -e -e -e -e"));

        // Closing a document closes its list window.
        QPointer<ResultListWindow> gone = ListOf(second);
        // The close command acts on the active document, so the second one is activated first. The
        // QPointer turns null when its window is deleted, where a plain pointer would dangle.
        m->MdiArea()->setActiveSubWindow(m->SubWindowOf(second));
        // The answer is set up before the command is triggered: the question is modal, so
        // trigger() comes back after it has been answered.
        auto answer = qtest::AnswerMessageBox(QMessageBox::No);  // not saved
        m->Action("mnuFileClose")->trigger();
        QVERIFY(answer->seen);
        // Retried, because the list window may be deleted from the event loop after trigger() has
        // returned.
        QTRY_VERIFY(!gone);
        QVERIFY(ListOf(first)->isVisible());

        // The last document closed: nothing is left to list, and no item keeps
        // the check of a list window that went with its document.
        QVERIFY(OpenTools(m));
        QCOMPARE(MenuState(m), QStringLiteral("Ce -e -e -e -e -e -e -e"));
        auto last = qtest::AnswerMessageBox(QMessageBox::No);
        m->Action("mnuFileClose")->trigger();
        QVERIFY(last->seen);
        QTRY_VERIFY(m->Documents().isEmpty());
        QVERIFY(OpenTools(m));
        QCOMPARE(MenuState(m), QStringLiteral("-d -d -d -d -d -d -d -d"));
    }

    void pricesAfterASolveStoppedAtTheChecks() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* doc = m->OpenDocument(desk.SampleDocument());
        // Page 2 takes any lambda; the input checks refuse 0.5 for exponential smoothing.
        doc->ShowPage(2);
        // Index 0 is exponential smoothing, the choice for which the lambda typed next is refused.
        doc->findChild<QComboBox*>("suavitzat")->setCurrentIndex(0);
        qtest::TypeInField(doc->findChild<QLineEdit*>("lambda"), QStringLiteral("0.5"));
        QTest::mouseClick(doc->findChild<QPushButton*>(QStringLiteral("Exec")), Qt::LeftButton);
        doc->WaitForSolve();
        // Guards the case under test: without a recorded error this would be an ordinary solve,
        // and the empty list expected below would prove nothing.
        QVERIFY(doc->Solution().problem.solution.error_count > 0);
        Choose(m, "mnuToolsPreus");
        ResultListWindow* list = ListOf(doc);
        QVERIFY(list && list->isVisible());
        // The command still opens a window when the solve stopped early: the title starts with
        // "Void" where a solved document shows its name, and the table has one column and no rows.
        QCOMPARE(list->windowTitle(), QStringLiteral("Void - Preus"));
        QCOMPARE(list->list()->model()->columnCount(), 1);
        QCOMPARE(list->list()->model()->rowCount(), 0);
    }

    void smoothingInvestigationAppliesToTheActiveDocument() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* doc = m->Documents().first();  // the defaults: 60 returns, lambda 20, exponential
        // The handler is installed first and runs while trigger() is still inside the modal
        // dialog. A check that fails in it leaves the handler alone, not the test, and a dialog of
        // another type is passed over.
        auto seen = qtest::AnswerNextModal([doc](QWidget* w) {
            auto* dlg = qobject_cast<SmoothingWindow*>(w);
            if (!dlg) return;
            // The chart has one point more than the number of returns: 60 returns give 61 points.
            QCOMPARE(dlg->weightsChart->Points().size(), 61);
            qtest::TypeInField(dlg->returnCountEdit, QStringLiteral("120"));
            dlg->smoothingCombo->setFocus();
            QTest::keyClick(dlg->smoothingCombo, Qt::Key_Down);  // linial
            QCOMPARE(dlg->smoothingCombo->currentIndex(), 1);
            qtest::TypeInField(dlg->lambdaEdit, QStringLiteral("0.5"));
            // Apply writes to the document while the dialog stays open, so the page's field and
            // the definition are both read before it is closed.
            QTest::mouseClick(dlg->applyButton, Qt::LeftButton);
            QVERIFY(dlg->isVisible());
            QCOMPARE(doc->findChild<QLineEdit*>("nreturns")->text(), QStringLiteral("120"));
            QCOMPARE(doc->CurrData().parameters.return_count, 120);
            QCOMPARE(doc->CurrData().parameters.lambda, 0.5);
            QCOMPARE(doc->CurrData().parameters.smoothing, 1);
            QTest::mouseClick(dlg->cancelButton, Qt::LeftButton);
        });
        m->Action("mnuToolsSuavitzat")->trigger();
        QVERIFY(seen->seen);
        QCOMPARE(seen->title, QStringLiteral("Investigació del suavitzat"));
        // Read after Cancel has closed the dialog: Cancel does not take back what Apply wrote.
        QCOMPARE(doc->findChild<QComboBox*>("suavitzat")->currentIndex(), 1);
    }

    // The report is read-only: no clipboard command, by its menu item, its
    // toolbar button or its key, changes what the page shows or the
    // definition, on the result page or from another page.
    void noClipboardCommandChangesTheReport() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* doc = m->OpenDocument(desk.SampleDocument());
        Solve(doc, 3);
        QTextEdit* log = doc->reportLog();
        const QString text = log->toPlainText();
        // Two texts are kept, what the widget shows and what the result page reports, so that a
        // change to either one is noticed.
        const QString written = doc->resultPage()->ReportText();
        QVERIFY(text.contains(QStringLiteral("Valors Americans")));
        const int edits = doc->UndoStack()->index();
        // The clipboard takes ownership of this object, so it is not deleted here. It offers the
        // same word as RTF, HTML and plain text, so a paste would find something to insert
        // whichever format it asked for.
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/rtf"), QByteArrayLiteral("{\\rtf1 {\\b Enganxat}\\par}"));
        data->setHtml(QStringLiteral("<b>Enganxat</b>"));
        data->setText(QStringLiteral("Enganxat"));
        QApplication::clipboard()->setMimeData(data);

        QToolBar* bar = m->findChild<QToolBar*>(QStringLiteral("tbToolBar"));
        for (const char* item : {"mnuEditCut", "mnuEditPaste", "mnuEditPasteSpecial"})
            QVERIFY2(!m->Action(item)->isEnabled(), item);
        for (const char* item : {"mnuEditCut", "mnuEditPaste"})
            QVERIFY2(!bar->widgetForAction(m->Action(item))->isEnabled(), item);
        // Run after each attempt, with the attempt's name as the failure message. The clipboard
        // must still hold "Enganxat", since a cut that worked would have replaced it, and the undo
        // index must not move, since an edit would have been recorded there. The problem type is
        // the one Solve chose.
        auto unchanged = [&](const char* how) {
            QVERIFY2(log->toPlainText() == text, how);
            QVERIFY2(doc->resultPage()->ReportText() == written, how);
            QVERIFY2(QApplication::clipboard()->text() == QStringLiteral("Enganxat"), how);
            QVERIFY2(doc->UndoStack()->index() == edits, how);
            QCOMPARE(doc->CurrData().parameters.problem_type, kProblemMinRisk);
        };

        // The keys in the report, with nothing selected and with all of it.
        log->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), log);
        QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
        unchanged("Ctrl+X");
        QTest::keyClick(log, Qt::Key_V, Qt::ControlModifier);
        unchanged("Ctrl+V");
        // With the whole report selected, a cut or delete would have text to remove and a paste
        // would have text to replace, which the attempts above did not offer.
        QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(log->textCursor().hasSelection());
        QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
        unchanged("Ctrl+X on a selection");
        QTest::keyClick(log, Qt::Key_V, Qt::ControlModifier);
        unchanged("Ctrl+V on a selection");
        QTest::keyClick(log, Qt::Key_Delete);
        unchanged("Delete on a selection");

        // The menu items and the toolbar buttons, here and from page 2.
        for (int page : {5, 2}) {
            // Page 2 holds input fields, so the commands are tried there too: they must change
            // neither the hidden report nor the definition.
            doc->ShowPage(page);
            for (const char* item : {"mnuEditCut", "mnuEditPaste", "mnuEditPasteSpecial"}) {
                m->Action(item)->trigger();
                unchanged(item);
            }
            for (const char* button : {"mnuEditCut", "mnuEditPaste"}) {
                QTest::mouseClick(bar->widgetForAction(m->Action(button)), Qt::LeftButton);
                unchanged(button);
            }
        }
    }

    // Copy takes the report's selection, or the whole report when nothing is
    // selected, with its looks and its tables' rows written out; the chart
    // shown instead copies itself.
    void copyTakesTheSelectionTheWholeReportOrTheChart() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* doc = m->OpenDocument(desk.SampleDocument());
        Solve(doc, 2);
        QTextEdit* log = doc->reportLog();
        ResultPage* page = doc->resultPage();

        // Nothing has been selected yet, so this copy must take the whole report.
        m->Action("mnuEditCopy")->trigger();
        const QMimeData* clip = QApplication::clipboard()->mimeData();
        for (const char* f : {"text/rtf", "text/richtext", "text/plain"}) QVERIFY2(clip->hasFormat(f), f);
        QCOMPARE(clip->text(), page->ReportText());
        QCOMPARE(QString::fromUtf8(clip->data(QStringLiteral("text/rtf"))), log->property("rtfText").toString());
        // The report's RTF read back looks as the page shows it.
        QTextDocument back;
        // The RTF from the clipboard is parsed and laid out in a fresh document, then compared
        // through Looks, so formatting lost on the way shows up even where the text is equal.
        ReportRows rows;
        rows.Fill(&back, rtf::Parse(clip->data(QStringLiteral("text/rtf")).toStdString()), 96);
        QCOMPARE(Looks(&back), Looks(log->document()));

        // A selection: its text alone, by the menu and by the report's own key;
        // a table row in it is its cells' texts, not an object character.
        QTextCursor c = log->textCursor();
        c.movePosition(QTextCursor::Start);
        // Moving to the next word while keeping the anchor selects the first word and any space
        // after it. The copied text must match that exactly, space included.
        c.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        log->setTextCursor(c);
        const QString word = c.selectedText();
        QVERIFY(!word.trimmed().isEmpty());
        m->Action("mnuEditCopy")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), word);
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/rtf")));

        QTextCursor row(log->document());
        int objectAt = -1;
        // Stops at the first block that holds an object character. The block's position plus the
        // index inside it gives the place in the document: a block at 40 with the character at
        // index 0 gives 40.
        for (QTextBlock b = log->document()->begin(); b.isValid() && objectAt < 0; b = b.next())
            if (b.text().contains(QChar::ObjectReplacementCharacter))
                objectAt = b.position() + int(b.text().indexOf(QChar::ObjectReplacementCharacter));
        // Must be above zero, not merely found, because the selection made below starts one
        // character before the row.
        QVERIFY(objectAt > 0);
        row.setPosition(objectAt);
        row.setPosition(objectAt + 1, QTextCursor::KeepAnchor);
        // charFormat() describes the character just before the cursor, so the cursor was moved
        // past the object character to read the row's format. RowText turns that format into the
        // cells' texts, with tabs between them.
        const QString cells = page->Rows()->RowText(row.charFormat());
        QVERIFY(cells.contains(u'\t'));
        // The selection now mixes ordinary text with the row: for a row at 40 it runs from 39 to
        // 41, taking in the character before it and the row itself.
        row.setPosition(objectAt - 1);
        row.setPosition(objectAt + 1, QTextCursor::KeepAnchor);
        log->setTextCursor(row);
        log->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), log);
        // Emptied first, so that text left by the earlier copy cannot satisfy the checks after the
        // key.
        QApplication::clipboard()->clear();
        QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
        QVERIFY2(QApplication::clipboard()->text().contains(cells), qPrintable(QApplication::clipboard()->text()));
        QVERIFY(!QApplication::clipboard()->text().contains(QChar::ObjectReplacementCharacter));
        m->Action("mnuEditCopy")->trigger();
        QVERIFY(QApplication::clipboard()->text().contains(cells));
        QVERIFY(!QApplication::clipboard()->text().contains(QChar::ObjectReplacementCharacter));

        // After a solve of type 4 the frontier chart is shown, and the same Copy command must now
        // give an image and the chart's data as text, with no RTF.
        Solve(doc, 4);
        XYChartView* chart = doc->frontierChart();
        QVERIFY(!chart->isHidden());
        m->Action("mnuEditCopy")->trigger();
        // The clipboard's data is fetched again because the earlier pointer need not remain valid
        // once the contents have been replaced.
        clip = QApplication::clipboard()->mimeData();
        QVERIFY(clip->hasImage());
        QVERIFY(!clip->hasFormat("text/rtf"));
        QCOMPARE(clip->text(), chart->DataText());
        QCOMPARE(chart->Points().size(), doc->Solution().problem.parameters.point_count + 1);
    }

    // Undo with nothing to undo says nothing.
    void undoWithNothingToUndoSaysNothing() {
        Desktop desk;
        MainWindow* m = desk.Start();
        // Here running out of time is the success: the answerer waits for a message box, and
        // timedOut without seen shows that none came.
        auto none = qtest::AnswerMessageBox(QMessageBox::Ok, 300);
        m->Action("mnuEditUndo")->trigger();
        QTRY_VERIFY(none->timedOut);
        QVERIFY(!none->seen);
    }

    void withNoDocumentTheCommandsDoNothing() {
        Desktop desk;
        MainWindow* m = desk.Start();
        m->Action("mnuFileClose")->trigger();  // untouched: closed without a question
        QTRY_VERIFY(m->Documents().isEmpty());
        // A known text is put on the clipboard so that a cut or copy that wrote something without
        // a document would be noticed.
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        for (const char* item : {"mnuEditUndo", "mnuEditRedo", "mnuEditCut", "mnuEditCopy", "mnuEditPaste",
                                 "mnuEditPasteSpecial", "mnuToolsCorba", "mnuToolsPreus"})
            m->Action(item)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
        // With no active document the menu must still open, since its refresh runs then too.
        QVERIFY(OpenTools(m));
    }

    void theListsWorkFromTheKeyboardAndEveryControlHasAName() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* doc = m->OpenDocument(desk.SampleDocument());
        Solve(doc, 3);
        Choose(m, "mnuToolsW");
        ResultListWindow* list = ListOf(doc);
        QTRY_COMPARE(QApplication::activeWindow(), list);  // in front of the main window, for the keys
        list->list()->setFocus();
        QTest::keyClick(list->list(), Qt::Key_3, Qt::ControlModifier);  // the third table: returns
        QCOMPARE(ResultLists::Find(doc->Solution())->listKind(), kReturns);
        QTest::keyClick(list->list(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(list->list(), Qt::Key_C, Qt::ControlModifier);
        // The copied table has one line end more than there are funds: 5 funds would give 6.
        // Counting them shows that Ctrl+A took the whole table.
        QCOMPARE(QApplication::clipboard()->text().count(QStringLiteral("\r\n")),
                 doc->Solution().problem.fund_count + 1);

        // These two dialogs are built but not shown, which is why the loop asks isVisibleTo(w):
        // isVisible() would be false for their children and nothing in them would be checked.
        SmoothingWindow smoothing(m);
        AboutDialog about(m);
        for (QWidget* w :
             {static_cast<QWidget*>(list), static_cast<QWidget*>(&smoothing), static_cast<QWidget*>(&about)}) {
            for (QWidget* c : w->findChildren<QWidget*>()) {
                // What counts as a control is a widget that can take the focus, or a button even
                // when it cannot.
                const bool control = c->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(c);
                // Left out are widgets hidden within their window, Qt's internal ones named "qt_",
                // and children that are windows of their own, such as popups.
                if (!control || !c->isVisibleTo(w) || c->objectName().startsWith("qt_") || c->window() != w) continue;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
                QVERIFY(a);
                QVERIFY2(!a->text(QAccessible::Name).isEmpty(),
                         qPrintable(w->objectName() + "." + c->objectName() + " " + c->metaObject()->className()));
            }
        }
    }

    void aboutBoxFromTheHelpMenu() {
        Desktop desk;
        MainWindow* m = desk.Start();
        QString version;
        // The version is copied out while the dialog is open, and the click on OK closes it so
        // that trigger() can return.
        auto seen = qtest::AnswerNextModal([&](QWidget* w) {
            if (auto* about = qobject_cast<AboutDialog*>(w)) {
                version = about->versionLabel->text();
                QTest::mouseClick(about->okButton, Qt::LeftButton);
            }
        });
        m->Action("mnuHelpAbout")->trigger();
        QVERIFY(seen->seen);
        QCOMPARE(seen->title, QStringLiteral("Acerca de Tarquel"));
        QCOMPARE(version, QStringLiteral("Versión 1.0.0"));
    }
};

MERIVO_QTEST_MAIN(ToolsEdit)
#include "tst_tools_edit.moc"
