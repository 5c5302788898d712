// The File menu's document commands: save, save as, save all, open, close,
// print, and every command with no document open.
#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <vector>

#include "document/document_window.h"
#include "model/definition.h"
#include "widgets/qsettings_store.h"
#include "shell/main_window.h"
#include "support_qt/accessible.h"
#include "support_qt/desktop.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/user_input.h"

using namespace merivo;
using namespace merivo::qtest;

namespace {

// The name put into the dialog's name field, and Enter.
void TypeName(QFileDialog* dlg, const QString& name) {
    // Finds the name field by the object name it has in Qt's own file dialog. Without it the
    // dialog is rejected, so that its modal loop ends and the test fails instead of hanging.
    auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) {
        dlg->reject();
        return;
    }
    // (keys one by one would open the name completion's popup over the dialog)
    edit->setFocus();
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Answers the next file dialog with a name (typed as a user types it);
// records the title and the proposed name.
struct NameAnswer {
    std::shared_ptr<SeenModal> seen;
    // Shared, because the handler fills it later, when the NameAnswer has already been returned to
    // the test.
    std::shared_ptr<QString> proposed = std::make_shared<QString>();
};
// Call it before the command is triggered: the dialog blocks the trigger, and the handler runs
// while it is open. An empty name cancels the dialog.
NameAnswer AnswerFileDialog(const QString& name) {
    NameAnswer a;
    auto proposed = a.proposed;
    a.seen = AnswerNext<QFileDialog>([name, proposed](QFileDialog* dlg) {
        // Read before a name is typed, which would replace the proposal.
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        *proposed = edit ? edit->text() : QString();
        if (name.isEmpty()) {
            dlg->reject();
            return;
        }
        TypeName(dlg, name);
    });
    return a;
}

// An unreadable file and an empty one both give an empty array, so tests that need the difference
// ask QFile::exists as well.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts page objects by their type entry. The character after "Page" is part of the pattern, so
// the page tree's "/Type /Pages" is not counted as a page.
int PdfPages(const QString& path) { return Bytes(path).count("/Type /Page\n") + Bytes(path).count("/Type /Page "); }

}  // namespace

// Each test starts a program of its own on a Desktop, which begins with Document1 open. Answers to
// dialogs are set up first, then the command is triggered through its action; trigger() comes back
// once the dialogs are closed, so the results can be compared right after it. Where windows close
// or are laid out through the event loop, the tests wait with WaitFor.
class FileCommands : public QObject {
    Q_OBJECT
private slots:
    void saveANewDocumentAsksForAName() {
        Desktop desk;
        MainWindow* m = desk.Start();
        // Start has already opened Document1, so this is Document2 and the next one Document3.
        m->NewDocument();
        DocumentWindow* d3 = m->NewDocument();
        QCOMPARE(d3->Title(), QStringLiteral("Document3"));
        const QString target = desk.TempPath(QStringLiteral("cartera.PIM"));
        auto a = AnswerFileDialog(target);
        m->Action("mnuFileSave")->trigger();
        QVERIFY(a.seen->seen);
        QCOMPARE(a.seen->title, QStringLiteral("Guardar com"));
        QCOMPARE(*a.proposed, QStringLiteral("Document3"));
        // The title is the file's name without folder and extension: "cartera.PIM" becomes
        // "cartera".
        QCOMPARE(d3->Title(), QStringLiteral("cartera"));
        QVERIFY(QFile::exists(target));
        // Cancelling the name keeps name and title.
        DocumentWindow* d4 = m->NewDocument();
        auto c = AnswerFileDialog(QString());
        m->Action("mnuFileSave")->trigger();
        QVERIFY(c.seen->seen);
        QCOMPARE(d4->Title(), QStringLiteral("Document4"));
        QCOMPARE(d4->CurrData().document_name, std::string("Document4"));
    }

