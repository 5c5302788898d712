// The default values dialog on real widgets: loading the record, the field
// checks on leaving a field, OK, Cancel, Original values and Default DB with
// real databases (a fund file, the Jet fixture, the SQLite ODBC driver).
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "core/appdir.h"
#include "core/regional.h"
#include "db/funddb_writer.h"
#include "model/defaults.h"
#include "shell/defaults_dialog.h"
#include "shell/odbc_logon_dialog.h"
#include "shell/database_type_dialog.h"
#include "support/connect_text.h"
#include "support/funddb_fixture.h"
#include "support/odbc_env.h"
#include "support/recording_host.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;
using merivo::qtest::AnswerNext;
using merivo::qtest::Child;
using merivo::qtest::MessageBoxAnswerer;
using merivo::test::OdbcEnv;

namespace {

QLineEdit* Field(QWidget* d, const char* name) { return Child<QLineEdit>(d, name); }

// The record's fields that the dialog edits, for comparing whole records.
auto Fields(const DefaultsRecord& r) {
    // A tuple gives whole-record comparison through its own operator==, so QCOMPARE can compare
    // two records in one line. The values are copied in, which makes it fine to pass a temporary
    // such as Stored(). The date is compared by its day member. A field added to the dialog needs
    // adding here too, or the tests that expect an unchanged record will not notice it.
    return std::make_tuple(r.source_type, r.connect_string, r.parameters.problem_type, r.parameters.last_date.day,
                           r.parameters.return_count, r.parameters.lag, r.parameters.lambda, r.parameters.fixed_value,
                           r.parameters.smoothing, r.parameters.point_count, r.parameters.rate, r.parameters.estimator);
}

}  // namespace

// Each test builds its own dialog over the shared record that defaults() returns, acts on it
// through real key presses and clicks, and then compares that record with Stored() or with the
// expected values. QtTest calls initTestCase once, init before each test function and data row,
// and cleanupTestCase at the end, so the tests do not depend on the order they run in.
class DefaultsDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempFundDb> funds_;
    // The application folder while the tests run. The tests expect the built-in database to be
    // localmaster.db inside it, so it has to live until the last test is done.
    std::unique_ptr<test::TempDir> appDir_;
    // The record as it was before the first init, put back by cleanupTestCase.
    DefaultsRecord saved_;
    QWidget owner_;

    // Starts from the built-in values and changes six of them, so a test can tell a loaded record
    // from a reset one: 250 returns against 60, 40 points against 100, lambda 0.75 against 20. The
    // date, lag, fixed value, rate and database stay built-in. Returned by value, so it also
    // serves as the expected record after a test has changed defaults().
    DefaultsRecord Stored() {
        DefaultsRecord r = BuiltInDefaults();
        r.parameters.problem_type = kProblemFrontier;
        r.parameters.return_count = 250;
        r.parameters.point_count = 40;
        r.parameters.lambda = 0.75;
        r.parameters.smoothing = 1;
        r.parameters.estimator = "oas";
        return r;
    }

    // Shown and active, as it is in front of a person.
    void Show(DefaultsDialog& d) {
        // The window must be exposed before it can be activated, and focus moves as it does for a
        // user only in the active window. A QVERIFY that fails here returns from this helper
        // alone; the calling test still goes on.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QApplication::setActiveWindow(&d);
        QTRY_VERIFY(d.isActiveWindow());
    }

    // Types text into field (replacing what it held) and presses Tab. Answers
    // the field's message, if one comes, with OK.
    static QStringList Leave(QLineEdit* field, const QString& text) {
        // Set up before the Tab, because the message appears while that key press is being handled
        // and something must be ready to press its OK.
        MessageBoxAnswerer answer(QMessageBox::Ok);
        field->setFocus(Qt::TabFocusReason);
        // The keys typed next replace the selection. With an empty text nothing is typed and the
        // old value stays, so callers must pass some text; okRefusesAFieldThatFails presses Delete
        // for its empty case.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
        // A refused leave has shown its message by now and gives the field
        // the focus back; an accepted one has moved it on.
        const bool refused = !answer.texts().isEmpty();
        // One condition covers both outcomes: after a refusal it waits until the field has the
        // focus again, after an accepted value until the focus is elsewhere. Without the wait the
        // next step could run before the focus has settled.
        merivo::qtest::WaitFor([&] { return refused == (field->window()->focusWidget() == field); });
        return answer.texts();
    }

