// The database, default values and file properties commands through the real
// main window: documents bound from the ODBC dialog to a SQLite ODBC source
// and to a PostgreSQL server and solved, database files through the Jet
// command and the toolbar's "DB", the defaults reaching new documents and a
// restart through a real settings file, and the properties window.
#include <optional>
#include <QAction>
#include <QTreeView>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

#include "analysis/analysis.h"
#include "core/appdir.h"
#include "db/funddb_writer.h"
#include "document/document_window.h"
#include "model/definition.h"
#include "model/defaults.h"
#include "shell/defaults_dialog.h"
#include "shell/main_window.h"
#include "shell/odbc_logon_dialog.h"
#include "shell/properties_dialog.h"
#include "shell/database_type_dialog.h"
#include "support/connect_text.h"
#include "support/funddb_fixture.h"
#include "support/odbc_env.h"
#include "support/pg_server.h"
#include "support_qt/desktop.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/user_input.h"

using namespace merivo;
using merivo::qtest::AnswerMessageBox;
using merivo::qtest::AnswerNext;
using merivo::qtest::Child;
using merivo::qtest::Desktop;
using merivo::qtest::MessageBoxAnswerer;
using merivo::test::OdbcEnv;

namespace {

const std::string kNoGestora = "no existeix la taula gestora o algun dels seus camps ";
constexpr const char* kPgDsn = "MerivoPgE2e";
constexpr const char* kPgDatabase = "fons_e2e";

QString Shown(QWidget* w, const char* name) {
    auto* l = Child<QLabel>(w, name);
    return l ? l->text() : QString("<none>");
}

// The label has the room its whole text needs: no part of a long connection
// text runs past its right edge or below it.
bool WholeTextShown(QLabel* l) {
    return l->minimumSizeHint().width() <= l->width() &&
           (!l->hasHeightForWidth() || l->heightForWidth(l->width()) <= l->height());
}

// The parameters every solve here runs with: the minimum-risk portfolio of
// the first manager's funds over 250 daily returns to the sample's last day.
void SetParameters(DocumentWindow* d) {
    d->ShowPage(2);
    QTest::mouseClick(Child<QRadioButton>(d, "Tp3"), Qt::LeftButton, {}, QPoint(6, 6));
    qtest::TypeInField(Child<QLineEdit>(d, "ldata"), "29/12/2017");
    qtest::TypeInField(Child<QLineEdit>(d, "nreturns"), "250");
    qtest::TypeInField(Child<QLineEdit>(d, "lag"), "1");
}

void Solve(MainWindow* m, DocumentWindow* d) {
    SetParameters(d);
    QTest::mouseClick(Child<QPushButton>(d, "Exec"), Qt::LeftButton);
    d->WaitForSolve();
    QCOMPARE(m->StatusText(), QString("Solved!"));
}

// The same problem solved on the bundled database file by the engine alone.
struct Expected {
    double annual_return = 0, annual_risk = 0;
    std::vector<double> weights;
};
Expected ExpectedAnswer() {
    Definition d{Definition::NoBind{}};
    d.BindDatabase(SourceType::File, AppDataFile("localmaster.db"));
    d.parameters.problem_type = kProblemMinRisk;
    d.parameters.last_date = Date::FromYmd(2017, 12, 29);
    d.parameters.return_count = 250;
    d.parameters.lag = 1;
    Analysis s;
    if (!s.GlobalSolver(d)) qWarning("the reference solve failed");
    return {s.problem.solution.annual_return, s.problem.solution.annual_risk, s.problem.solution.weights};
}

void ExpectAnswer(DocumentWindow* d, const Expected& want) {
    const Analysis& got = d->Solution();
    QVERIFY(want.annual_risk > 0);
    QVERIFY(qAbs(got.problem.solution.annual_return - want.annual_return) <= 1e-9 * qAbs(want.annual_return));
    QVERIFY(qAbs(got.problem.solution.annual_risk - want.annual_risk) <= 1e-9 * want.annual_risk);
    QCOMPARE(got.problem.solution.weights.size(), want.weights.size());
    for (size_t i = 0; i < want.weights.size(); ++i)
        QVERIFY(qAbs(got.problem.solution.weights[i] - want.weights[i]) <= 1e-7);
    QVERIFY(!d->reportLog()->toPlainText().isEmpty());
}

// Picks the data source, types the rest and presses OK (the save question
// that follows for a modified document is answered with `save`).
auto Logon(MainWindow* m, const QString& dsn, const QString& uid, const QString& pwd, const QString& database,
           std::optional<QMessageBox::StandardButton> save = std::nullopt) {
    return AnswerNext<OdbcLogonDialog>([=](OdbcLogonDialog* l) {
        QCOMPARE(l->parentWidget(), static_cast<QWidget*>(m));
        auto* list = Child<QComboBox>(l, "cboDSNList");
        list->setCurrentIndex(list->findText(dsn));
        QTest::keyClicks(Child<QLineEdit>(l, "txtUID"), uid);
        QTest::keyClicks(Child<QLineEdit>(l, "txtPWD"), pwd);
        QTest::keyClicks(Child<QLineEdit>(l, "txtDatabase"), database);
        if (save) AnswerMessageBox(*save, 30000);
        QTest::mouseClick(Child<QPushButton>(l, "cmdOK"), Qt::LeftButton);
    });
}

// The main window's shared file dialog answered with path.
auto ChooseFile(const std::string& path) {
    return AnswerNext<QFileDialog>([path](QFileDialog* f) {
        QCOMPARE(f->windowTitle(), QString("Obrir base de dades"));
        auto* name = Child<QLineEdit>(f, "fileNameEdit");
        name->setText(QString::fromStdString(path));
        QTest::keyClick(name, Qt::Key_Return);
    });
}

// A document of its own: a second collective restriction and a bound.
void Customise(DocumentWindow* d) {
    d->CurrData().add_restriction(1);
    d->CurrData().set_fund_bounds(1, {0.1, 0.5});
    d->Reload();
}

}  // namespace