    void saveAsWithoutExtensionAndOverwrite() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        const QString target = desk.TempPath(QStringLiteral("cartera"));
        auto a = AnswerFileDialog(target);
        m->Action("mnuFileSaveAs")->trigger();
        QVERIFY(a.seen->seen);
        QCOMPARE(*a.proposed, QStringLiteral("Document1"));
        QVERIFY(QFile::exists(target));
        // The name is used as typed: no extension is added to it.
        QVERIFY(!QFile::exists(target + ".PIM"));
        QCOMPARE(d->Title(), QStringLiteral("cartera"));
        // Saving as an existing file asks first; No keeps the file.
        const QByteArray before = Bytes(target);
        // Makes the document differ from its file, so an overwrite in spite of the No would show
        // in the bytes.
        d->CurrData().parameters.return_count = 123;
        // (after No the dialog is back for another name: it is cancelled)
        AnswersInTurn answers({[&](QWidget* w) { TypeName(qobject_cast<QFileDialog*>(w), target); },
                               [](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::No)->click(); },
                               [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
        m->Action("mnuFileSaveAs")->trigger();
        QVERIFY(answers.done());
        // The texts are kept in the order of the answers: 0 is the file dialog, 1 the overwrite
        // question, which has to name the file.
        QVERIFY(answers.texts().at(1).contains(QStringLiteral("cartera")));
        QCOMPARE(Bytes(target), before);
    }

    // Three documents are open: Document1, the sample and Document2. The sample has a file and is
    // saved without a dialog, so two names are asked for, in the order Document1, Document2.
    void saveAllInWindowOrder() {
        Desktop desk;
        MainWindow* m = desk.Start();  // Document1, never saved
        DocumentWindow* saved = m->OpenDocument(desk.SampleDocument());
        DocumentWindow* second = m->NewDocument();  // Document2
        Q_UNUSED(second);
        // A value typed on its page reaches the file that is saved silently.
        saved->ShowPage(2);
        // Set with no Enter and no change of focus, so the field has not reported its editing as
        // finished. The "321" looked for in the file at the end shows that saving fetches the
        // value from the page.
        saved->findChild<QLineEdit*>(QStringLiteral("nreturns"))->setText(QStringLiteral("321"));
        const QString a = desk.TempPath(QStringLiteral("a.PIM")), b = desk.TempPath(QStringLiteral("b.PIM"));
        QStringList proposed;
        // Builds the answer for one dialog. The path is copied into it, since the answer runs
        // after this call has returned; proposed lives as long as the test and is taken by
        // reference. A QVERIFY in here leaves only the answer, not the test.
        auto name = [&](const QString& path) {
            return [&proposed, path](QWidget* w) {
                auto* dlg = qobject_cast<QFileDialog*>(w);
                QVERIFY(dlg);
                proposed << dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                TypeName(dlg, path);
            };
        };
        AnswersInTurn dialogs({name(a), name(b)});
        m->Action("mnuFileSaveAll")->trigger();
        QVERIFY(dialogs.done());
        QCOMPARE(proposed, (QStringList{"Document1", "Document2"}));
        // On failure the message shows the titles of the dialogs, the files in the folder and the
        // last document's name, which tell whether a dialog was missing or a file went elsewhere.
        QVERIFY2(QFile::exists(a) && QFile::exists(b),
                 qPrintable(dialogs.titles().join(u'|') + " " + QDir(desk.TempPath(".")).entryList().join(u',') + " " +
                            QString::fromStdString(m->Documents().last()->CurrData().document_name)));
        QVERIFY(Bytes(desk.SampleDocument()).contains("321"));
    }

    void openingAFileTwice() {
        Desktop desk;
        MainWindow* m = desk.Start();
        const QString doc = desk.SampleDocument();
        auto a = AnswerFileDialog(doc);
        m->Action("mnuFileOpen")->trigger();
        QCOMPARE(a.seen->title, QStringLiteral("Obrir"));
        auto b = AnswerFileDialog(doc);
        QVERIFY(qtest::PressToolbarButton(m, "mnuFileOpen"));  // the same command from the toolbar
        const QList<DocumentWindow*> docs = m->Documents();
        // Document1 and two windows on the same file: opening it again does not bring the first
        // window to the front instead.
        QCOMPARE(docs.size(), 3);
        QCOMPARE(docs[1]->Title(), QStringLiteral("exemple"));
        QCOMPARE(docs[2]->Title(), QStringLiteral("exemple"));
        // The two windows share no data: 444 in the first leaves the second at the file's 500.
        docs[1]->CurrData().parameters.return_count = 444;
        QCOMPARE(docs[2]->CurrData().parameters.return_count, int16_t(500));
        // Cancelling Open does nothing.
        auto c = AnswerFileDialog(QString());
        m->Action("mnuFileOpen")->trigger();
        QVERIFY(c.seen->seen);
        QCOMPARE(m->Documents().size(), 3);
    }

    // New and opened documents cascade from the area's top left corner, each
    // whole inside the area while it fits; Save as opens in the document's folder.
    void documentsOpenInsideTheAreaAndSaveAsInTheirFolder() {
        Desktop desk;
        MainWindow* m = desk.Start();
        m->resize(1100, 850);
        // The resize reaches the document area through events. The documents must not be opened
        // before that, or they would be placed by the old size.
        QVERIFY(WaitFor([&] { return m->MdiArea()->viewport()->width() > 1000; }));
        DocumentWindow* second = m->NewDocument();
        DocumentWindow* opened = m->OpenDocument(desk.SampleDocument());
        QVERIFY(opened);
        const QList<DocumentWindow*> docs = m->Documents();
        QCOMPARE(docs.size(), 3);
        const QRect area = m->MdiArea()->viewport()->rect();
        // Starts outside the area, so that a first window at 0,0 still counts as further right and
        // down.
        QPoint previous(-1, -1);
        // Document1 is left out, because it was placed before the window was resized.
        for (DocumentWindow* d : {second, opened}) {
            QMdiSubWindow* sub = m->SubWindowOf(d);
            QVERIFY2(area.contains(sub->geometry()), qPrintable(d->Title()));
            QVERIFY(sub->pos().x() > previous.x() && sub->pos().y() > previous.y());
            previous = sub->pos();
        }

        // Save as works on the active document, whose folder is the one expected below.
        m->MdiArea()->setActiveSubWindow(m->SubWindowOf(opened));
        auto a = AnswerFileDialog(QString());
        m->Action("mnuFileSaveAs")->trigger();
        QVERIFY(a.seen->seen);
        // The dialog object can still be asked after it was cancelled, and tells the folder it had
        // opened in.
        QCOMPARE(m->FileDialog()->directory().absolutePath(), QFileInfo(desk.SampleDocument()).absolutePath());
    }

    // A document saved under a name without an extension is found again:
    // both dialogs list every file under "*"; the first of them after the
    // start opens in the user's documents folder, the next where the last was.
    void savedNamesAreFoundAgain() {
        // Qt reads the user's documents folder from this file on Linux desktops. Pointing it at a
        // temporary folder gives the test a place that can't be mistaken for the current or the
        // home folder.
        const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
        QTemporaryDir documents;
        QVERIFY(QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME")));
        {
            // The inner block closes the file, so its line is on disk before the program asks for
            // the folder.
            QFile f(userDirs);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("XDG_DOCUMENTS_DIR=\"" + documents.path().toUtf8() + "\"\n");
        }
        // Removes the file on every way out, also when a QVERIFY returns early. Left behind, it
        // would send later tests to a folder that is gone. Declared before the desktop, it is
        // destroyed after it.
        struct Removed {
            QString path;
            ~Removed() { QFile::remove(path); }
        } removed{userDirs};
        Desktop desk;
        MainWindow* m = desk.Start();
        const QString folder = desk.TempPath(QStringLiteral("carpeta"));
        QVERIFY(QDir().mkpath(folder));
        QString startedIn;
        QStringList filters;
        auto a = AnswerNext<QFileDialog>([&](QFileDialog* dlg) {
            // Taken before the name is typed, since the full path typed next leads to another
            // folder.
            startedIn = dlg->directory().absolutePath();
            filters = dlg->nameFilters();
            TypeName(dlg, folder + QStringLiteral("/meva_cartera"));
        });
        m->Action("mnuFileSave")->trigger();
        QVERIFY(a->seen);
        QCOMPARE(startedIn, QDir(documents.path()).absolutePath());
        QCOMPARE(filters, (QStringList{"Arxius tipus PIM (*.PIM)", "Tots els arxius (*)"}));
        QVERIFY(QFile::exists(folder + QStringLiteral("/meva_cartera")));

        // Open starts in that folder.
        auto b = AnswerNext<QFileDialog>([&](QFileDialog* dlg) {
            startedIn = dlg->directory().absolutePath();
            // A bare name, found only if the dialog stands in the folder of the last save.
            TypeName(dlg, QStringLiteral("meva_cartera"));
        });
        m->Action("mnuFileOpen")->trigger();
        QVERIFY(b->seen);
        QCOMPARE(startedIn, QFileInfo(folder).absoluteFilePath());
        // Document1, which was saved under this name, and the copy opened from it.
        QCOMPARE(m->Documents().size(), 2);
        QCOMPARE(m->Documents().last()->Title(), QStringLiteral("meva_cartera"));
    }

    void closeAndExitVeto() {
        Desktop desk;
        MainWindow* m = desk.Start();
        // Changed documents, so that each is asked.
        auto change = [](DocumentWindow* d) { ClickTick(d->findChild<QTreeView*>(QStringLiteral("ListView1")), 0); };
        change(m->ActiveDocument());
        change(m->NewDocument());
        QCOMPARE(m->Documents().size(), 2);
        // Close answers the question of the active document.
        auto no = AnswerMessageBox(QMessageBox::No);
        m->Action("mnuFileClose")->trigger();
        QVERIFY(no->seen);
        // The window is closed through the event loop, so the list shrinks a little after the
        // answer.
        QVERIFY(WaitFor([&] { return m->Documents().size() == 1; }));
        // Numbers are not used again: Document2 is closed, yet this one is Document3. Exit then
        // asks Document1 first, which closes on No, and Cancel keeps Document3.
        change(m->NewDocument());
        // Exit: the first answers No (closed), the second Cancel: the
        // program goes on and stores nothing.
        auto click = [](QMessageBox::StandardButton b) {
            return [b](QWidget* w) { static_cast<QMessageBox*>(w)->button(b)->click(); };
        };
        AnswersInTurn answers({click(QMessageBox::No), click(QMessageBox::Cancel)});
        m->Action("mnuFileExit")->trigger();
        QVERIFY(answers.done());
        QVERIFY(m->isVisible());
        QVERIFY(WaitFor([&] { return m->Documents().size() == 1; }));
        QCOMPARE(m->Documents().first()->Title(), QStringLiteral("Document3"));
        // Neither position nor defaults may be written before the exit is certain; the same two
        // settings are looked for again once the program has closed.
        QVERIFY(!desk.store().Get("Settings", "MainLeft"));
        QVERIFY(!desk.store().Get("Defaults", "default_nreturns"));
        // Both answered No: the program ends and stores position and defaults.
        MessageBoxAnswerer all(QMessageBox::No);
        QVERIFY(desk.Close());
        QVERIFY(desk.store().Get("Settings", "MainLeft"));
        QVERIFY(desk.store().Get("Defaults", "default_nreturns"));
    }

    void printTheReportOrItsSelection() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->OpenDocument(desk.SampleDocument());
        d->CurrData().parameters.problem_type = kProblemMinRisk;
        // The problem type was set in the data behind the window's back; this brings the window in
        // line with it before solving.
        d->Reload();
        d->SolveProblem();
        // The report has to be complete before it is printed, as its pages are counted.
        d->WaitForSolve();
        QPrinter* printer = m->Printer();
        const QString whole = desk.TempPath(QStringLiteral("whole.pdf")),
                      part = desk.TempPath(QStringLiteral("part.pdf"));
        // Printing to a PDF file needs no printer and leaves something whose pages and size can be
        // compared.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(whole);
        auto a = AnswerNext<QPrintDialog>([](QPrintDialog* dlg) {
            // With nothing selected in the report, the dialog must not offer to print a selection.
            QVERIFY(!dlg->testOption(QAbstractPrintDialog::PrintSelection));
            dlg->accept();
        });
        m->Action("mnuFilePrint")->trigger();
        QVERIFY(a->seen);
        QCOMPARE(a->title, QStringLiteral("Imprimir"));
        QVERIFY(QFileInfo(whole).size() > 0);
        // A selection prints alone.
        QTextCursor cur(d->reportLog()->document());
        // The cursor starts at the top, so this selects the first two paragraphs, enough for one
        // page where the whole report takes several.
        cur.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 2);
        d->reportLog()->setTextCursor(cur);
        // A second file, so that the whole report stays for the comparison of sizes.
        printer->setOutputFileName(part);
        auto b = AnswerNext<QPrintDialog>([](QPrintDialog* dlg) {
            QVERIFY(dlg->testOption(QAbstractPrintDialog::PrintSelection));
            QCOMPARE(dlg->printRange(), QAbstractPrintDialog::Selection);
            dlg->accept();
        });
        m->Action("mnuFilePrint")->trigger();
        QVERIFY(b->seen);
        QVERIFY(PdfPages(whole) > 1);
        QCOMPARE(PdfPages(part), 1);
        QVERIFY(QFileInfo(part).size() < QFileInfo(whole).size());
        // Cancelling prints nothing.
        QFile::remove(part);
        auto c = AnswerNext<QPrintDialog>([](QPrintDialog* dlg) { dlg->reject(); });
        m->Action("mnuFilePrint")->trigger();
        QVERIFY(c->seen);
        QVERIFY(!QFile::exists(part));
    }

