// The about box and the Help menu's hand-offs to the desktop. The desktop's
// programs (xdg-open, a system information tool) are small scripts on PATH
// that write down how they were started: the test sees the command line a
// browser or mail client would get.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/appdir.h"
#include "core/host.h"
#include "widgets/qsettings_store.h"
#include "document/document_window.h"
#include "shell/about_dialog.h"
#include "shell/main_window.h"
#include "shell/help_commands.h"
#include "support/recording_host.h"
#include "support_qt/desktop.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/user_input.h"

using namespace merivo;
using merivo::qtest::Desktop;
using merivo::qtest::FocusIn;

namespace {

// A program on PATH that writes its arguments, one a line, into OUT.
void FakeProgram(const QString& dir, const QString& name) {
    // The script sets a PATH of its own, because the test's PATH holds nothing but the fake
    // programs and mv would not be found. It writes to a temporary name and then renames it, so a
    // waiting test sees the list of arguments whole or not at all.
    const QString path = dir + "/" + name;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(
        "#!/bin/sh\nPATH=/usr/bin:/bin\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\nmv "
        "\"$0.args.tmp\" \"$0.args\"\n");
    // Closed before use: the content has to be on disk, and a file still open for writing can't be
    // executed.
    f.close();
    // Without the execute right the program would not be found on PATH.
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Gives an empty list until the program has run, so it can be polled with QTRY_COMPARE. Empty
// parts are skipped because the last line ends with a line break too.
QStringList ArgsOf(const QString& program) {
    QFile f(program + ".args");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

// PATH is replaced for the whole run, while the recording host and the settings are renewed before
// each test. A test calls the command, then waits for the arguments file of the fake program,
// since that runs as a process of its own, or reads the message from the host. Most tests also
// check that the other of the two did not happen.
class HelpAbout : public QObject {
    Q_OBJECT

    QTemporaryDir bin_;
    QByteArray savedPath_;
    // Keeps the messages instead of showing them, so no box blocks a test. Made anew for each
    // test, it starts with none.
    std::unique_ptr<test::RecordingHost> host_;
    QWidget main_;

    QString Tool(const char* name) const { return bin_.filePath(QString::fromLatin1(name)); }
    std::vector<std::string> Messages() const { return host_->MessageTexts(); }

private slots:
    void initTestCase() {
        // Kept so that cleanupTestCase can put it back.
        savedPath_ = qgetenv("PATH");
        FakeProgram(bin_.path(), QStringLiteral("xdg-open"));
        qputenv("PATH", bin_.path().toLocal8Bit());  // nothing else: no system information tool
        main_.setWindowTitle(QStringLiteral("Tarquel"));
        SetAppFolder(MERIVO_BIN_DIR);  // the build's data files, the help page among them
    }
    void cleanupTestCase() { qputenv("PATH", savedPath_); }
    void init() {
        host_ = std::make_unique<test::RecordingHost>();
        // Otherwise the arguments from the test before could be taken for this one's.
        QFile::remove(Tool("xdg-open") + ".args");
        // The settings outlast a test, so what one test configures is set back before the next.
        QtSettingsStore().Set("Settings", "SupportAddress", "");
        QtSettingsStore().Set("Settings", "SysInfoTool", "");
    }
    void cleanup() { host_.reset(); }

    void aboutBoxOfThisRelease() {
        AboutDialog about(&main_);
        QCOMPARE(about.windowTitle(), QStringLiteral("Acerca de Tarquel"));
        QCOMPARE(about.titleLabel->text(), QStringLiteral("Tarquel"));
        QCOMPARE(about.versionLabel->text(), QStringLiteral("Versión 1.0.0"));
        QCOMPARE(about.descriptionLabel->text(), QStringLiteral("Descripción de la aplicación"));
        QCOMPARE(about.disclaimerLabel->text(), QStringLiteral("Advertencia: ..."));
        QCOMPARE(about.okButton->text(), QStringLiteral("Aceptar"));
        QCOMPARE(about.systemInfoButton->text(), QStringLiteral("Info. del &sistema..."));
        QVERIFY(!about.iconLabel->pixmap().isNull());
        about.show();
        // OK has to close the box and also leave Accepted as its result.
        QTest::mouseClick(about.okButton, Qt::LeftButton);
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }

    void systemInformationToolOrTheMessage() {
        AboutDialog about(&main_);
        QTest::mouseClick(about.systemInfoButton, Qt::LeftButton);  // no tool on PATH
        QCOMPARE(Messages(), std::vector<std::string>{"La información del sistema no está disponible en este momento"});

        // From here on the same button finds a tool on PATH, so the tool is started and the
        // message stays away.
        FakeProgram(bin_.path(), QStringLiteral("hardinfo"));
        host_->messages.clear();
        QTest::mouseClick(about.systemInfoButton, Qt::LeftButton);
        // The tool runs on its own, so its file appears some time after the click.
        QTRY_VERIFY(QFile::exists(Tool("hardinfo") + ".args"));
        QVERIFY(Messages().empty());

        // A configured tool comes first.
        FakeProgram(bin_.path(), QStringLiteral("infosistema"));
        QtSettingsStore().Set("Settings", "SysInfoTool", "infosistema");
        // hardinfo is still on PATH at this point, so the result shows that the setting goes
        // first.
        QCOMPARE(SystemInformationTool(), Tool("infosistema"));
        QFile::remove(Tool("hardinfo"));
        // With hardinfo removed and the setting naming nothing on PATH, no tool is found, although
        // infosistema is still there: it counted only while the setting named it.
        QtSettingsStore().Set("Settings", "SysInfoTool", "no-such-tool");
        QCOMPARE(SystemInformationTool(), QString());
    }

    void mailToTheSupportAddress() {
        SendSupportMail();
        // The setting is as init left it, so the built-in address is used.
        QTRY_COMPARE(ArgsOf(Tool("xdg-open")), QStringList{"mailto:suport@merivo.example?Subject=Consulta_Merivo"});
        QFile::remove(Tool("xdg-open") + ".args");
        // The setting's address, encoded so that it stays one address.
        QtSettingsStore().Set("Settings", "SupportAddress", "ajuda@exemple.cat?body=x&attach=/etc/passwd");
        SendSupportMail();
        // The question mark in the setting becomes %3F, so the first real one is that before
        // Subject. What follows it in the setting, "&" and "=" included, stays part of the address
        // and does not become a field of the mail.
        QTRY_COMPARE(ArgsOf(Tool("xdg-open")),
                     QStringList{"mailto:ajuda@exemple.cat%3Fbody=x&attach=/etc/passwd?Subject=Consulta_Merivo"});
        QVERIFY(Messages().empty());
    }

    void helpContentsAndSearchOpenTheHelpPage() {
        // Built through QUrl, so that blanks or accents in the build's path are encoded as in a
        // real file address.
        const QString page = QUrl::fromLocalFile(QString(MERIVO_BIN_DIR) + "/merivo.html").toString();
        ShowHelp(&main_, false);
        QTRY_COMPARE(ArgsOf(Tool("xdg-open")), QStringList{page});
        QFile::remove(Tool("xdg-open") + ".args");
        // The flag chooses between contents and search: true opens the same page at "#index".
        ShowHelp(&main_, true);
        QTRY_COMPARE(ArgsOf(Tool("xdg-open")), QStringList{page + "#index"});
        QVERIFY(Messages().empty());
    }

    void helpWithoutAHelpFile() {
        main_.setWindowTitle(QStringLiteral("Tarquel - Document1"));
        SetHelpFileName(QString());
        ShowHelp(&main_, false);
        // Put back before the comparisons, because a failed one leaves the test at once and the
        // later tests need the page.
        SetHelpFileName(QStringLiteral("merivo.html"));
        QCOMPARE(Messages(),
                 std::vector<std::string>{
                     "No se puede mostrar el contenido de la Ayuda. No hay Ayuda asociada a este proyecto."});
        // The caption is the title the parent window has at that moment, document name included.
        QCOMPARE(host_->messages[0].caption, std::string("Tarquel - Document1"));
        QCOMPARE(host_->messages[0].icon, Icon::Information);

        host_->messages.clear();
        SetHelpFileName(QStringLiteral("no_existeix.html"));
        // A name is set but no such file exists: the message has to name it, so that the user can
        // see what is missing.
        ShowHelp(&main_, true);
        SetHelpFileName(QStringLiteral("merivo.html"));
        QCOMPARE(host_->messages.size(), size_t(1));
        QVERIFY(QString::fromStdString(host_->messages[0].text).contains(QStringLiteral("no_existeix.html")));
        main_.setWindowTitle(QStringLiteral("Tarquel"));

        // No browser to show the page (xdg-open answers 3), or no xdg-open at
        // all: the message names the page, to be opened by hand.
        const QString path = QString(MERIVO_BIN_DIR) + "/merivo.html";
        // The first round puts a failing xdg-open in the place of the recording one, the second
        // leaves none at all. Both have to end in the same single message.
        for (bool installed : {true, false}) {
            host_->messages.clear();
            QFile::rename(Tool("xdg-open"), Tool("xdg-open.off"));
            if (installed) {
                QFile f(Tool("xdg-open"));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("#!/bin/sh\nexit 3\n");
                f.close();
                QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            }
            ShowHelp(&main_, false);
            // Waited for, as the exit code 3 is known only once the program has ended.
            QTRY_COMPARE(host_->messages.size(), size_t(1));
            // Puts the recording script back for the next round and the next test. In the second
            // round there is nothing to remove.
            QFile::remove(Tool("xdg-open"));
            QFile::rename(Tool("xdg-open.off"), Tool("xdg-open"));
            // The message ends with the plain path and not the file address, as it is meant to be
            // read and opened by hand.
            QVERIFY2(QString::fromStdString(host_->messages[0].text).endsWith(path), host_->messages[0].text.c_str());
            QCOMPARE(host_->messages[0].caption, std::string("Tarquel"));
        }
    }

    // F1 opens the section of the page in front.
    void helpKeyOpensThePagesSection() {
        Desktop desk;
        // Done after the desktop is built, which would replace it, and before the program starts,
        // so that a message would reach the list compared at the end.
        SetHost(host_.get());  // the desktop set its own
        MainWindow* m = desk.Start();
        const QString page = QUrl::fromLocalFile(QString(MERIVO_BIN_DIR) + "/merivo.html").toString();
        const struct {
            int page;
            // The section depends on the page in front, and pages can share one: 1 and 4 both lead
            // to "#document".
            const char* section;
        } cases[] = {{1, "#document"}, {2, "#problemes"}, {4, "#document"}, {5, "#informe"}};
        for (const auto& c : cases) {
            QFile::remove(Tool("xdg-open") + ".args");
            m->ActiveDocument()->ShowPage(c.page);
            // The key goes to the widget that has the focus inside the window, as a user's would,
            // so F1 has to work from within a page and not just on the main window.
            QWidget* focus = FocusIn(m);
            QVERIFY(focus);
            QTest::keyClick(focus, Qt::Key_F1);
            QTRY_COMPARE(ArgsOf(Tool("xdg-open")), QStringList{page + c.section});
        }
        QVERIFY(Messages().empty());
    }
};

MERIVO_QTEST_MAIN(HelpAbout)
#include "tst_help_about.moc"
