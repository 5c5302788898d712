// A solve through the real windows on a document bound to a PostgreSQL source
// that answers as slowly as a test asks: Esc and the status bar's Cancel stop
// it (the query too) and the previous results stay; while it runs, the
// commands that would close, rebind, reload or edit the document are
// disabled, and refused when they arrive anyway (by the accessibility bus, as
// screen readers send them); exit asks to stop the solve and stops it first;
// other input reaches its widgets at once.
#include <chrono>

#include <QAction>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include "analysis/analysis.h"
#include "db/odbc_sources.h"
#include "document/document_window.h"
#include "model/definition.h"
#include "widgets/solve_queue.h"
#include "shell/main_window.h"
#include "support/funddb_fixture.h"
#include "support/odbc_env.h"
#include "support/pg_server.h"
#include "support_qt/accessible.h"
#include "support_qt/desktop.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/modal.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/solve_stages.h"
#include "support_qt/user_input.h"

using namespace merivo;
using merivo::qtest::Child;
using merivo::qtest::Desktop;
using merivo::qtest::MenuOf;
using merivo::qtest::MessageBoxAnswerer;
using merivo::qtest::PressAccessible;
using merivo::qtest::SolveStages;
using merivo::qtest::WaitFor;

namespace {

constexpr const char* kDatabase = "fons_lent";
// How long each row of the slow source waits: far longer than any stop may take.
constexpr int kRowSeconds = 600;

// The price table a view whose every row waits the seconds held in lentitud.
void MakeSlowSource(test::PgServer& pg) {
    pg.LoadFundData(test::SampleFundData(), kDatabase);
    pg.Psql(kDatabase,
            "ALTER TABLE historic_fons RENAME TO historic_fons_t;"
            " CREATE TABLE lentitud (segons float8 NOT NULL); INSERT INTO lentitud VALUES (0);"
            " CREATE FUNCTION lent() RETURNS boolean LANGUAGE plpgsql VOLATILE AS $$"
            " DECLARE s float8; BEGIN SELECT segons INTO s FROM lentitud;"
            " IF s > 0 THEN PERFORM pg_sleep(s); END IF; RETURN true; END $$;"
            " CREATE VIEW historic_fons AS SELECT fons, data, valor FROM historic_fons_t WHERE lent();"
            " GRANT SELECT ON ALL TABLES IN SCHEMA public TO " +
                std::string(test::PgServer::kUser) + ";");
}

void SetSlowness(int seconds) {
    test::PgServer::Shared().Psql(kDatabase, "UPDATE lentitud SET segons = " + std::to_string(seconds) + ";");
}

std::string ConnectText() {
    test::OdbcEnv::Shared();
    return "ODBC;Driver=" + std::string(test::OdbcEnv::kPgDriver) +
           ";Server=127.0.0.1;Port=" + std::to_string(test::PgServer::Shared().port()) + ";Database=" + kDatabase +
           ";UID=" + test::PgServer::kUser + ";PWD=" + db::QuoteConnectValue(test::PgServer::kPassword) + ";";
}

// The minimum-risk portfolio of the first manager's funds, 250 returns.
void SetParameters(DocumentWindow* d) {
    Definition& c = d->CurrData();
    c.parameters.problem_type = kProblemMinRisk;
    c.parameters.last_date = Date::FromYmd(2017, 12, 29);
    c.parameters.return_count = 250;
    c.parameters.lag = 1;
    d->Reload();
}

void Exec(DocumentWindow* d) { QTest::mouseClick(Child<QPushButton>(d, "Exec"), Qt::LeftButton); }
void ExecAndWait(DocumentWindow* d) {
    Exec(d);
    d->WaitForSolve();
}

// The queries of the test's role that the server is running now; -1 when
// the server cannot say.
int QueriesRunning() {
    std::string n;
    try {
        n = test::PgServer::Shared().Query(kDatabase, "SELECT count(*) FROM pg_stat_activity WHERE usename = '" +
                                                          std::string(test::PgServer::kUser) +
                                                          "' AND state = 'active';");
    } catch (const std::exception& e) {
        qWarning("pg_stat_activity: %s", e.what());
        return -1;
    }
    if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos) return std::stoi(n);
    qWarning("pg_stat_activity answered: %s", n.c_str());
    return -1;
}