    // A typed name with double quotes in it is one name, written as typed in
    // the folder the dialog shows (the dialog would read it as a list of
    // quoted names and write the first one elsewhere).
    void aNameWithQuotesIsTakenAsTyped_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("existing");  // the file is there: the overwrite question, answered Yes
        // Blanks, a semicolon, quotes and an accented letter in one name: characters that could
        // split it or be changed on the way to disk.
        const QString odd = QStringLiteral("odd name ; \"q\" é");
        QTest::newRow("Guardar como") << "mnuFileSaveAs" << odd + ".PIM" << odd + ".PIM" << false;
        QTest::newRow("Guardar como, over a file") << "mnuFileSaveAs" << odd + ".PIM" << odd + ".PIM" << true;
        QTest::newRow("Exportar") << "mnuFileExport" << odd + ".rtf" << odd + ".rtf" << false;
        // An ending that is no export format is kept as part of the name, and ".pdf" is added:
        // "x.csv" is written as "x.csv.pdf".
        QTest::newRow("Exportar, not a kind") << "mnuFileExport" << odd + ".csv" << odd + ".csv.pdf" << false;
    }
    void aNameWithQuotesIsTakenAsTyped() {
        QFETCH(QString, item);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(bool, existing);
        Desktop desk;
        MainWindow* m = desk.Start();
        QTemporaryDir dir;
        const QString target = QDir(dir.path()).filePath(written);
        if (existing) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("abans");
        }
        // Holds dir and typed by reference; both outlive the answers. The folder is set before the
        // name is typed, so that a bare name is enough.
        std::vector<std::function<void(QWidget*)>> steps{[&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            QVERIFY(dlg);
            dlg->setDirectory(dir.path());
            TypeName(dlg, typed);
        }};
        // Added only when the question is due: a step that is never reached would keep done()
        // false.
        if (existing)
            steps.push_back([](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
        AnswersInTurn answers(steps);
        m->Action(item.toLatin1().constData())->trigger();
        QVERIFY(answers.done());
        // Exactly one file under exactly this name: a name cut at a quote or a second file would
        // show here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        // The old content "abans" has 5 bytes, so more than 5 means that it was really replaced.
        QVERIFY(Bytes(target).size() > 5);
        // completeBaseName drops just the last ending, so the dots and quotes before it stay in
        // the title.
        if (item == u"mnuFileSaveAs") QCOMPARE(m->ActiveDocument()->Title(), QFileInfo(written).completeBaseName());
    }

    void everyCommandWithNoDocumentDoesNothing() {
        Desktop desk;
        MainWindow* m = desk.Start();
        {
            // Lives in its own block, so that it is gone before the next answerer starts to
            // record.
            MessageBoxAnswerer no(QMessageBox::No);
            m->Action("mnuFileClose")->trigger();
            QVERIFY(WaitFor([&] { return m->Documents().isEmpty(); }));
        }
        // Would close a box that appears, so the test can't hang, and keeps its text for the
        // comparison below.
        MessageBoxAnswerer any(QMessageBox::Ok);
        for (const char* name : {"mnuFileClose", "mnuFileSave", "mnuFileSaveAs", "mnuFileSaveAll", "mnuFileProperties",
                                 "mnuFilePrint", "mnuToolsExec", "mnuWindowCascade", "mnuWindowArrangeIcons"})
            m->Action(name)->trigger();
        // A box put off to the event loop would open here and be recorded.
        RunPostedEvents();
        QCOMPARE(any.texts(), QStringList());
        // With no document there is nothing to save, and the question counts as cancelled without
        // being shown.
        QCOMPARE(m->AskSaveDocument(), Answer::Cancel);
    }
};

MERIVO_QTEST_MAIN(FileCommands)
#include "tst_file_commands.moc"
