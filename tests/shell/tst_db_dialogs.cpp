// The database type chooser, the ODBC dialog and the connection commands, on
// real widgets, the driver manager with the test's own odbc.ini, real fund
// databases and the Jet fixture.
#include <stdexcept>

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/regional.h"
#include "core/secrets.h"
#include "db/funddb_writer.h"
#include "db/odbc_sources.h"
#include "model/definition.h"
#include "model/defaults.h"
#include "shell/database_choice.h"
#include "shell/database_commands.h"
#include "shell/defaults_dialog.h"
#include "shell/odbc_logon_dialog.h"
#include "shell/properties_dialog.h"
#include "shell/database_type_dialog.h"
#include "support/connect_text.h"
#include "support/funddb_fixture.h"
#include "support/memory_scan.h"
#include "support/odbc_env.h"
#include "support/recording_host.h"
#include "support_qt/accessibility_bus.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/user_input.h"

using namespace merivo;
using merivo::qtest::AnswerNext;
using merivo::qtest::Child;
using merivo::test::OdbcEnv;

namespace {

// Opening of the message that refuses a file without the manager table. The blank at its end
// belongs to the text, and the test that uses it appends a line break before comparing.
const std::string kNoGestora = "no existeix la taula gestora o algun dels seus camps ";

// A click on the option's round mark (the middle of a wide option may lie
// past its text, where a click does nothing).
void ClickOption(QWidget* dialog, const char* name) {
    auto* option = Child<QRadioButton>(dialog, name);
    // Half the height serves for both coordinates, so an option 20 pixels high is clicked at (10,
    // 10) however wide it is.
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(option->height() / 2, option->height() / 2));
}

// The texts in list order, so that comparing the result checks order and duplicates along with the
// content.
QStringList Items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// Fills the ODBC dialog as a person would: the source chosen from the list,
// the other fields typed.
void FillLogon(OdbcLogonDialog* d, const QString& dsn, const QString& uid, const QString& pwd, const QString& database,
               const QString& driver = {}, const QString& server = {}) {
    auto* list = Child<QComboBox>(d, "cboDSNList");
    // The source goes first because choosing one disables the driver and server fields. The rows
    // that give a driver or a server therefore use "(Ninguno)". A name that is not in the list
    // makes findText answer -1, which leaves no source selected.
    list->setCurrentIndex(list->findText(dsn));
    QTest::keyClicks(Child<QLineEdit>(d, "txtUID"), uid);
    QTest::keyClicks(Child<QLineEdit>(d, "txtPWD"), pwd);
    QTest::keyClicks(Child<QLineEdit>(d, "txtDatabase"), database);
    // An empty driver means the list is left as the dialog set it up.
    if (!driver.isEmpty()) {
        auto* drivers = Child<QComboBox>(d, "cboDrivers");
        const int listed = drivers->findText(driver);
        if (listed >= 0) {
            drivers->setCurrentIndex(listed);
        } else {  // a driver no data source uses: typed
            // The line edit exists only because the combo box is editable. It is cleared first, or
            // the typed name would be added to the text already there.
            drivers->lineEdit()->clear();
            QTest::keyClicks(drivers->lineEdit(), driver);
        }
    }
    // With an empty text keyClicks sends no key, so a caller that gives no server leaves the field
    // alone.
    QTest::keyClicks(Child<QLineEdit>(d, "txtServer"), server);
}

void ChooseFile(QFileDialog* d, const std::string& path) {
    // Put into the name field (selectFile leaves a field that has the focus
    // alone; typing would open the completer's list), then Enter.
    auto* name = Child<QLineEdit>(d, "fileNameEdit");
    // The name field is found by its object name inside Qt's own file dialog, so this helper does
    // not work on a platform's native one. A full path needs no preparation; a bare file name is
    // looked up in the directory the dialog shows.
    name->setText(QString::fromStdString(path));
    QTest::keyClick(name, Qt::Key_Return);
}

}  // namespace

// QtTest runs the private slots in the order they are declared: initTestCase once, init before
// each test function and each data row, cleanupTestCase at the end. The databases and data sources
// made in initTestCase are shared by all tests, while the global defaults are set afresh by init.
class DbDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempFundDb> small_, other_;
    // The global defaults as they were before the first test; init overwrites them each time and
    // cleanupTestCase puts them back.
    DefaultsRecord saved_;
    QWidget owner_;

    // A document bound to the small database, with a restriction and a bound
    // of its own, so that a rebinding shows.
    struct Doc {
        Definition def;
        // How often a command asked whether to save and how often it had the document reloaded.
        // The counts add up over all commands run on one Doc, so tests with several commands
        // compare running totals.
        int asks = 0, reloads = 0;
        // Read when the question comes, not when the binding is made, so a test can change it
        // between two commands.
        Answer answer = Answer::No;
        // The binding points to def and its callbacks capture this, so the Doc must stay in place
        // and outlive the command that gets the binding.
        DocumentBinding Binding() {
            return {&def,
                    [this] {
                        ++asks;
                        return answer;
                    },
                    [this] { ++reloads; }, nullptr};
        }
    };
    // Gives the definition three marks that differ from a fresh one: two restrictions instead of
    // one, a lower bound of 0.1 instead of 0.0 and a return count of 7 instead of 60. After a
    // rebinding all three must be back at the fresh values; after a refusal they must still be
    // there.
    static void Customise(Definition& d) {
        d.add_restriction(1);
        d.set_fund_bounds(1, {0.1, 0.5});
        d.parameters.return_count = 7;
    }
    // Checks the marks left by Customise, the connection and that no reload happened. A QCOMPARE
    // that fails in here returns from this helper only: the test counts as failed, but its
    // function runs on.
    static void ExpectUntouched(const Doc& doc, const std::string& connect) {
        QCOMPARE(doc.def.source_type, SourceType::File);
        QCOMPARE(doc.def.connect_string, connect);
        QCOMPARE(doc.def.restriction_count(), int16_t(2));
        QCOMPARE(doc.def.fund_bounds(1).min, 0.1);
        QCOMPARE(doc.def.parameters.return_count, int16_t(7));
        QCOMPARE(doc.reloads, 0);
    }

