// Commands that arrive while a modal dialog is open. Mouse and keys cannot
// reach the menus then, but an accessibility client can press File > Salir or
// File > Cerrar inside the dialog's own event loop; the window and the
// document that the command waiting on the dialog holds must outlive it.
// And a command that fails says so instead of doing nothing.
#include <stdexcept>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QtTest>

#include "analysis/statistics.h"
#include "document/document_window.h"
#include "model/definition.h"
#include "shell/command_errors.h"
#include "shell/main_window.h"
#include "shell/qt_host.h"
#include "support_qt/accessible.h"
#include "support_qt/desktop.h"
#include "support_qt/dialog_answers.h"
#include "support/recording_host.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;
using namespace merivo::qtest;

namespace {

// What a close queued for deletion frees, freed now, as the dialog's event
// loop does on its next turn.
void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// File > Cerrar pressed, then the document window's own close (its close box
// or window menu); true when the document is still open after both.
bool CloseRefused(MainWindow* m, const QPointer<DocumentWindow>& d, bool& pressed) {
    pressed = PressItem(m, "mnuFileClose");
    if (d)
        if (QMdiSubWindow* sub = m->SubWindowOf(d)) sub->close();
    RunDeferredDeletes();
    return d && m->Documents().contains(d.data());
}

// The name typed into a file dialog's name field, and Enter.
void TypeName(QWidget* w, const QString& name) {
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) {
        static_cast<QDialog*>(w)->reject();
        return;
    }
    edit->setFocus();
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The names of the files in folder.
QString Written(const QString& folder) {
    const QStringList files = QDir(folder).entryList(QDir::Files);
    return files.join(u'|');
}

// A host whose save-name dialog fails: what a broken dialog, or a name that
// cannot be read, does to the commands that ask for a name.
class FailingNameHost : public QtHost {
public:
    FailingNameHost() : previous_(&host()) { SetHost(this); }
    ~FailingNameHost() override { SetHost(previous_); }
    std::optional<std::string> AskSaveFileName(const std::string&, const std::string&, const std::string&) override {
        throw std::runtime_error("el diàleg de noms no respon");
    }

private:
    Host* previous_;
};

}  // namespace