// How many times the server has cancelled a statement at a client's request.
int CancelsLogged() {
    const std::string log = test::PgServer::Shared().ServerLog();
    int n = 0;
    for (size_t at = 0; (at = log.find("canceling statement due to user request", at)) != std::string::npos; ++at) ++n;
    return n;
}

// Runs once during the next solve, on the window's thread, once a fund's
// query waits on the server: the engine pauses in its price stage only while
// a query waits, and the server is asked only then (from the solve's thread).
class WhenTheQueryWaits : public SolveStages {
public:
    explicit WhenTheQueryWaits(std::function<void()> f) : f_(std::move(f)) {}
    void DoEvents() override {
        if (f_ && Current() == "prices") {
            if (asking_.isForever()) asking_.setRemainingTime(60'000);
            seenOnServer_ = QueriesRunning() > 0;
            if (seenOnServer_ || asking_.hasExpired()) {
                if (!seenOnServer_) qWarning("the server never showed the solve's query");
                SolveQueue::instance()->Post([this, f = std::move(f_)] {
                    f();
                    ran_ = true;
                });
                f_ = nullptr;
            }
        }
        SolveStages::DoEvents();
    }
    bool Ran() const { return ran_; }
    bool SeenOnServer() const { return seenOnServer_; }

private:
    std::function<void()> f_;
    QDeadlineTimer asking_{QDeadlineTimer::Forever};
    bool seenOnServer_ = false, ran_ = false;
};

struct Results {
    double annual_return = 0, annual_risk = 0;
    std::vector<double> weights;
    QString report;
    static Results Of(DocumentWindow* d) {
        return {d->Solution().problem.solution.annual_return, d->Solution().problem.solution.annual_risk,
                d->Solution().problem.solution.weights, d->reportLog()->toPlainText()};
    }
    bool operator==(const Results&) const = default;
};

}  // namespace

class SolveSafety : public QObject {
    Q_OBJECT

    std::unique_ptr<Desktop> desk_;
    MainWindow* m_ = nullptr;
    DocumentWindow* d_ = nullptr;
    Results solved_;
    std::unique_ptr<WhenTheQueryWaits> during_;

    // f runs during the next solve, once its query waits on the server.
    void DuringTheSolve(std::function<void()> f) { during_ = std::make_unique<WhenTheQueryWaits>(std::move(f)); }
    // Whether it ran, after the server was seen running the query.
    bool RanWhileTheServerQueried() const { return during_ && during_->Ran() && during_->SeenOnServer(); }

