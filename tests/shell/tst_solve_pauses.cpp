// A 250-fund solve started by "Executar" leaves the window's events running in
// each of its long stages: a timer of the window's thread fires while the
// prices are read and while the frontier is walked, from a database file and
// through the SQLite ODBC driver; and while the connections that read ahead
// log on to a server that takes its time over each logon.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "analysis/analysis.h"
#include "db/odbc_sources.h"
#include "document/document_window.h"
#include "model/definition.h"
#include "shell/main_window.h"
#include "support/funddb_fixture.h"
#include "support/odbc_env.h"
#include "support/pg_server.h"
#include "support/synthetic_db.h"
#include "support_qt/desktop.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/solve_stages.h"
#include "widgets/solve_queue.h"

using namespace merivo;
using merivo::qtest::Child;
using merivo::qtest::Desktop;
using merivo::qtest::SolveStages;

namespace {

constexpr int kFunds = 250, kReturns = 3000, kWeekdays = kReturns + 40;

// The stages of the next solve; at its first pause in each stage of want the
// solve waits (on its own thread) until a shot of the window's timer has
// landed in that stage, however short the stage: the shot shows that the
// window's events run while the solve is in it. A shot that never comes
// lets the solve go on after a minute, and the test fails.
class ShotInEachStage : public SolveStages {
public:
    explicit ShotInEachStage(std::set<std::string> want) : want_(std::move(want)) {}
    void DoEvents() override {
        if (SolveQueue::OnSolveThread()) {
            const std::string stage = Current();
            std::unique_lock<std::mutex> lock(m_);
            if (want_.count(stage))
                shot_.wait_for(lock, std::chrono::minutes(1), [&] { return stagesFired_.count(stage) > 0; });
        }
        SolveStages::DoEvents();
    }
    // On the window's thread, at each shot.
    void Shot() {
        const std::string stage = Current(), status = Status();
        {
            std::lock_guard<std::mutex> lock(m_);
            stagesFired_.insert(stage);
            statusesFired_.insert(status);
        }
        shot_.notify_all();
    }
    std::set<std::string> StagesFired() {
        std::lock_guard<std::mutex> lock(m_);
        return stagesFired_;
    }
    std::set<std::string> StatusesFired() {
        std::lock_guard<std::mutex> lock(m_);
        return statusesFired_;
    }

private:
    const std::set<std::string> want_;
    std::mutex m_;
    std::condition_variable shot_;
    std::set<std::string> stagesFired_, statusesFired_;
};

// A timer of the window's thread from the start of the next solve, shooting
// into the stages above.
struct ShotsDuringTheSolve {
    ShotInEachStage stages;
    QTimer timer;
    explicit ShotsDuringTheSolve(std::set<std::string> want) : stages(std::move(want)) {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { stages.Shot(); });
        QObject::connect(SolveQueue::instance(), &SolveQueue::started, &timer, [this] { timer.start(); });
        QObject::connect(SolveQueue::instance(), &SolveQueue::ended, &timer, [this] { timer.stop(); });
    }
};

}  // namespace

class SolvePauses : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempFundDb> db_;

private slots:
    void initTestCase() {
        test::OdbcEnv::Shared();
        db_ = std::make_unique<test::TempFundDb>(test::SyntheticFundData(kFunds, kWeekdays));
    }

    void timerFiresInEachLongStage_data() {
        QTest::addColumn<bool>("odbc");
        QTest::newRow("database file") << false;
        QTest::newRow("SQLite ODBC") << true;
    }
    void timerFiresInEachLongStage() {
        QFETCH(bool, odbc);
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->NewDocument();
        Definition& c = d->CurrData();
        if (odbc)
            c.BindDatabase(SourceType::Odbc,
                           "ODBC;Driver=" + std::string(test::OdbcEnv::kSqliteDriver) + ";Database=" + db_->path());
        else
            c.BindDatabase(SourceType::File, db_->path());
        c.select_funds(std::vector<bool>(kFunds, true));
        QCOMPARE(c.selected_fund_count(), kFunds);
        c.parameters.problem_type = kProblemFrontier;
        c.parameters.point_count = 1000;
        c.parameters.return_count = kReturns;
        c.parameters.lag = 1;
        c.parameters.last_date = test::SyntheticLastDay(kWeekdays) - 7;
        d->Reload();
        d->ShowPage(2);

        ShotsDuringTheSolve shots({"prices", "frontier"});
        QTest::mouseClick(Child<QPushButton>(d, "Exec"), Qt::LeftButton);
        d->WaitForSolve();

        QCOMPARE(d->Solution().problem.solution.error_count, 0);
        QCOMPARE(d->Solution().problem.solution.frontier_points.size(), size_t{1001});
        const std::set<std::string> statusesFired = shots.stages.StatusesFired();
        // The last fund's status stays on through the returns and the
        // covariance: the funds before it are the price stage's own.
        const std::string lastFund = "rescatant historic de " + d->Solution().series.back().name;
        QVERIFY2(std::any_of(
                     statusesFired.begin(), statusesFired.end(),
                     [&](const std::string& s) { return s.rfind("rescatant historic de", 0) == 0 && s != lastFund; }),
                 "no timer shot while the prices were read");
        QVERIFY2(shots.stages.StagesFired().count("frontier"), "no timer shot while the frontier was walked");
        delete m->SubWindowOf(d);
    }

    // Each logon of the server waits (the driver runs a query of the
    // connection's settings that sleeps), the read-ahead ones at the start of
    // the price stage too: the window's events run before the first fund is
    // read.
    void eventsRunWhileReadAheadConnectionsLogOn() {
        if (std::thread::hardware_concurrency() < 2) QSKIP("no connection reads ahead on one processor");
        constexpr const char* kDatabase = "fons_logon";
        test::PgServer& pg = test::PgServer::Shared();
        pg.LoadFundData(test::SyntheticFundData(20, 300), kDatabase);
        const std::string connect = "ODBC;Driver=" + std::string(test::OdbcEnv::kPgDriver) +
                                    ";Server=127.0.0.1;Port=" + std::to_string(pg.port()) + ";Database=" + kDatabase +
                                    ";UID=" + test::PgServer::kUser +
                                    ";PWD=" + db::QuoteConnectValue(test::PgServer::kPassword) +
                                    ";ConnSettings={SELECT pg_sleep(0.5)};";
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->NewDocument();
        Definition& c = d->CurrData();
        c.BindDatabase(SourceType::Odbc, connect);
        c.select_funds(std::vector<bool>(20, true));
        QCOMPARE(c.selected_fund_count(), 20);
        c.parameters.problem_type = kProblemMinRisk;
        c.parameters.return_count = 250;
        c.parameters.lag = 1;
        c.parameters.last_date = test::SyntheticLastDay(300) - 7;
        d->Reload();
        d->ShowPage(2);

        ShotsDuringTheSolve shots({""});
        QTest::mouseClick(Child<QPushButton>(d, "Exec"), Qt::LeftButton);
        d->WaitForSolve();

        QCOMPARE(d->Solution().problem.solution.error_count, 0);
        QVERIFY2(shots.stages.StagesFired().count(""), "no timer shot before the first fund was read");
        delete m->SubWindowOf(d);
    }
};

MERIVO_QTEST_MAIN(SolvePauses)
#include "tst_solve_pauses.moc"