class DbCommands : public QObject {
    Q_OBJECT

    Expected want_;
    std::unique_ptr<test::TempDir> dir_;

private slots:
    void initTestCase() {
        want_ = ExpectedAnswer();
        dir_ = std::make_unique<test::TempDir>();
        db::WriteFundDb(test::SampleFundData(), OdbcEnv::Shared().FonsFile());
    }

    void odbcSourceBoundFromTheDialogAndSolved() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        Customise(d);
        auto seen = Logon(m, OdbcEnv::kFonsDsn, "", "", "", QMessageBox::No);
        m->Action("mnuToolsDBOdbc")->trigger();
        QVERIFY(seen->seen);
        QCOMPARE(d->CurrData().source_type, SourceType::Odbc);
        QVERIFY(d->CurrData().connect_string.rfind("ODBC;DSN=MerivoFons;", 0) == 0);
        // Reload showed the new binding and the fresh definition.
        QVERIFY(Shown(d, "infoDB").startsWith("ODBC;DSN=MerivoFons;"));
        d->ShowPage(1);
        QTRY_VERIFY2(WholeTextShown(Child<QLabel>(d, "infoDB")), qPrintable(Shown(d, "infoDB")));
        QCOMPARE(d->CurrData().restriction_count(), int16_t(1));
        QCOMPARE(d->CurrData().fund_bounds(1).min, 0.0);
        d->ShowPage(2);
        QCOMPARE(Child<QLineEdit>(d, "nreturns")->text(), QString("60"));
        Solve(m, d);
        ExpectAnswer(d, want_);
    }

    void postgresqlBoundFromTheDialogAndSolved() {
        test::PgServer& pg = test::PgServer::Shared();
        pg.LoadFundData(test::SampleFundData(), kPgDatabase);
        OdbcEnv::Shared().AddUserDataSource(kPgDsn, OdbcEnv::kPgDriver,
                                            {{"Servername", "127.0.0.1"}, {"Port", std::to_string(pg.port())}});
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        // The password holds ";", "{" and "}": the connection text quotes it.
        auto seen = Logon(m, kPgDsn, test::PgServer::kUser, test::PgServer::kPassword, kPgDatabase);
        m->Action("mnuToolsDBOdbc")->trigger();
        QVERIFY(seen->seen);
        QCOMPARE(d->CurrData().source_type, SourceType::Odbc);
        const QString info = Shown(d, "infoDB");
        QVERIFY2(info.startsWith("ODBC;DSN=MerivoPgE2e;") && info.contains("PWD=****;") && !info.contains("au"),
                 qPrintable(info));
        Solve(m, d);
        ExpectAnswer(d, want_);
    }

    // A Jet file without the fund schema is refused by the check: no save
    // question, and the document keeps its database, funds and restrictions.
    void jetFileWithoutTheSchemaIsRefused() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        Customise(d);
        const std::string before = d->CurrData().connect_string;
        const int16_t funds = d->CurrData().fund_count();
        MessageBoxAnswerer answer(QMessageBox::Ok);
        auto seen = ChooseFile(MERIVO_FIXTURES "/mdb/jet4_empty.mdb");
        m->Action("mnuToolsDBJet")->trigger();
        QVERIFY(seen->seen);
        QTRY_COMPARE(answer.texts().size(), 1);
        QVERIFY(
            answer.texts()[0].startsWith(QString::fromStdString(kNoGestora) + "\n"));  // CR LF shown as a line break
        QCOMPARE(answer.titles()[0], QString("Tarquel"));
        QCOMPARE(d->CurrData().source_type, SourceType::File);
        QCOMPARE(d->CurrData().connect_string, before);
        QCOMPARE(d->CurrData().fund_count(), funds);
        QCOMPARE(d->CurrData().restriction_count(), int16_t(2));
        QCOMPARE(d->CurrData().fund_bounds(1).min, 0.1);
        QCOMPARE(Shown(d, "infoDB"), QString::fromStdString(before));
    }

    // The toolbar's "DB", OK with the options untouched: the Jet command, here
    // with a fund database file named as a Jet file (told by its first bytes).
    // Yes to the save question saves the changed, never-saved document first.
    void toolbarDbBindsADatabaseFileAndSavesFirst() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        qtest::ClickTick(Child<QTreeView>(d, "ListView1"), 0);
        const std::string file = dir_->File("cartera.mdb");
        test::WriteFileBytes(file, test::ReadFileBytes(AppDataFile("localmaster.db")));
        const QString saved = QString::fromStdString(dir_->File("desat.PIM"));
        auto seen = AnswerNext<DatabaseTypeDialog>([&](DatabaseTypeDialog* t) {
            ChooseFile(file);
            QTest::mouseClick(Child<QPushButton>(t, "OKButton"), Qt::LeftButton);
        });
        // Yes, then the name dialog of the first save.
        MessageBoxAnswerer yes(QMessageBox::Yes);
        auto named = std::make_shared<bool>(false);
        QTimer nameDialog;
        connect(&nameDialog, &QTimer::timeout, [&] {
            auto* f = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!f || f->acceptMode() != QFileDialog::AcceptSave) return;
            *named = true;
            auto* name = Child<QLineEdit>(f, "fileNameEdit");
            name->setText(saved);
            QTest::keyClick(name, Qt::Key_Return);
        });
        nameDialog.start(20);
        auto* bar = Child<QToolBar>(m, "tbToolBar");
        QAction* db = Child<QAction>(m, "DB");
        QVERIFY(db && bar->widgetForAction(db));
        QTest::mouseClick(bar->widgetForAction(db), Qt::LeftButton);
        nameDialog.stop();
        QVERIFY(seen->seen);
        QVERIFY(*named);
        QCOMPARE(yes.texts().size(), 1);
        QVERIFY(yes.texts()[0].startsWith(QString::fromUtf8("Desitges guardar els canvis efectuats en el document ")));
        QVERIFY(QFile::exists(saved));
        QCOMPARE(d->Title(), QString("desat"));
        QCOMPARE(d->CurrData().source_type, SourceType::File);
        QCOMPARE(d->CurrData().connect_string, file);
        Solve(m, d);
        ExpectAnswer(d, want_);
    }

    // An untouched document is bound to another database without the save
    // question; it then differs from what was saved, and closing asks.
    void untouchedDocumentRebindsWithoutTheQuestion() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        const std::string file = dir_->File("altra.db");
        test::WriteFileBytes(file, test::ReadFileBytes(AppDataFile("localmaster.db")));
        {
            MessageBoxAnswerer question(QMessageBox::Cancel);
            auto seen = ChooseFile(file);
            m->Action("mnuToolsDBJet")->trigger();
            QVERIFY(seen->seen);
            QCOMPARE(question.texts(), QStringList());
        }
        QCOMPARE(d->CurrData().connect_string, file);
        QVERIFY(d->IsModified());
        auto asked = AnswerMessageBox(QMessageBox::Cancel);
        m->Action("mnuFileClose")->trigger();
        QVERIFY(asked->seen);
        QCOMPARE(m->Documents().size(), 1);
    }

    // 45 returns in the defaults reach the next new document (not the open
    // one) and, through the settings file, the next run.
    void defaultsReachNewDocumentsAndTheNextRun() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* first = m->ActiveDocument();
        auto seen = AnswerNext<DefaultsDialog>([](DefaultsDialog* f) {
            qtest::TypeInField(Child<QLineEdit>(f, "nreturns"), "45");
            QTest::mouseClick(Child<QPushButton>(f, "OKButton"), Qt::LeftButton);
        });
        m->Action("mnuToolsDefaults")->trigger();
        QVERIFY(seen->seen);
        QCOMPARE(defaults().parameters.return_count, int16_t(45));
        QCOMPARE(first->CurrData().parameters.return_count, int16_t(60));
        m->Action("mnuFileNew")->trigger();
        DocumentWindow* second = m->ActiveDocument();
        QVERIFY(second != first);
        QCOMPARE(second->CurrData().parameters.return_count, int16_t(45));
        second->ShowPage(2);
        QCOMPARE(Child<QLineEdit>(second, "nreturns")->text(), QString("45"));

        // Original values, then Cancel: the record stays.
        seen = AnswerNext<DefaultsDialog>([](DefaultsDialog* f) {
            QTest::mouseClick(Child<QPushButton>(f, "Original"), Qt::LeftButton);
            QCOMPARE(Child<QLineEdit>(f, "nreturns")->text(), QString("60"));
            QTest::mouseClick(Child<QPushButton>(f, "CancelButton"), Qt::LeftButton);
        });
        m->Action("mnuToolsDefaults")->trigger();
        QVERIFY(seen->seen);
        QCOMPARE(defaults().parameters.return_count, int16_t(45));

        {
            MessageBoxAnswerer no(QMessageBox::No);
            QVERIFY(desk.Close());
        }
        defaults() = BuiltInDefaults();  // what a new process starts with
        QVERIFY(QString::fromUtf8(test::ReadFileBytes(desk.settingsFile().toStdString()).c_str())
                    .contains("default_nreturns=45"));
        m = desk.Restart();
        QCOMPARE(defaults().parameters.return_count, int16_t(45));
        QCOMPARE(m->ActiveDocument()->CurrData().parameters.return_count, int16_t(45));
    }

    // An ODBC default with a password: masked in the dialog, sealed in the
    // settings file, whole again after a restart.
    void odbcDefaultPasswordMaskedAndNeverStoredInClear() {
        Desktop desk;
        MainWindow* m = desk.Start();
        const QString password = "Pa55{x}";
        auto seen = AnswerNext<DefaultsDialog>([&](DefaultsDialog* f) {
            AnswerNext<DatabaseTypeDialog>([&](DatabaseTypeDialog* t) {
                AnswerNext<OdbcLogonDialog>([&](OdbcLogonDialog* l) {
                    auto* list = Child<QComboBox>(l, "cboDSNList");
                    list->setCurrentIndex(list->findText(OdbcEnv::kFonsDsn));
                    QTest::keyClicks(Child<QLineEdit>(l, "txtUID"), "gestor");
                    QTest::keyClicks(Child<QLineEdit>(l, "txtPWD"), password);
                    QTest::keyClick(Child<QLineEdit>(l, "txtPWD"), Qt::Key_Return);
                });
                auto* odbc = Child<QRadioButton>(t, "optODBC");
                QTest::mouseClick(odbc, Qt::LeftButton, {}, QPoint(odbc->height() / 2, odbc->height() / 2));
                QTest::mouseClick(Child<QPushButton>(t, "OKButton"), Qt::LeftButton);
            });
            QTest::mouseClick(Child<QPushButton>(f, "defaultDB"), Qt::LeftButton);
            QCOMPARE(f->DatabaseType(), SourceType::Odbc);
            const QString shown = Child<QLabel>(f, "connectstring")->text();
            QVERIFY2(!shown.contains("Pa55") && shown.contains("PWD=****"), qPrintable(shown));
            QTest::mouseClick(Child<QPushButton>(f, "OKButton"), Qt::LeftButton);
        });
        m->Action("mnuToolsDefaults")->trigger();
        QVERIFY(seen->seen);
        QCOMPARE(defaults().source_type, SourceType::Odbc);
        const std::string full = defaults().connect_string;
        QVERIFY2(QString::fromStdString(test::ClearConnectText(full)).contains("Pa55"), full.c_str());
        QVERIFY2(!QString::fromStdString(full).contains("Pa55"), full.c_str());
        {
            MessageBoxAnswerer no(QMessageBox::No);
            QVERIFY(desk.Close());
        }
        const std::string stored = test::ReadFileBytes(desk.settingsFile().toStdString());
        QVERIFY2(stored.find("Pa55") == std::string::npos, stored.c_str());
        QVERIFY(stored.find("default_tdb=2") != std::string::npos);
        defaults() = BuiltInDefaults();
        m = desk.Restart();
        QCOMPARE(defaults().connect_string, full);
        // Document1 of the new run is bound to that source.
        DocumentWindow* d = m->ActiveDocument();
        QCOMPARE(d->CurrData().source_type, SourceType::Odbc);
        QVERIFY(!Shown(d, "infoDB").contains("Pa55"));
        defaults() = BuiltInDefaults();
    }

    // Default DB with a file, through the main window's shared file dialog:
    // the next new document is bound to it.
    void defaultDatabaseFileReachesTheNextDocument() {
        Desktop desk;
        MainWindow* m = desk.Start();
        const std::string file = dir_->File("per_defecte.db");
        test::WriteFileBytes(file, test::ReadFileBytes(AppDataFile("localmaster.db")));
        auto seen = AnswerNext<DefaultsDialog>([&](DefaultsDialog* f) {
            AnswerNext<DatabaseTypeDialog>([&](DatabaseTypeDialog* t) {
                ChooseFile(file);
                QTest::keyClick(t, Qt::Key_Return);
            });
            QTest::mouseClick(Child<QPushButton>(f, "defaultDB"), Qt::LeftButton);
            QCOMPARE(f->ConnectionText(), file);
            QTest::mouseClick(Child<QPushButton>(f, "OKButton"), Qt::LeftButton);
        });
        m->Action("mnuToolsDefaults")->trigger();
        QVERIFY(seen->seen);
        m->Action("mnuFileNew")->trigger();
        QCOMPARE(m->ActiveDocument()->CurrData().connect_string, file);
        QCOMPARE(Shown(m->ActiveDocument(), "infoDB"), QString::fromStdString(file));
        defaults() = BuiltInDefaults();
    }

    void propertiesOfANeverSavedAndASavedDocument() {
        Desktop desk;
        MainWindow* m = desk.Start();
        auto read = [m](QString* title, QString* size_text) {
            auto seen = AnswerNext<PropertiesDialog>([=](PropertiesDialog* p) {
                *title = p->windowTitle();
                *size_text = Shown(p, "tamany");
                QTest::keyClick(p, Qt::Key_Escape);
            });
            m->Action("mnuFileProperties")->trigger();
            QVERIFY(seen->seen);
        };
        QString title, size_text;
        read(&title, &size_text);
        QCOMPARE(title, QString("Propietats del fitxer Document1"));
        QCOMPARE(size_text, QString("0 "));

        const QString doc = desk.SampleDocument();
        QVERIFY(m->OpenDocument(doc));
        read(&title, &size_text);
        QCOMPARE(title, QString("Propietats del fitxer exemple"));
        QCOMPARE(size_text, QString::number(QFileInfo(doc).size()) + " ");
    }

    void withoutADocumentTheCommandsDoNothing() {
        Desktop desk;
        MainWindow* m = desk.Start();
        {
            MessageBoxAnswerer no(QMessageBox::No);
            m->Action("mnuFileClose")->trigger();
        }
        QVERIFY(!m->ActiveDocument());
        auto seen = merivo::qtest::AnswerNextModal([](QWidget* w) { w->close(); }, 300);
        for (const char* a : {"mnuToolsDBJet", "mnuToolsDBOdbc", "mnuFileProperties"}) m->Action(a)->trigger();
        QTRY_VERIFY(seen->timedOut);
        QVERIFY(!seen->seen);
    }
};

MERIVO_QTEST_MAIN(DbCommands)
#include "tst_db_commands.moc"