private slots:
    // The order matters: the old record is saved before init first overwrites it, and the
    // application folder is set before Stored() first asks for the built-in values. The default
    // Regional fixes the formats the tests type and read, such as 29/12/2017 and 0.75, whatever
    // the machine's own settings are.
    void initTestCase() {
        SetRegional(Regional{});
        saved_ = defaults();
        appDir_ = std::make_unique<test::TempDir>();
        SetAppFolder(appDir_->path());
        // Zero bytes are enough, since the tests compare this file's path and never look at its
        // contents.
        test::WriteFileBytes(appDir_->File("localmaster.db"), "");
        funds_ = std::make_unique<test::TempFundDb>(test::SmallFundData());
        // The same data as in funds_, written to the path that the ODBC test environment gives.
        db::WriteFundDb(test::SmallFundData(), OdbcEnv::Shared().FonsFile());
    }
    // Runs before each data row as well, so a record changed by OK does not reach the next row. A
    // test that needs another record sets defaults() in its own body, before it creates the
    // dialog.
    void init() { defaults() = Stored(); }
    void cleanupTestCase() {
        defaults() = saved_;
        SetAppFolder("");
    }

    // The dialog is never shown here, so its constructor alone has to fill the widgets.
    void showsTheRecordWithItsTexts() {
        DefaultsDialog d(&owner_);
        QCOMPARE(d.windowTitle(), QString("Default values"));
        QCOMPARE(Field(&d, "nreturns")->text(), QString("250"));
        QCOMPARE(Field(&d, "npunts")->text(), QString("40"));  // the stored value, not always 100
        // This date and the lag, fixed value and rate below are the built-in ones, which Stored()
        // leaves alone.
        QCOMPARE(Field(&d, "ldata")->text(), QString("01/01/2000"));
        QCOMPARE(Field(&d, "lag")->text(), QString("10"));
        QCOMPARE(Field(&d, "lambda")->text(), QString("0.75"));
        QCOMPARE(Field(&d, "rvalue")->text(), QString("5"));
        QCOMPARE(Field(&d, "tint")->text(), QString("3"));
        auto* problem = Child<QComboBox>(&d, "Combo2");
        QCOMPARE(problem->count(), 6);
        QCOMPARE(problem->itemText(0), QString::fromUtf8("Màxima rendibilitat fixat el risc"));
        QCOMPARE(problem->itemText(5), QString::fromUtf8("Punt óptim"));
        // The list position is the problem type's number: the frontier is entry 4 here, and
        // okCopiesTheFieldsIntoTheRecord picks entry 1 and finds problem_type 1 stored.
        QCOMPARE(problem->currentIndex(), 4);
        auto* smoothing = Child<QComboBox>(&d, "Combo1");
        QCOMPARE(smoothing->itemText(0), QString("exponencial"));
        QCOMPARE(smoothing->itemText(1), QString("linial"));
        QCOMPARE(smoothing->currentIndex(), 1);
        auto* estimator = Child<QComboBox>(&d, "estimator");
        QCOMPARE(estimator->count(), 4);
        QCOMPARE(estimator->itemText(0), QString::fromUtf8("covariància mostral"));
        QCOMPARE(estimator->currentText(), QString::fromUtf8("contracció OAS"));
        // The buddy ties the label to its widget, so a shortcut in the label would move the focus
        // there.
        QCOMPARE(Child<QLabel>(&d, "lblestimator")->buddy(), estimator);
        QCOMPARE(Child<QLabel>(&d, "lblestimator")->text(), QString("Estimador"));
        QCOMPARE(problem->toolTip(), QString("Tipus de problema per defecte"));
        QCOMPARE(Field(&d, "tint")->toolTip(), QString::fromUtf8("Tipus d'interés per defecte"));
        QCOMPARE(Child<QLabel>(&d, "connectstring")->toolTip(),
                 QString("Informació de la base de dades usada per defecte"));
        QCOMPARE(Child<QLabel>(&d, "lblnreturns")->text(), QString::fromUtf8("Número returns"));
        QCOMPARE(Child<QLabel>(&d, "lblnreturns")->buddy(), Field(&d, "nreturns"));
        QCOMPARE(Child<QLabel>(&d, "lbltint")->text(), QString::fromUtf8("Tipus interés"));
        QCOMPARE(Child<QPushButton>(&d, "defaultDB")->text(), QString("Default DB ..."));
        QCOMPARE(Child<QPushButton>(&d, "Original")->text(), QString("Original values"));
        // Being the default button is what lets Enter in a text field act as OK, which the OK
        // tests rely on.
        QVERIFY(Child<QPushButton>(&d, "OKButton")->isDefault());
        QCOMPARE(Child<QLabel>(&d, "connectstring")->accessibleName(),
                 QString::fromStdString(appDir_->File("localmaster.db")));
    }

    // The rows come in pairs around the limits: 2 returns is refused and 3 accepted, lag 0 is
    // refused and 1 accepted.
    void fieldChecksOnLeaving_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");  // empty: accepted
        const QString returns = QString::fromUtf8("El número de returns ha de ser un enter superior a 2");
        const QString lag = "El lag ha de ser un enter superior a 0";
        QTest::newRow("2 returns") << "nreturns"
                                   << "2" << returns;
        QTest::newRow("3 returns") << "nreturns"
                                   << "3"
                                   << "";
        QTest::newRow("3.5 returns") << "nreturns"
                                     << "3.5" << returns;
        // The value 60 is well above the limit, so it is the leading zero that gets this text
        // refused.
        QTest::newRow("060 returns") << "nreturns"
                                     << "060" << returns;
        QTest::newRow("lag 0") << "lag"
                               << "0" << lag;
        QTest::newRow("lag 1") << "lag"
                               << "1"
                               << "";
        // Correctly written, but February has no 31st day: the check looks at the calendar, not
        // just at the pattern.
        QTest::newRow("no date") << "ldata"
                                 << "31/02/2000" << QString::fromUtf8("El camp Última data ha de contenir una data");
        QTest::newRow("a date") << "ldata"
                                << "29/12/2017"
                                << "";
        QTest::newRow("lambda text") << "lambda"
                                     << "abc"
                                     << "Lambda ha de ser un real";
        QTest::newRow("rvalue text") << "rvalue"
                                     << "5,5"
                                     << "El valor fixat ha de ser un real";
        // Leaving these two fields raises no message even for text that is no number; OK checks
        // them, as okRefusesAFieldThatFails shows.
        QTest::newRow("npunts unchecked") << "npunts"
                                          << "abc"
                                          << "";
        QTest::newRow("tint unchecked") << "tint"
                                        << "abc"
                                        << "";
    }
    void fieldChecksOnLeaving() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        DefaultsDialog d(&owner_);
        Show(d);
        QLineEdit* f = Field(&d, qPrintable(field));
        const QStringList shown = Leave(f, text);
        if (message.isEmpty()) {
            QCOMPARE(shown, QStringList());
            QVERIFY(QApplication::focusWidget() != f);
        } else {
            QCOMPARE(shown, QStringList{message});
            // Retried, because the focus comes back to the field some time after the message
            // closes.
            QTRY_COMPARE(d.focusWidget(), static_cast<QWidget*>(f));
            // The refused text stays in the field, so the user can correct it instead of typing it
            // again.
            QCOMPARE(f->text(), text);
        }
        // Esc leaves, whatever the fields hold, and the record stays.
        QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
        QVERIFY(d.isHidden());
        // This holds for the accepted rows too: leaving a field changes the dialog, and the record
        // waits for OK.
        QCOMPARE(Fields(defaults()), Fields(Stored()));
    }

    void okCopiesTheFieldsIntoTheRecord() {
        DefaultsDialog d(&owner_);
        Show(d);
        // Leave returns the messages shown, so an empty list means 45 was accepted. The later
        // calls ignore that result, since the stored values checked below would show a refusal.
        QCOMPARE(Leave(Field(&d, "nreturns"), "45"), QStringList());
        Leave(Field(&d, "ldata"), "29/12/2017");
        Leave(Field(&d, "lag"), "5");
        Leave(Field(&d, "lambda"), "0.94");
        Leave(Field(&d, "npunts"), "20");
        Leave(Field(&d, "tint"), "2.5");
        Leave(Field(&d, "rvalue"), "12");
        Child<QComboBox>(&d, "Combo2")->setCurrentIndex(1);
        Child<QComboBox>(&d, "Combo1")->setCurrentIndex(0);
        Child<QComboBox>(&d, "estimator")->setCurrentIndex(2);
        QTest::keyClick(Field(&d, "rvalue"), Qt::Key_Return);  // Enter: OK
        QVERIFY(d.isHidden());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const DefaultsRecord& r = defaults();
        // QCOMPARE needs both sides to have the same type, hence the cast to the record's 16-bit
        // type.
        QCOMPARE(r.parameters.return_count, int16_t(45));
        QCOMPARE(r.parameters.last_date, Date::FromYmd(2017, 12, 29));
        QCOMPARE(r.parameters.lag, 5.0);
        QCOMPARE(r.parameters.lambda, 0.94);
        QCOMPARE(r.parameters.point_count, int16_t(20));
        QCOMPARE(r.parameters.rate, 2.5);
        QCOMPARE(r.parameters.fixed_value, 12.0);
        QCOMPARE(r.parameters.problem_type, 1);
        QCOMPARE(r.parameters.smoothing, 0);
        // The third entry of the list is stored as this identifier, not as the text shown or its
        // position.
        QCOMPARE(r.parameters.estimator, std::string("lw-constant-correlation"));
        // Editing the other fields must leave the database as it was.
        QCOMPARE(r.connect_string, Stored().connect_string);
    }

    // Enter on OK does not leave the field: OK checks every field itself and
    // stays open on the first that fails, with the focus there.
    void okRefusesAFieldThatFails_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("returns") << "nreturns"
                                 << "2" << QString::fromUtf8("El número de returns ha de ser un enter superior a 2");
        // Not checked on leaving, but never stored as something else; the
        // message names the field (these are not the fixed value).
        const QString points = QString::fromUtf8("El número de punts de la frontera ha de ser un enter fins a 32767");
        QTest::newRow("points") << "npunts"
                                << "molts" << points;
        // The point count is stored in 16 bits, where 40000 would wrap round to -25536, so the
        // limit is checked before the value is stored.
        QTest::newRow("points over 16 bits") << "npunts"
                                             << "40000" << points;
        QTest::newRow("rate") << "tint"
                              << "" << QString::fromUtf8("El tipus d'interés ha de ser un real");
    }
    void okRefusesAFieldThatFails() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        DefaultsDialog d(&owner_);
        Show(d);
        QLineEdit* f = Field(&d, qPrintable(field));
        // Leave is not used here, because its Tab would run the check on leaving. The field must
        // still have the focus when Enter is pressed, so that the message can come from OK alone.
        f->setFocus();
        f->selectAll();
        QTest::keyClicks(f, text);
        // Typing an empty text sends no keys, so the selected old value has to be deleted
        // explicitly.
        if (text.isEmpty()) QTest::keyClick(f, Qt::Key_Delete);
        MessageBoxAnswerer answer(QMessageBox::Ok);
        QTest::keyClick(f, Qt::Key_Return);
        // Exactly one message: OK stops at the first field that fails and does not report the
        // rest.
        QTRY_COMPARE(answer.texts(), QStringList{message});
        QVERIFY(d.isVisible());
        QTRY_COMPARE(d.focusWidget(), static_cast<QWidget*>(f));
        QCOMPARE(Fields(defaults()), Fields(Stored()));
        d.reject();
    }

    void originalValuesThenCancelLeavesTheRecord() {
        {
            // The inner block destroys this dialog before the record is changed and the second one
            // is created.
            DefaultsDialog d(&owner_);
            Show(d);
            QTest::mouseClick(Child<QPushButton>(&d, "Original"), Qt::LeftButton);
            QCOMPARE(Field(&d, "nreturns")->text(), QString("60"));
            QCOMPARE(Field(&d, "npunts")->text(), QString("100"));
            QCOMPARE(Field(&d, "lambda")->text(), QString("20"));
            QCOMPARE(Child<QComboBox>(&d, "Combo2")->currentIndex(), 0);
            QCOMPARE(Child<QComboBox>(&d, "Combo1")->currentIndex(), 0);
            QCOMPARE(Child<QComboBox>(&d, "estimator")->currentIndex(), 0);
            QCOMPARE(d.DatabaseType(), SourceType::File);
            // The reset covers the database as well as the fields, but so far only inside the
            // dialog; Cancel below drops it all.
            QCOMPARE(d.ConnectionText(), appDir_->File("localmaster.db"));
            QTest::mouseClick(Child<QPushButton>(&d, "CancelButton"), Qt::LeftButton);
            QVERIFY(d.isHidden());
            QCOMPARE(Fields(defaults()), Fields(Stored()));
        }
        // Original values even clear a field that would fail its check; OK
        // then applies the built-in values.
        defaults().source_type = SourceType::Odbc;
        // Starting from an ODBC record makes the last comparison prove that Original values also
        // resets the database type and connect string, not just the fields.
        defaults().connect_string = "ODBC;DSN=MerivoFons;UID=u;PWD=p;";
        DefaultsDialog d(&owner_);
        Show(d);
        QLineEdit* returns = Field(&d, "nreturns");
        returns->setFocus();
        returns->selectAll();
        // A value the check on leaving would refuse. No answerer is waiting here, because the test
        // expects Original values to replace it without a message.
        QTest::keyClicks(returns, "2");
        QTest::mouseClick(Child<QPushButton>(&d, "Original"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(&d, "OKButton"), Qt::LeftButton);
        QVERIFY(d.isHidden());
        QCOMPARE(Fields(defaults()), Fields(BuiltInDefaults()));
    }

    void tabOrderFollowsTheFields() {
        DefaultsDialog d(&owner_);
        Show(d);
        // The first stop is where the dialog puts the focus by itself, which can take a moment
        // after it is shown.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Child<QComboBox>(&d, "Combo2")));
        QStringList names{QApplication::focusWidget()->objectName()};
        // 13 Tabs plus the starting widget give the 14 names below. The fields are checked as the
        // focus passes, so the record must hold values that pass: a refused one would keep the
        // focus and break the sequence.
        for (int i = 0; i < 13; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            names << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(names, (QStringList{"Combo2", "rvalue", "Combo1", "lambda", "ldata", "nreturns", "lag", "npunts",
                                     "tint", "estimator", "defaultDB", "Original", "OKButton", "CancelButton"}));
        d.reject();
    }

    void passwordIsShownMasked() {
        defaults().source_type = SourceType::Odbc;
        // In a connect string, braces let a value contain a semicolon. Masking that cut at the
        // first semicolon would leave "cret}" on view, so the password here has one inside.
        defaults().connect_string = "ODBC;DSN=Fons;UID=u;PWD={s3;cret};Database=hist;";
        DefaultsDialog d(&owner_);
        auto* label = Child<QLabel>(&d, "connectstring");
        QVERIFY2(!label->text().contains("s3"), qPrintable(label->text()));
        QCOMPARE(label->accessibleName(), QString("ODBC;DSN=Fons;UID=u;PWD=****;Database=hist;"));
        // The mask is for display only; the dialog keeps the full string, which is what OK stores.
        QCOMPARE(d.ConnectionText(), defaults().connect_string);
    }

    // Default DB: a file refused by the check keeps the database; one with
    // the schema replaces it, and OK stores it.
    void defaultDatabaseFromAFile() {
        // Collects the messages raised while a database is checked. The count runs through the
        // whole test: 1 after the refused file and still 1 after the good one.
        test::RecordingHost host;
        DefaultsDialog d(&owner_);
        Show(d);
        auto chooseFile = [](const std::string& path) {
            // The answers are nested because the dialogs are: the one for the file dialog is set
            // up inside the first, just before the OK that opens it. The path is captured by
            // value, since both answers run after chooseFile has returned.
            return AnswerNext<DatabaseTypeDialog>([path](DatabaseTypeDialog* t) {
                AnswerNext<QFileDialog>([path](QFileDialog* f) {
                    auto* name = Child<QLineEdit>(f, "fileNameEdit");
                    name->setText(QString::fromStdString(path));
                    QTest::keyClick(name, Qt::Key_Return);
                });
                QTest::mouseClick(Child<QPushButton>(t, "OKButton"), Qt::LeftButton);
            });
        };
        auto seen = chooseFile(MERIVO_FIXTURES "/mdb/jet4_empty.mdb");
        QTest::mouseClick(Child<QPushButton>(&d, "defaultDB"), Qt::LeftButton);
        // Shows that the type dialog really appeared; otherwise an unchanged database could just
        // mean that nothing had opened.
        QVERIFY(seen->seen);
        QCOMPARE(host.messages.size(), size_t(1));
        QCOMPARE(d.ConnectionText(), appDir_->File("localmaster.db"));

        seen = chooseFile(funds_->path());
        QTest::mouseClick(Child<QPushButton>(&d, "defaultDB"), Qt::LeftButton);
        QVERIFY(seen->seen);
        QCOMPARE(host.messages.size(), size_t(1));
        QCOMPARE(d.DatabaseType(), SourceType::File);
        QCOMPARE(d.ConnectionText(), funds_->path());
        QCOMPARE(Child<QLabel>(&d, "connectstring")->accessibleName(), QString::fromStdString(funds_->path()));
        QCOMPARE(Fields(defaults()), Fields(Stored()));  // only OK changes the record
        QTest::mouseClick(Child<QPushButton>(&d, "OKButton"), Qt::LeftButton);
        QCOMPARE(defaults().source_type, SourceType::File);
        QCOMPARE(defaults().connect_string, funds_->path());
    }

    void defaultDatabaseFromAnOdbcSource() {
        test::RecordingHost host;
        DefaultsDialog d(&owner_);
        Show(d);
        // Takes the same route through both dialogs each time and differs only in the last key, so
        // a cancelled logon is tested with every field filled in.
        auto chooseSource = [](bool cancel) {
            return AnswerNext<DatabaseTypeDialog>([cancel](DatabaseTypeDialog* t) {
                AnswerNext<OdbcLogonDialog>([cancel](OdbcLogonDialog* l) {
                    auto* list = Child<QComboBox>(l, "cboDSNList");
                    list->setCurrentIndex(list->findText(OdbcEnv::kFonsDsn));
                    QTest::keyClicks(Child<QLineEdit>(l, "txtUID"), "gestor");
                    QTest::keyClicks(Child<QLineEdit>(l, "txtPWD"), "s3cret");
                    if (cancel)
                        QTest::keyClick(Child<QLineEdit>(l, "txtPWD"), Qt::Key_Escape);
                    else
                        QTest::keyClick(Child<QLineEdit>(l, "txtPWD"), Qt::Key_Return);
                });
                auto* odbc = Child<QRadioButton>(t, "optODBC");
                // Clicks near the left edge, on the button's round mark. The centre of a wide
                // radio button can lie outside the part that reacts to the mouse.
                QTest::mouseClick(odbc, Qt::LeftButton, {}, QPoint(odbc->height() / 2, odbc->height() / 2));
                QTest::mouseClick(Child<QPushButton>(t, "OKButton"), Qt::LeftButton);
            });
        };
        auto seen = chooseSource(true);
        QTest::mouseClick(Child<QPushButton>(&d, "defaultDB"), Qt::LeftButton);
        QVERIFY(seen->seen);
        // Choosing ODBC in the first dialog is not enough: after a cancelled logon the type is
        // still File.
        QCOMPARE(d.DatabaseType(), SourceType::File);

        seen = chooseSource(false);
        QTest::mouseClick(Child<QPushButton>(&d, "defaultDB"), Qt::LeftButton);
        QVERIFY(seen->seen);
        QVERIFY(host.messages.empty());
        QCOMPARE(d.DatabaseType(), SourceType::Odbc);
        const QString text = QString::fromStdString(d.ConnectionText());
        // The connect string must not hold the password as typed. The next check turns it back
        // with ClearConnectText and finds it there, so it has been kept in another form and not
        // lost.
        QVERIFY2(text.startsWith("ODBC;DSN=MerivoFons;") && !text.contains("s3cret"), qPrintable(text));
        QVERIFY(QString::fromStdString(test::ClearConnectText(d.ConnectionText())).contains("s3cret"));
        const QString shown = Child<QLabel>(&d, "connectstring")->text();
        QVERIFY2(!shown.contains("s3cret") && shown.contains("PWD=****"), qPrintable(shown));
        QTest::mouseClick(Child<QPushButton>(&d, "OKButton"), Qt::LeftButton);
        QCOMPARE(defaults().source_type, SourceType::Odbc);
        // OK stores the string exactly as the dialog held it, so the readable password does not
        // reach the record either.
        QCOMPARE(QString::fromStdString(defaults().connect_string), text);
    }
};

// The test class is declared in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included here, after the class definition.
MERIVO_QTEST_MAIN(DefaultsDialogTest)
#include "tst_defaults_dialog.moc"