    // A document bound to the slow source, solved once while it is quick.
    void StartBound() {
        SetSlowness(0);
        desk_ = std::make_unique<Desktop>();
        m_ = desk_->Start();
        d_ = m_->ActiveDocument();
        d_->CurrData().BindDatabase(SourceType::Odbc, ConnectText());
        QCOMPARE(d_->CurrData().source_type, SourceType::Odbc);
        d_->Reload();
        SetParameters(d_);
        ExecAndWait(d_);
        QCOMPARE(m_->StatusText(), QString("Solved!"));
        solved_ = Results::Of(d_);
        QVERIFY(solved_.annual_risk > 0 && !solved_.report.isEmpty());
        SetSlowness(kRowSeconds);
    }

private slots:
    void initTestCase() {
        try {
            MakeSlowSource(test::PgServer::Shared());
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }
    void cleanup() {
        during_.reset();  // before the desktop whose host it passes things on to
        desk_.reset();
        SetSlowness(0);
    }

    void stoppedByEscOrCancelWhileTheQueryWaits_data() {
        QTest::addColumn<bool>("button");
        QTest::newRow("Esc") << false;
        QTest::newRow("Cancel button") << true;
    }
    void stoppedByEscOrCancelWhileTheQueryWaits() {
        QFETCH(bool, button);
        StartBound();
        d_->ShowPage(2);
        bool shownWhileSolving = false;
        QString progress;
        const int cancelsBefore = CancelsLogged();
        DuringTheSolve([&] {
            auto* cancel = Child<QPushButton>(m_, "cmdCancelSolve");
            shownWhileSolving = cancel->isVisible() && !Child<QLineEdit>(d_, "nreturns")->isEnabled();
            progress = m_->ProgressText();
            if (button)
                QTest::mouseClick(cancel, Qt::LeftButton);
            else
                QTest::keyClick(m_->windowHandle(), Qt::Key_Escape);
        });
        ExecAndWait(d_);
        QVERIFY(RanWhileTheServerQueried());
        // The query was cancelled on the server, not waited for (a row takes
        // longer than the test may run) nor left running there.
        QVERIFY(WaitFor([] { return QueriesRunning() == 0; }, 60'000));
        QVERIFY2(CancelsLogged() > cancelsBefore, "the server cancelled no statement");
        QVERIFY(shownWhileSolving);
        QVERIFY2(progress.startsWith("Preus 1/"), qPrintable(progress));
        QCOMPARE(m_->StatusText(), QString("cancelled"));
        QVERIFY(d_->Solution().Cancelled());
        QVERIFY(Results::Of(d_) == solved_);
        QCOMPARE(d_->CurrPage(), 2);  // the page stays: nothing new to show
        QVERIFY(!Child<QPushButton>(m_, "cmdCancelSolve")->isVisible());
        QVERIFY(Child<QLineEdit>(d_, "nreturns")->isEnabled());
        // The focus is back where the solve was started: without one the
        // frame would hand it to the first document at its next activation.
        QCOMPARE(m_->focusWidget(), Child<QPushButton>(d_, "Exec"));

        // The connection answers the next solve.
        SetSlowness(0);
        ExecAndWait(d_);
        QCOMPARE(m_->StatusText(), QString("Solved!"));
        QVERIFY(!d_->Solution().Cancelled());
        QVERIFY(Results::Of(d_) == solved_);
        QCOMPARE(d_->CurrPage(), 5);
        QCOMPARE(m_->focusWidget(), static_cast<QWidget*>(d_->reportLog()));
    }

    // Keys and clicks that are not Esc or Cancel reach their widget while
    // the solve runs: the window's thread does not wait for it.
    void otherInputReachesItsWidgetAtOnce() {
        StartBound();
        QLineEdit other;
        other.show();
        QString duringSolve = "not run";
        bool stillSolving = false;
        DuringTheSolve([&] {
            QTest::keyClicks(&other, "abc");
            duringSolve = other.text();
            stillSolving = d_->Solving();
            QTest::mouseClick(Child<QPushButton>(m_, "cmdCancelSolve"), Qt::LeftButton);
        });
        ExecAndWait(d_);
        QVERIFY(RanWhileTheServerQueried());
        QVERIFY(stillSolving);
        QCOMPARE(duringSolve, QString("abc"));
        QCOMPARE(m_->StatusText(), QString("cancelled"));
    }

    void commandsOnTheSolvingDocumentAreRefused() {
        StartBound();
        const std::string connect = d_->CurrData().connect_string;
        const Analysis* analysis = &d_->Solution();
        const int documents = int(m_->Documents().size());
        const char* locked[] = {"mnuFileClose",      "mnuFileSave",   "mnuFileSaveAs", "mnuFileSaveAll",
                                "mnuFileProperties", "mnuFileExport", "mnuToolsExec",  "mnuToolsDBJet",
                                "mnuToolsDBOdbc",    "mnuToolsW",     "mnuToolsE",     "DB"};
        for (const char* name : locked) QVERIFY2(m_->Action(name)->isEnabled(), name);
        auto* toolbar = m_->findChild<QToolBar*>("tbToolBar");
        QStringList wrong;
        bool ran = false;
        DuringTheSolve([&] {
            ran = true;
            for (const char* name : locked) {
                QAction* a = m_->Action(name);
                if (a->isEnabled()) wrong << QString("%1 enabled").arg(name);
                // From its menu, and from the toolbar where it has a button.
                QWidget* menu = MenuOf(m_, a);
                const bool onToolbar = toolbar->widgetForAction(a) != nullptr;
                if (menu && !PressAccessible(menu, a)) wrong << QString("%1 not in its menu").arg(name);
                if (onToolbar && !PressAccessible(toolbar, a)) wrong << QString("%1 not on the toolbar").arg(name);
                if (!menu && !onToolbar) wrong << QString("%1 not found").arg(name);
            }
            // The same commands reached otherwise still refuse.
            m_->closeFile();
            m_->bindOdbcSource();
            m_->bindDatabaseFile();
            m_->ChooseDatabase();
            m_->saveAll();
            d_->Reload();
            // Closing it asks to stop the solve first: No, and it goes on.
            auto asked = merivo::qtest::AnswerMessageBox(QMessageBox::No);
            if (m_->SubWindowOf(d_)->close()) wrong << "closed";
            if (!asked->seen) wrong << "closing did not ask";
            if (!d_->Solving()) wrong << "stopped";
            // A tab change does not write the pages into the definition.
            d_->tabs()->setCurrentIndex(2);
            if (QApplication::activeModalWidget()) wrong << "a dialog opened";
            QTest::mouseClick(Child<QPushButton>(m_, "cmdCancelSolve"), Qt::LeftButton);
        });
        ExecAndWait(d_);
        QVERIFY(ran && RanWhileTheServerQueried());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
        QCOMPARE(int(m_->Documents().size()), documents);
        QCOMPARE(d_->CurrData().connect_string, connect);
        QCOMPARE(&d_->Solution(), analysis);
        QVERIFY(Results::Of(d_) == solved_);
        for (const char* name : locked) QVERIFY2(m_->Action(name)->isEnabled(), name);
    }

    // File > Salir during a solve asks to stop it (Yes) and stops it; the
    // exit then asks its questions (No) and closes every window.
    void exitDuringASolveStopsItFirst() {
        StartBound();
        QPointer<QMdiSubWindow> sub = m_->SubWindowOf(d_);
        bool pressed = false, stillOpen = false;
        std::shared_ptr<merivo::qtest::SeenModal> asked;
        DuringTheSolve([&] {
            asked = merivo::qtest::AnswerMessageBox(QMessageBox::Yes);
            QAction* exit = m_->Action("mnuFileExit");
            pressed = PressAccessible(MenuOf(m_, exit), exit);
            stillOpen = sub && sub->isVisible();  // nothing closes before the solve ends
        });
        ExecAndWait(d_);
        QVERIFY(RanWhileTheServerQueried());
        QVERIFY(pressed);
        QVERIFY(stillOpen);
        QVERIFY(asked && asked->seen);
        QCOMPARE(asked->text, QString::fromUtf8(kAskStopSolveAndExit));
        QCOMPARE(m_->StatusText(), QString("cancelled"));
        MessageBoxAnswerer no(QMessageBox::No);
        QTRY_VERIFY(!m_->isVisible());
        QTRY_VERIFY(sub.isNull());
        QCOMPARE(no.texts().size(), 1);
        QVERIFY(no.texts()[0].startsWith("Desitges guardar els canvis"));
    }

    // No to the stop question: the solve goes on and nothing closes.
    void exitDeclinedLeavesTheSolveRunning() {
        StartBound();
        bool asked = false, solving = false, shown = false;
        DuringTheSolve([&] {
            auto no = merivo::qtest::AnswerMessageBox(QMessageBox::No);
            m_->close();
            asked = no->seen;
            solving = d_->Solving();
            shown = m_->isVisible();
            QTest::mouseClick(Child<QPushButton>(m_, "cmdCancelSolve"), Qt::LeftButton);
        });
        ExecAndWait(d_);
        QVERIFY(RanWhileTheServerQueried());
        QVERIFY(asked);
        QVERIFY(solving);
        QVERIFY(shown);
        QVERIFY(m_->isVisible());
    }
};

MERIVO_QTEST_MAIN(SolveSafety)
#include "tst_solve_safety.moc"