private slots:
    void initTestCase() {
        SetRegional(Regional{});
        // Saved here because init, which runs right after this function, already replaces the
        // defaults.
        saved_ = defaults();
        small_ = std::make_unique<test::TempFundDb>(test::SmallFundData());
        db::FundData other = test::SmallFundData();
        // The only difference from the data of small_. Once bound, this record is read as
        // manager(3) of the definition, so finding "Omega Fons" there proves that the new database
        // was really loaded.
        other.managers[0].name = "Omega Fons";
        other_ = std::make_unique<test::TempFundDb>(other, "omega.sqlite");
        OdbcEnv& env = OdbcEnv::Shared();
        // The same data is written a second time, to the file behind the ODBC sources, so the Jet
        // and the ODBC commands can be checked by the same manager name.
        db::WriteFundDb(other, env.FonsFile());
        // The two sources of the examples: a source named Fons, and one whose
        // driver is "SQL Server" (only listed, never opened).
        env.AddUserDataSource("Fons", OdbcEnv::kSqliteDriver, {{"Database", env.FonsFile()}});
        env.AddUserDataSource("Srv", "SQL Server");
    }
    void init() {
        // Reset before each test and each data row, so nothing a test does to the defaults reaches
        // the next one. The definitions made in the tests are expected to start out with this path
        // as their connection.
        defaults() = DefaultsRecord{};
        defaults().connect_string = small_->path();
    }
    void cleanupTestCase() { defaults() = saved_; }

    void typeChooserAnswers_data() {
        QTest::addColumn<QString>("act");  // what the person does
        QTest::addColumn<Answer>("ok");
        QTest::addColumn<SourceType>("tipo");
        QTest::addColumn<SourceType>("asked");  // AskDatabaseType
        const Answer ok = Answer::OK, cancel = Answer::Cancel;
        const SourceType none = SourceType::None, odbc = SourceType::Odbc, file = SourceType::File;
        // The Jet option shows as checked from the start, but tipo stays None if the person only
        // presses OK. AskDatabaseType is expected to turn that OK with None into File, hence the
        // different last column.
        QTest::newRow("OK untouched") << "ok" << ok << none << file;
        QTest::newRow("ODBC clicked, OK") << "odbc ok" << ok << odbc << odbc;
        // Going to ODBC and back counts as a choice: tipo is File here and not None, although the
        // dialog ends with the same option checked as in the first row.
        QTest::newRow("ODBC, Jet clicked, OK") << "odbc jet ok" << ok << file << file;
        QTest::newRow("down arrow, Enter") << "down enter" << ok << odbc << odbc;
        // The ODBC click has already happened when Cancel comes, so tipo must fall back to None
        // and not keep the abandoned choice.
        QTest::newRow("ODBC clicked, Cancel") << "odbc cancel" << cancel << none << none;
        QTest::newRow("ODBC clicked, Esc") << "odbc esc" << cancel << none << none;
        QTest::newRow("close box") << "close" << cancel << none << none;
    }
    // Plays the same actions twice: on a dialog of its own, to read Ok and tipo directly, and
    // through AskDatabaseType, to see what the caller gets from them.
    void typeChooserAnswers() {
        QFETCH(QString, act);
        QFETCH(Answer, ok);
        QFETCH(SourceType, tipo);
        QFETCH(SourceType, asked);
        auto play = [act](DatabaseTypeDialog* d) {
            // The keys go where the person's would once the dialog has the focus.
            auto focused = [d]() -> QWidget* {
                // Looked up again for each key, because the focus moves between steps: the down
                // arrow takes it to the other option. If there is no focus, qFail only records the
                // failure, so the dialog itself stands in to keep a null pointer from reaching
                // keyClick.
                QWidget* f = merivo::qtest::FocusIn(d);
                if (!f) QTest::qFail("the dialog never got the focus", __FILE__, __LINE__);
                return f ? f : d;
            };
            // The steps run in the order written: "odbc jet ok" clicks ODBC, then Jet, then the OK
            // button. A word that none of the branches knows does nothing, so each row must end
            // with a step that closes the dialog.
            for (const QString& step : act.split(' ')) {
                if (step == "odbc") ClickOption(d, "optODBC");
                if (step == "jet") ClickOption(d, "optJet");
                if (step == "ok") QTest::mouseClick(Child<QPushButton>(d, "OKButton"), Qt::LeftButton);
                if (step == "cancel") QTest::mouseClick(Child<QPushButton>(d, "CancelButton"), Qt::LeftButton);
                if (step == "down") QTest::keyClick(focused(), Qt::Key_Down);
                if (step == "enter") QTest::keyClick(focused(), Qt::Key_Return);
                if (step == "esc") QTest::keyClick(focused(), Qt::Key_Escape);
                if (step == "close") d->close();
            }
        };
        {
            DatabaseTypeDialog d(&owner_);
            QCOMPARE(d.windowTitle(), QString("Obrir una base de dades"));
            QCOMPARE(Child<QGroupBox>(&d, "Frame1")->title(), QString("Tipus de DB "));
            QCOMPARE(Child<QRadioButton>(&d, "optJet")->text(), QString("Jet"));
            QCOMPARE(Child<QRadioButton>(&d, "optODBC")->text(), QString("ODBC"));
            QCOMPARE(Child<QPushButton>(&d, "OKButton")->text(), QString("Aceptar"));
            QCOMPARE(Child<QPushButton>(&d, "CancelButton")->text(), QString("Cancelar"));
            QVERIFY(Child<QPushButton>(&d, "OKButton")->isDefault());
            QVERIFY(Child<QRadioButton>(&d, "optJet")->isChecked());
            QCOMPARE(d.tipo, SourceType::None);
            // Ok starts as Cancel, so a dialog that goes away without OK, as by the close box,
            // reads as cancelled.
            QCOMPARE(d.Ok, Answer::Cancel);
            // Arranged before exec, which does not return until the dialog is closed; the answer
            // has to come from within its event loop.
            auto seen = AnswerNext<DatabaseTypeDialog>(play);
            d.exec();
            // Without this a dialog that was never answered could pass for one that was.
            QVERIFY(seen->seen);
            QCOMPARE(d.Ok, ok);
            QCOMPARE(d.tipo, tipo);
        }
        auto seen = AnswerNext<DatabaseTypeDialog>(play);
        QCOMPARE(AskDatabaseType(&owner_), asked);
        QVERIFY(seen->seen);
    }

    void logonListsComeFromTheDriverManager() {
        OdbcLogonDialog d(&owner_);
        QCOMPARE(d.windowTitle(), QString::fromUtf8("Inici de sesió de ODBC "));
        QCOMPARE(d.status, Answer::Cancel);
        QCOMPARE(d.connect_string, std::string());
        auto* list = Child<QComboBox>(&d, "cboDSNList");
        auto* drivers = Child<QComboBox>(&d, "cboDrivers");
        // "(Ninguno)" comes first, then the sources by name: Fons and Srv stand in their
        // alphabetical places although initTestCase added them itself.
        QCOMPARE(Items(list), (QStringList{"(Ninguno)", "Fons", "MerivoAltres", "MerivoFons", "MerivoPg", "Srv"}));
        // Three sources share the SQLite driver: it is listed once.
        QCOMPARE(Items(drivers), (QStringList{"Merivo PostgreSQL", "Merivo SQLite3", "SQL Server"}));
        QCOMPARE(list->currentIndex(), 0);

        auto* server = Child<QLineEdit>(&d, "txtServer");
        QVERIFY(drivers->isEnabled() && server->isEnabled());
        list->setCurrentIndex(list->findText("MerivoFons"));
        // A data source already names its driver and server, so both fields are open only while
        // "(Ninguno)" is chosen, and going back to it must open them again.
        QVERIFY(!drivers->isEnabled() && !server->isEnabled());
        list->setCurrentIndex(0);
        QVERIFY(drivers->isEnabled() && server->isEnabled());

        const char* labels[][2] = {{"lblcboDSNList", "&DSN"},         {"lbltxtUID", "&Id. de usuari"},
                                   {"lbltxtPWD", "&Contrasenya"},     {"lbltxtDatabase", "&Base de dades"},
                                   {"lblcboDrivers", "C&ontrolador"}, {"lbltxtServer", "&Servidor"}};
        // The ampersand marks the letter that works with Alt. The six letters must differ, which
        // is why "C&ontrolador" uses its second one: C already belongs to "&Contrasenya".
        for (auto& [name, text] : labels) QCOMPARE(Child<QLabel>(&d, name)->text(), QString::fromUtf8(text));
        QCOMPARE(Child<QPushButton>(&d, "cmdOK")->text(), QString("Aceptar"));
        QVERIFY(Child<QPushButton>(&d, "cmdOK")->isDefault());
    }

    void logonConnectionTexts_data() {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("text");
        // An empty password still gives the item "PWD=;", while driver and server give no item at
        // all when a source is chosen.
        QTest::newRow("data source") << "Fons"
                                     << "u"
                                     << ""
                                     << "hist"
                                     << ""
                                     << ""
                                     << "ODBC;DSN=Fons;UID=u;PWD=;Database=hist;";
        // Without a source the text opens with Driver and Server in place of DSN. The empty
        // database is left out altogether, unlike the empty UID and PWD.
        QTest::newRow("driver and server") << "(Ninguno)"
                                           << ""
                                           << ""
                                           << ""
                                           << "SQL Server"
                                           << "srv"
                                           << "ODBC;Driver=SQL Server;Server=srv;UID=;PWD=;";
        // No configured source uses this driver, so FillLogon does not find it in the list and
        // types it.
        QTest::newRow("typed driver") << "(Ninguno)"
                                      << ""
                                      << ""
                                      << "fons"
                                      << "PostgreSQL Unicode"
                                      << "db.example"
                                      << "ODBC;Driver=PostgreSQL Unicode;Server=db.example;UID=;PWD=;Database=fons;";
        // Typed values cannot add items of their own.
        QTest::newRow("braces") << "MerivoFons"
                                << "a;b"
                                << "Cl;au{de}prova"
                                << "x"
                                << ""
                                << ""
                                << "ODBC;DSN=MerivoFons;UID={a;b};PWD={Cl;au{de}}prova};Database=x;";
        // Without the braces the typed server would end at its semicolon and the rest would read
        // as a Database item. In braces the whole of it remains the value of Server.
        QTest::newRow("server with an item") << "(Ninguno)"
                                             << "u"
                                             << "p"
                                             << ""
                                             << "Merivo SQLite3"
                                             << "h;Database=/etc/passwd"
                                             << "ODBC;Driver=Merivo SQLite3;Server={h;Database=/etc/passwd};"
                                                "UID=u;PWD=p;";
    }
    void logonConnectionTexts() {
        QFETCH(QString, dsn);
        QFETCH(QString, uid);
        QFETCH(QString, pwd);
        QFETCH(QString, database);
        QFETCH(QString, driver);
        QFETCH(QString, server);
        QFETCH(QString, text);
        OdbcLogonDialog d(&owner_);
        // Shown without exec, so the test keeps control and can read the fields before and after
        // the key that closes the dialog.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        FillLogon(&d, dsn, uid, pwd, database, driver, server);
        auto* pwdField = Child<QLineEdit>(&d, "txtPWD");
        QCOMPARE(pwdField->echoMode(), QLineEdit::Password);
        // One mask for each typed character, so what the field displays gives away the length and
        // nothing else.
        QCOMPARE(pwdField->displayText(), QString(pwd.size(), '*'));
        QTest::keyClick(pwdField, Qt::Key_Return);  // Enter presses OK
        QVERIFY(d.isHidden());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.status, Answer::OK);
        // The password in connect_string is sealed, so the text cannot be compared as it stands;
        // the helper puts the password back in clear first.
        QCOMPARE(QString::fromStdString(test::ClearConnectText(d.connect_string)), text);
        if (!pwd.isEmpty()) {
            // Kept sealed for the process, and no longer in the field.
            auto item = db::FindConnectItem(d.connect_string, "PWD");
            // That OpenInMemory can open the value shows that the item holds the sealed form and
            // not the typed text.
            QVERIFY(item && OpenInMemory(item->value));
            QVERIFY(pwdField->text().isEmpty());
        }
    }

    // Beyond ASCII (and beyond 16 bits) the password is kept as UTF-8.
    void logonPasswordBeyondAscii() {
        OdbcLogonDialog d(&owner_);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        FillLogon(&d, "MerivoFons", "u", "", "");
        // Set in one go, because keyClicks types one QChar at a time and would split the last
        // character. That character takes two QChars in the field and four bytes in the connection
        // text.
        Child<QLineEdit>(&d, "txtPWD")->setText(QString::fromUtf8("Clàu€ñ\xF0\x9F\x98\x80"));
        QTest::mouseClick(Child<QPushButton>(&d, "cmdOK"), Qt::LeftButton);
        QCOMPARE(d.status, Answer::OK);
        QCOMPARE(test::ClearConnectText(d.connect_string),
                 std::string("ODBC;DSN=MerivoFons;UID=u;PWD=Clàu€ñ\xF0\x9F\x98\x80;"));
    }

    // The password reaches screen readers and the accessibility bus as masks
    // only, however it is typed; the field still hands it to the connection.
    void logonPasswordIsAnnouncedAsMasks_data() {
        // Each row reaches the same final password by another way of editing. The test treats a
        // name it does not know as "pasted", so a new row needs a branch of its own.
        QTest::addColumn<QString>("how");
        QTest::newRow("typed") << "typed";
        QTest::newRow("corrected with Backspace") << "backspace";
        QTest::newRow("its first character deleted") << "delete";
        QTest::newRow("typed over a selection") << "retyped";
        QTest::newRow("pasted") << "pasted";
        QTest::newRow("written by voice control") << "voice";
    }
    void logonPasswordIsAnnouncedAsMasks() {
        QFETCH(QString, how);
        // Six different characters, none of which occurs in the field's accessible name or
        // description. That lets the test search the announcements for each character by itself.
        const QString pw = QString::fromUtf8("Z9#qÜ!");
        // Made before the dialog, so that it is already recording when the dialog's widgets
        // appear.
        qtest::AccessibilityRecorder bus;
        OdbcLogonDialog d(&owner_);
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        FillLogon(&d, "MerivoFons", "u", "", "");
        auto* field = Child<QLineEdit>(&d, "txtPWD");
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
        QVERIFY(a && a->textInterface());
        QCOMPARE(a->text(QAccessible::Name), QString("Contrasenya"));
        for (QChar c : pw)
            QVERIFY(!a->text(QAccessible::Name).contains(c) && !a->text(QAccessible::Description).contains(c));

        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // Drops what was announced while the other fields were filled and the focus moved. The
        // field is empty at this point, so the changes recorded from here on must add up to its
        // length.
        bus.clear();
        const auto type = [field](const QString& keys) {
            for (QChar c : keys) QTest::keyClicks(field, QString(c));
        };
        if (how == "typed") {
            type(pw);
        } else if (how == "backspace") {
            // Types "Z9#Ü", takes the wrong last character back and goes on with "qÜ!".
            type(pw.left(3) + pw.at(4));
            QTest::keyClick(field, Qt::Key_Backspace);
            type(pw.mid(3));
        } else if (how == "delete") {
            // Types "qZ9#qÜ!" and then deletes the surplus "q" at the start.
            type(pw.at(3) + pw);
            QTest::keyClick(field, Qt::Key_Home);
            QTest::keyClick(field, Qt::Key_Delete);
        } else if (how == "retyped") {
            // Types "qÜ!" and selects it, so the first character of the password replaces three
            // others: one change that both removes and inserts.
            type(pw.right(3));
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            type(pw);
        } else if (how == "voice") {  // through the field's accessible text, as a voice control tool writes
            QVERIFY(a->editableTextInterface());
            // Step by step the field holds "qÜ!", then "Z9#Zqü!" cut down to "Z9#Z" by the
            // replacement, then "Z9#" and at last the whole password, so insertion, replacement
            // and deletion are all used.
            a->editableTextInterface()->insertText(0, pw.right(3));
            a->editableTextInterface()->replaceText(0, 3, pw.left(3) + pw.at(0));
            a->editableTextInterface()->deleteText(3, 4);
            a->editableTextInterface()->insertText(3, pw.mid(3));
        } else {
            QGuiApplication::clipboard()->setText(pw);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            // The clipboard belongs to the whole session, so the password is not left in it.
            QGuiApplication::clipboard()->clear();
        }
        // Makes sure that the edits above really ended in the password; otherwise the checks of
        // the announcements would look for the wrong text.
        QCOMPARE(field->text(), pw);

        // Each change announced, with masks only; the password in no announcement.
        const QString masks(pw.size(), u'*');
        // Answers the first announcement that tells more than masks.
        const auto unmasked = [&]() -> QString {
            qsizetype length = 0;
            for (const qtest::BusEvent& e : bus.events()) {
                const QString told = QString::number(e.type, 16) + ": " + e.all();
                // The whole password is looked for in the announcements of every object, single
                // characters only in those of the field, since other widgets may rightly have such
                // a letter in their texts.
                if (e.all().contains(pw)) return told;
                if (e.object != field) continue;
                for (QChar c : pw)
                    if (e.all().contains(c)) return told;
                // Every character told as inserted or removed has to be a mask.
                if (QString(e.inserted + e.removed).count(u'*') != e.inserted.size() + e.removed.size()) return told;
                length += e.inserted.size() - e.removed.size();
            }
            // Catches a change that was not announced at all. With "backspace" the sum is 4 - 1 +
            // 3 = 6, the length of the password.
            return length == field->text().size() ? QString() : QString("the changes do not add up");
        };
        QVERIFY2(unmasked().isEmpty(), qPrintable(unmasked()));
        // What a screen reader reads of the field: masks.
        QCOMPARE(a->text(QAccessible::Value), masks);
        // The length may be told, the characters may not.
        QCOMPARE(a->textInterface()->characterCount(), int(pw.size()));
        QCOMPARE(a->textInterface()->text(0, int(pw.size())), masks);
        int start = 0, end = 0;
        QCOMPARE(a->textInterface()->textAtOffset(1, QAccessible::CharBoundary, &start, &end), QString("*"));
        // Tells a screen reader that this is a password field.
        QVERIFY(a->state().passwordEdit);

        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(d.status, Answer::OK);
        QCOMPARE(QString::fromStdString(test::ClearConnectText(d.connect_string)),
                 "ODBC;DSN=MerivoFons;UID=u;PWD=" + pw + ";");
        // The field is empty by now, so the sum has to be 0: this passes only if the removal of
        // the six characters was announced too, again as masks.
        QVERIFY2(unmasked().isEmpty(), qPrintable(unmasked()));  // emptied as it was sealed
    }

    void logonCancelledKeepsNothing() {
        // A fresh dialog for each way out, filled in first, so that there is something to be
        // dropped.
        for (const char* how : {"cancel", "esc", "close"}) {
            OdbcLogonDialog d(&owner_);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            FillLogon(&d, "MerivoFons", "u", "p", "");
            if (QString(how) == "cancel") QTest::mouseClick(Child<QPushButton>(&d, "cmdCancel"), Qt::LeftButton);
            // Sent to a field, where the focus would be in real use; the key has to pass from
            // there up to the dialog.
            if (QString(how) == "esc") QTest::keyClick(Child<QLineEdit>(&d, "txtUID"), Qt::Key_Escape);
            if (QString(how) == "close") d.close();
            QVERIFY2(d.isHidden(), how);
            QCOMPARE(d.status, Answer::Cancel);
            QCOMPARE(d.connect_string, std::string());
        }
    }

    void logonTabOrder() {
        OdbcLogonDialog d(&owner_);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QApplication::setActiveWindow(&d);
        // The focus arrives only once the window is active. Waiting for it also protects walk,
        // which uses focusWidget without checking for null.
        QTRY_COMPARE(QApplication::focusWidget(), Child<QComboBox>(&d, "cboDSNList"));
        // Answers the starting control and the seven reached by Tab, eight names in all, which is
        // one full round when every control is enabled.
        auto walk = [&] {
            QStringList names{QApplication::focusWidget()->objectName()};
            for (int i = 0; i < 7; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                names << QApplication::focusWidget()->objectName();
            }
            return names;
        };
        QCOMPARE(walk(), (QStringList{"cboDSNList", "txtUID", "txtPWD", "txtDatabase", "cboDrivers", "txtServer",
                                      "cmdOK", "cmdCancel"}));
        // With a source chosen, driver and server are skipped.
        auto* list = Child<QComboBox>(&d, "cboDSNList");
        // Index 0 is "(Ninguno)", so index 1 is the first real source.
        list->setCurrentIndex(1);
        list->setFocus();
        // With two controls disabled a round has six stops; the last two names already belong to
        // the next round and are cut off.
        QCOMPARE(walk().mid(0, 6),
                 (QStringList{"cboDSNList", "txtUID", "txtPWD", "txtDatabase", "cmdOK", "cmdCancel"}));
    }

    void databaseFileDialog() {
        auto seen = AnswerNext<QFileDialog>([](QFileDialog* d) {
            QCOMPARE(d->windowTitle(), QString("Obrir base de dades"));
            QCOMPARE(d->fileMode(), QFileDialog::ExistingFile);
            QCOMPARE(d->acceptMode(), QFileDialog::AcceptOpen);
            const QStringList want{"Bases de datos SQLite (*.db *.sqlite *.sqlite3)",
                                   "MDB de Microsoft Access (*.mdb)",
                                   "Todos los archivos (*)",
                                   "Bases de datos de Dbase (*.dbf)",
                                   "Bases de datos de FoxPro (*.dbf)",
                                   "Bases de datos de Paradox (*.db)",
                                   "Archivos de Excel (*.xls)",
                                   "Bases de datos de Btrieve (*.ddf)",
                                   "Archivos de texto (*.txt)"};
            QCOMPARE(d->nameFilters(), want);
            // The SQLite filter is the one selected at the start. The extension *.db occurs again
            // under Paradox, so the order of the list matters.
            QCOMPARE(d->selectedNameFilter(), want.first());
            d->reject();
        });
        // A cancelled dialog gives no value rather than an empty path.
        QCOMPARE(AskDatabaseFile(&owner_), std::nullopt);
        QVERIFY(seen->seen);
    }

    // A database file whose name holds double quotes is taken by that name
    // (the dialog would read it as a list of quoted names).
    void aDatabaseFileNameWithQuotes() {
        QTemporaryDir dir;
        // Windows does not allow double quotes in file names, so this copy needs a file system
        // that does.
        const QString odd = dir.filePath(QStringLiteral("fons \"nous\" é.db"));
        QVERIFY(QFile::copy(QString::fromStdString(small_->path()), odd));
        auto seen = AnswerNext<QFileDialog>([&](QFileDialog* d) {
            // Only the bare name is put into the field below, so the dialog must be in this
            // directory first for the name to lead to the copy.
            d->setDirectory(dir.path());
            ChooseFile(d, QFileInfo(odd).fileName().toStdString());
        });
        QCOMPARE(AskDatabaseFile(&owner_), std::optional<std::string>(odd.toStdString()));
        QVERIFY(seen->seen);
    }

    // The Jet command, with a file of the fund schema (told by its first
    // bytes, whatever the extension) and with the Jet fixture without it.
    void jetCommandBindsACheckedFileOnly() {
        test::RecordingHost host;
        Doc doc;
        Customise(doc.def);

        // Refused by the check: the document keeps everything, nothing is asked.
        auto seen =
            AnswerNext<QFileDialog>([](QFileDialog* d) { ChooseFile(d, MERIVO_FIXTURES "/mdb/jet4_empty.mdb"); });
        DBJetCommand(&owner_, doc.Binding());
        QVERIFY(seen->seen);
        QCOMPARE(host.messages.size(), size_t(1));
        // rfind with position 0 tests only whether the message starts this way; whatever follows
        // the line break is left open.
        QVERIFY(host.messages[0].text.rfind(kNoGestora + "\r\n", 0) == 0);
        // The file is checked before the question, so nobody is asked to save a document for the
        // sake of a file that is then refused.
        QCOMPARE(doc.asks, 0);
        ExpectUntouched(doc, small_->path());

        // Cancel to the save question: untouched.
        doc.answer = Answer::Cancel;
        seen = AnswerNext<QFileDialog>([this](QFileDialog* d) { ChooseFile(d, other_->path()); });
        DBJetCommand(&owner_, doc.Binding());
        // The new file passed the check, so this time the question was asked, and its answer alone
        // stops the command.
        QCOMPARE(doc.asks, 1);
        ExpectUntouched(doc, small_->path());

        // No: bound afresh to the new file, with the defaults.
        doc.answer = Answer::No;
        seen = AnswerNext<QFileDialog>([this](QFileDialog* d) { ChooseFile(d, other_->path()); });
        DBJetCommand(&owner_, doc.Binding());
        QCOMPARE(doc.asks, 2);
        QCOMPARE(doc.reloads, 1);
        QCOMPARE(doc.def.source_type, SourceType::File);
        QCOMPARE(doc.def.connect_string, other_->path());
        QCOMPARE(doc.def.manager_count(), int16_t(3));
        QCOMPARE(doc.def.manager(3).name, std::string("Omega Fons"));
        // The marks of Customise are gone: restrictions from 2 to 1, the lower bound from 0.1 to
        // 0.0 and the return count from 7 to 60.
        QCOMPARE(doc.def.restriction_count(), int16_t(1));
        QCOMPARE(doc.def.fund_bounds(1).min, 0.0);
        QCOMPARE(doc.def.parameters.return_count, int16_t(60));
        // Still only the message of the first refusal: neither the cancelled save question nor the
        // successful change shows one.
        QCOMPARE(host.messages.size(), size_t(1));

        // The file dialog cancelled: nothing at all.
        seen = AnswerNext<QFileDialog>([](QFileDialog* d) { d->reject(); });
        DBJetCommand(&owner_, doc.Binding());
        QVERIFY(seen->seen);
        QCOMPARE(doc.asks, 2);
    }

    // A step of the command that fails is told, and the document keeps its
    // binding and everything it had.
    void aFailingStepOfTheCommandIsTold() {
        test::RecordingHost host;
        Doc doc;
        Customise(doc.def);
        DocumentBinding binding = doc.Binding();
        // The question comes after the file has been checked and before the document is changed,
        // so the command fails midway. It has to catch the exception itself, and the text of the
        // exception ends the message shown.
        binding.AskSaveDocument = []() -> Answer { throw std::runtime_error("el document no es pot guardar"); };
        auto seen = AnswerNext<QFileDialog>([this](QFileDialog* d) { ChooseFile(d, other_->path()); });
        DBJetCommand(&owner_, binding);
        QVERIFY(seen->seen);
        QCOMPARE(host.MessageTexts(),
                 std::vector<std::string>{
                     "No s'ha pogut canviar la base de dades del document: el document no es pot guardar"});
        QCOMPARE(host.messages[0].caption, std::string("Tarquel"));
        ExpectUntouched(doc, small_->path());
    }

    void odbcCommandBindsTheDriversCompleteText() {
        test::RecordingHost host;
        Doc doc;
        Customise(doc.def);

        // A source whose database lacks the schema: refused, untouched.
        auto seen = AnswerNext<OdbcLogonDialog>([](OdbcLogonDialog* d) {
            // This source opens, but its database does not have the fund tables, so the refusal
            // comes from the check and not from the connection.
            FillLogon(d, "MerivoAltres", "", "", "");
            d->accept();
        });
        DBOdbcCommand(&owner_, doc.Binding());
        QVERIFY(seen->seen);
        QCOMPARE(host.messages.size(), size_t(1));
        QCOMPARE(doc.asks, 0);
        ExpectUntouched(doc, small_->path());

        seen = AnswerNext<OdbcLogonDialog>([](OdbcLogonDialog* d) { d->reject(); });
        DBOdbcCommand(&owner_, doc.Binding());
        QVERIFY(seen->seen);
        QCOMPARE(doc.asks, 0);

        seen = AnswerNext<OdbcLogonDialog>([](OdbcLogonDialog* d) {
            FillLogon(d, "MerivoFons", "", "", "");
            QTest::mouseClick(Child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        DBOdbcCommand(&owner_, doc.Binding());
        QVERIFY(seen->seen);
        QCOMPARE(doc.asks, 1);
        QCOMPARE(doc.reloads, 1);
        QCOMPARE(doc.def.source_type, SourceType::Odbc);
        const QString bound = QString::fromStdString(doc.def.connect_string);
        // No database was typed, so the Database item must come from the completed text that the
        // driver returns. Only the start and this item are checked, as the rest is up to the
        // driver.
        QVERIFY2(bound.startsWith("ODBC;DSN=MerivoFons;") &&
                     bound.contains("Database=" + QString::fromStdString(OdbcEnv::Shared().FonsFile())),
                 qPrintable(bound));
        QCOMPARE(doc.def.manager(3).name, std::string("Omega Fons"));
        QCOMPARE(host.messages.size(), size_t(1));
    }

    // Typed key by key into the dialog, bound, connected: the password is
    // then nowhere in the program's memory in clear (the driver's copies are
    // its own), neither as UTF-8 nor as the UTF-16 of Qt's texts.
    void typedPasswordIsNowhereInMemoryOnceBound() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("freed memory is quarantined by AddressSanitizer");
#endif
        test::RecordingHost host;
        Doc doc;
        // The password is taken from this object one character at a time, so the test does not
        // itself make a clear copy that the scan would find.
        const test::MaskedPassword pw;
        auto seen = AnswerNext<OdbcLogonDialog>([&pw](OdbcLogonDialog* d) {
            FillLogon(d, "MerivoFons", "gestor", "", "");
            auto* field = Child<QLineEdit>(d, "txtPWD");
            for (size_t i = 0; i < pw.size(); ++i) QTest::keyClick(field, pw.CharAt(i));
            // Only the lengths are compared, since comparing the texts would need the password in
            // clear on the test's side.
            QCOMPARE(size_t(field->text().size()), pw.size());
            // Proves that the scan can find the password while the field still holds it. Without
            // this a scan that finds nothing at all would pass the check at the end.
            QVERIFY2(!test::FindInOwnMemory(pw, true).empty(), "the scan sees the field's own text");
            QTest::keyClick(field, Qt::Key_Return);
        });
        DBOdbcCommand(&owner_, doc.Binding());
        QVERIFY(seen->seen);
        QCOMPARE(doc.def.source_type, SourceType::Odbc);
        QVERIFY(doc.def.database && doc.def.database->IsOpen());
        {
            // Kept in a block of its own: the opened password must be gone again before the scan
            // below, which would otherwise find this copy.
            auto item = db::FindConnectItem(doc.def.connect_string, "PWD");
            QVERIFY(item);
            auto clear = OpenInMemory(item->value);
            QVERIFY(clear);
            QCOMPARE(clear->size(), pw.size());
        }
        // Both forms are searched, since the field holds UTF-16 and the connection text UTF-8. A
        // failure names the form and the first place found.
        for (bool utf16 : {false, true}) {
            const auto found = test::FindOursInOwnMemory(pw, utf16);
            const std::string where = (utf16 ? "UTF-16 " : "UTF-8 ") + (found.empty() ? std::string() : found.front());
            QVERIFY2(found.empty(), where.c_str());
        }
    }

    void toolbarChooserRunsTheChosenCommand() {
        test::RecordingHost host;
        Doc doc;
        // OK untouched: the Jet command's file dialog comes next.
        auto seen = AnswerNext<DatabaseTypeDialog>([](DatabaseTypeDialog* d) {
            // Arranged before accept, because the file dialog opens as soon as the chooser is
            // closed and would then wait for an answer nobody gives.
            AnswerNext<QFileDialog>([](QFileDialog* f) { f->reject(); });
            d->accept();
        });
        ChooseDatabase(&owner_, doc.Binding());
        QVERIFY(seen->seen);
        // The file dialog has been answered as well; no modal window is left open.
        QVERIFY(!QApplication::activeModalWidget());

        // ODBC: the connection dialog comes next.
        auto next = std::make_shared<bool>(false);
        seen = AnswerNext<DatabaseTypeDialog>([next](DatabaseTypeDialog* d) {
            AnswerNext<OdbcLogonDialog>([next](OdbcLogonDialog* l) {
                *next = true;
                l->reject();
            });
            // The click has to come before accept, since an untouched chooser leads to the Jet
            // command.
            ClickOption(d, "optODBC");
            d->accept();
        });
        ChooseDatabase(&owner_, doc.Binding());
        QVERIFY(*next);

        seen = AnswerNext<DatabaseTypeDialog>([](DatabaseTypeDialog* d) { d->reject(); });
        ChooseDatabase(&owner_, doc.Binding());
        QVERIFY(seen->seen);
        // All three runs end in a cancelled dialog, before a database is chosen, so the save
        // question is not reached and no message appears.
        QCOMPARE(doc.asks, 0);
        QVERIFY(host.messages.empty());
    }

    // Every control a person can reach has a name for screen readers.
    void everyControlHasAnAccessibleName() {
        DatabaseTypeDialog type(&owner_);
        OdbcLogonDialog logon(&owner_);
        // Within this test the name hides the defaults() function.
        DefaultsDialog defaults(&owner_);
        PropertiesDialog properties(&owner_);
        for (QDialog* d : std::initializer_list<QDialog*>{&type, &logon, &defaults, &properties}) {
            for (QWidget* w : d->findChildren<QWidget*>()) {
                // Qt's own parts (a combo box's list window, inner editors) are not controls.
                if (w->focusPolicy() == Qt::NoFocus || w->objectName().startsWith("qt_") || w->window() != d) continue;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                QVERIFY(a);
                QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(d->objectName() + "." + w->objectName()));
            }
        }
    }

    void withoutADocumentNothingShows() {
        test::RecordingHost host;
        // Waits 300 ms for any modal window and closes one if it comes, so that a dialog shown by
        // mistake cannot block the test. Here the timeout is the expected outcome.
        auto seen = merivo::qtest::AnswerNextModal([](QWidget* w) { w->close(); }, 300);
        // A binding without a document: each of the three commands has to return at once without a
        // dialog.
        DocumentBinding none;
        DBJetCommand(&owner_, none);
        DBOdbcCommand(&owner_, none);
        ChooseDatabase(&owner_, none);
        // The commands have already returned, but the watcher's time has to run out before the
        // absence of a window means anything.
        QTRY_VERIFY(seen->timedOut);
        QVERIFY(!seen->seen);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
MERIVO_QTEST_MAIN(DbDialogs)
#include "tst_db_dialogs.moc"