class ModalCommands : public QObject {
    Q_OBJECT
private slots:
    // Salir with a dialog open is refused: the window and the dialog stay,
    // and Salir once the dialog is closed ends the program.
    void exitWhileADialogIsOpenIsRefused_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("document");  // Document1 open (it would refuse to close by itself)
        QTest::newRow("Acerca de") << "mnuHelpAbout"
                                   << "merivo::AboutDialog" << true;
        QTest::newRow("Acerca de, no document") << "mnuHelpAbout"
                                                << "merivo::AboutDialog" << false;
        QTest::newRow("Default values") << "mnuToolsDefaults"
                                        << "merivo::DefaultsDialog" << true;
        QTest::newRow("Investigació suavitzat") << "mnuToolsSuavitzat"
                                                << "merivo::SmoothingWindow" << true;
    }
    void exitWhileADialogIsOpenIsRefused() {
        QFETCH(QString, item);
        QFETCH(QString, dialog);
        QFETCH(bool, document);
        Desktop desk;
        QPointer<MainWindow> m = desk.Start();
        m->setAttribute(Qt::WA_DeleteOnClose);  // as the program's own window
        if (!document) {
            QVERIFY(PressItem(m, "mnuFileClose"));
            QTRY_VERIFY(m->Documents().isEmpty());
        }
        QString shown;
        bool pressed = false, stayed = false;
        auto seen = AnswerNextModal([&](QWidget* dlg) {
            shown = QString::fromLatin1(dlg->metaObject()->className());
            // Salir, then the window's own close (its close box).
            pressed = PressItem(m, "mnuFileExit");
            if (m) m->close();
            RunDeferredDeletes();
            stayed = m && m->isVisible() && dlg->isVisible();
            if (m) static_cast<QDialog*>(dlg)->reject();
        });
        m->Action(item.toLatin1().constData())->trigger();
        QVERIFY(seen->seen);
        QCOMPARE(shown, dialog);
        QVERIFY(pressed);
        QVERIFY(stayed);
        QVERIFY(PressItem(m, "mnuFileExit"));
        QTRY_VERIFY(m.isNull());
    }

    // File > Cerrar pressed while the active document's command waits on its
    // dialog: the document stays open and the command ends as asked.
    void closeWhileItsCommandsDialogIsOpen_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("file");  // typed into the file dialog; empty: the print dialog
        QTest::addColumn<bool>("saved");  // the document takes the file's name
        QTest::newRow("Exportar, its file dialog") << "mnuFileExport"
                                                   << "informe.rtf" << false;
        QTest::newRow("Guardar como, the shared file dialog") << "mnuFileSaveAs"
                                                              << "cartera.PIM" << true;
        QTest::newRow("Guardar, the host's name dialog") << "mnuFileSave"
                                                         << "cartera.PIM" << true;
        QTest::newRow("Imprimir, the print dialog") << "mnuFilePrint"
                                                    << "" << false;
    }
    void closeWhileItsCommandsDialogIsOpen() {
        QFETCH(QString, item);
        QFETCH(QString, file);
        QFETCH(bool, saved);
        Desktop desk;
        MainWindow* m = desk.Start();
        QPointer<DocumentWindow> d = m->ActiveDocument();
        QVERIFY(d);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("imprès.pdf"));
        m->Printer()->setOutputFormat(QPrinter::PdfFormat);
        m->Printer()->setOutputFileName(pdf);
        bool pressed = false, open = false;
        auto seen = AnswerNextModal([&](QWidget* dlg) {
            open = CloseRefused(m, d, pressed);
            if (file.isEmpty())
                static_cast<QDialog*>(dlg)->accept();
            else
                TypeName(dlg, dir.filePath(file));
        });
        m->Action(item.toLatin1().constData())->trigger();
        QVERIFY(seen->seen);
        QVERIFY(pressed);
        QVERIFY(open);
        QVERIFY(d);
        QCOMPARE(Written(dir.path()), file.isEmpty() ? QFileInfo(pdf).fileName() : file);
        if (saved) QCOMPARE(d->Title(), QStringLiteral("cartera"));
        // Closed once the dialog is gone.
        QVERIFY(PressItem(m, "mnuFileClose"));
        QTRY_VERIFY(d.isNull());
    }

    // Save as asks a question in a message box after its file dialog: the
    // overwrite question (the file dialog's own), or the message of a save
    // that failed (the host's). Cerrar pressed meanwhile leaves the document
    // open, under the name the save gave it or the name it had.
    void closeDuringTheQuestionAfterSaveAs_data() {
        QTest::addColumn<bool>("existing");  // the name is a file: the overwrite question, answered Yes
        QTest::addColumn<QString>("said");  // in the message box
        QTest::addColumn<QString>("title");  // of the document afterwards
        QTest::newRow("overwrite question") << true << "already exists"
                                            << "cartera";
        QTest::newRow("the save failed") << false << "cartera.PIM"
                                         << "Document1";
    }
    void closeDuringTheQuestionAfterSaveAs() {
        QFETCH(bool, existing);
        QFETCH(QString, said);
        QFETCH(QString, title);
        Desktop desk;
        MainWindow* m = desk.Start();
        QPointer<DocumentWindow> d = m->ActiveDocument();
        QTemporaryDir dir;
        // A name in a folder that is a plain file cannot be written (not even
        // by root).
        const QString plain = dir.filePath(QStringLiteral("fitxer"));
        const QString name = existing ? dir.filePath(QStringLiteral("cartera.PIM")) : plain + "/cartera.PIM";
        QFile f(existing ? name : plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        bool pressed = false, open = false;
        AnswersInTurn answers({[&](QWidget* w) { TypeName(w, name); },
                               [&](QWidget* w) {
                                   open = CloseRefused(m, d, pressed);
                                   auto* box = static_cast<QMessageBox*>(w);
                                   box->button(existing ? QMessageBox::Yes : QMessageBox::Ok)->click();
                               }});
        m->Action("mnuFileSaveAs")->trigger();
        QVERIFY(answers.done());
        QVERIFY2(answers.texts().value(1).contains(said), qPrintable(answers.texts().join('|')));
        QVERIFY(pressed);
        QVERIFY(open);
        QVERIFY(d);
        QCOMPARE(d->Title(), title);
        QCOMPARE(QFileInfo(name).size() > 0, existing);
    }

    // A command whose step fails says what failed, and the document keeps
    // its name; Guardar todo goes on with the next document.
    void aFailingCommandSaysWhatFailed_data() {
        QTest::addColumn<QString>("item");  // a menu item, or a toolbar key
        QTest::addColumn<QStringList>("told");
        const QString why = QStringLiteral(": el diàleg de noms no respon");
        QTest::newRow("Guardar") << "mnuFileSave" << QStringList{"No s'ha pogut executar l'ordre «Guardar»" + why};
        QTest::newRow("Guardar, toolbar")
            << "toolbar:mnuFileSave" << QStringList{"No s'ha pogut executar l'ordre «Guardar»" + why};
        QTest::newRow("Guardar todo") << "mnuFileSaveAll"
                                      << QStringList{"No s'ha pogut guardar Document1" + why,
                                                     "No s'ha pogut guardar Document2" + why};
    }
    void aFailingCommandSaysWhatFailed() {
        QFETCH(QString, item);
        QFETCH(QStringList, told);
        Desktop desk;
        MainWindow* m = desk.Start();
        for (int i = 1; i < told.size(); ++i) m->NewDocument();
        FailingNameHost failing;
        MessageBoxAnswerer ok(QMessageBox::Ok);
        const QString toolbar = QStringLiteral("toolbar:");
        QVERIFY(item.startsWith(toolbar) ? PressToolbarButton(m, item.mid(toolbar.size()).toLatin1().constData())
                                         : PressItem(m, item.toLatin1().constData()));
        QCOMPARE(ok.texts(), told);
        QCOMPARE(ok.titles().value(0), QStringLiteral("Tarquel"));
        for (DocumentWindow* d : m->Documents()) {
            QVERIFY(d->Title().startsWith(QStringLiteral("Document")));
            QVERIFY(!QString::fromStdString(d->CurrData().document_name).contains(u'/'));
        }
    }

    // An engine call its caller got wrong reaches the user at the command's
    // boundary, as the line a bad index has always given.
    void aBrokenPreconditionIsToldAtTheBoundary() {
        test::RecordingHost told;
        QAction item(QStringLiteral("&Resoldre"));
        item.setToolTip(QStringLiteral("Resoldre"));
        RunCommand(item, [] { Mean({}); });
        QCOMPARE(told.MessageTexts(),
                 std::vector<std::string>{"No s'ha pogut executar l'ordre «Resoldre»: Subscript out of range"});
        QCOMPARE(told.messages.at(0).icon, Icon::Exclamation);
    }
};

MERIVO_QTEST_MAIN(ModalCommands)
#include "tst_modal_commands.moc"
