// A 250-fund solve started by "Executar" keeps the window's events running in
// each of its long stages: a timer of the window's thread fires while the
// prices are read and while the frontier is walked, from a database file and
// through the SQLite ODBC driver.
#include <algorithm>
#include <set>
#include <string>

#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "analysis/classMyData2.h"
#include "document/frmDocument.h"
#include "model/classMyData1.h"
#include "shell/frmMain.h"
#include "support/funddb_fixture.h"
#include "support/odbc_env.h"
#include "support/synthetic_db.h"
#include "support_qt/desktop.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/solve_stages.h"

using namespace merivo;
using merivo::qtest::Child;
using merivo::qtest::Desktop;
using merivo::qtest::SolveStages;

namespace {

constexpr int kFunds = 250, kReturns = 3000, kWeekdays = kReturns + 40;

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
        frmMain* m = desk.Start();
        frmDocument* d = m->NewDocument();
        classMyData1& c = d->CurrData();
        if (odbc)
            c.FillClass(SourceType::Odbc,
                        "ODBC;Driver=" + std::string(test::OdbcEnv::kSqliteDriver) + ";Database=" + db_->path());
        else
            c.FillClass(SourceType::File, db_->path());
        c.select_fons(std::vector<bool>(kFunds, true));
        QCOMPARE(c.conta_fons(), kFunds);
        c.tproblem = kProblemFrontier;
        c.npunts = 1000;
        c.nreturns = kReturns;
        c.lag = 1;
        c.ldata = test::SyntheticLastDay(kWeekdays) - 7;
        d->Reload();
        d->ShowPage(2);

        SolveStages stages;
        std::set<std::string> firedIn, firedAt;
        QTimer timer;
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [&] {
            firedIn.insert(stages.Current());
            firedAt.insert(stages.Status());
        });
        timer.start();
        QTest::mouseClick(Child<QPushButton>(d, "Exec"), Qt::LeftButton);
        timer.stop();

        QCOMPARE(d->Solution().nerrors, 0);
        QCOMPARE(d->Solution().punts.size(), size_t{1001});
        // The last fund's status stays on through the returns and the
        // covariance: the funds before it are the price stage's own.
        const std::string lastFund = "rescatant historic de " + d->Solution().series.back().nom;
        QVERIFY2(std::any_of(
                     firedAt.begin(), firedAt.end(),
                     [&](const std::string& s) { return s.rfind("rescatant historic de", 0) == 0 && s != lastFund; }),
                 "no timer shot while the prices were read");
        QVERIFY2(firedIn.count("frontier"), "no timer shot while the frontier was walked");
        delete m->SubWindowOf(d);
    }
};

MERIVO_QTEST_MAIN(SolvePauses)
#include "tst_solve_pauses.moc"
