// The window while a solve runs on its own thread: held in its price stage,
// the solve leaves the window repainting, its timers ticking and another
// document free to be edited, saved and solved after it; the solving
// document is read-only, its commands disabled, and closing it asks to stop
// the solve first. The results equal the engine's own for every problem type.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include "analysis/analysis.h"
#include "document/document_window.h"
#include "model/definition.h"
#include "shell/main_window.h"
#include "support/funddb_fixture.h"
#include "support/synthetic_db.h"
#include "support_qt/desktop.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/modal.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/solve_stages.h"
#include "support_qt/user_input.h"
#include "widgets/solve_queue.h"

using namespace merivo;
using merivo::qtest::AnswersInTurn;
using merivo::qtest::Child;
using merivo::qtest::Desktop;
using merivo::qtest::SolveStages;

namespace {

constexpr int kFunds = 250, kWeekdays = 400;

// Holds the next solve at its first pause in a stage (the price stage unless
// told), on the solve's thread, until released: whatever the window does
// meanwhile, it does while the solve is under way.
class HoldInStage : public SolveStages {
public:
    explicit HoldInStage(std::string stage = "prices") : stage_(std::move(stage)) {}
    void DoEvents() override {
        if (SolveQueue::OnSolveThread() && Current() == stage_ && !used_.exchange(true)) {
            std::unique_lock<std::mutex> lock(m_);
            held_ = true;
            // Never longer than a test may run, should the test fail first.
            released_.wait_for(lock, std::chrono::minutes(5), [this] { return release_; });
            held_ = false;
        }
        SolveStages::DoEvents();
    }
    bool Held() {
        std::lock_guard<std::mutex> lock(m_);
        return held_;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_);
            release_ = true;
        }
        released_.notify_all();
    }
    ~HoldInStage() override { Release(); }

private:
    const std::string stage_;
    std::atomic<bool> used_{false};
    std::mutex m_;
    std::condition_variable released_;
    bool held_ = false, release_ = false;
};

// Counts the paint events of a widget.
class Paints : public QObject {
public:
    explicit Paints(QWidget* w) { w->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

void Exec(DocumentWindow* d) {
    d->ShowPage(2);
    QTest::mouseClick(Child<QPushButton>(d, "Exec"), Qt::LeftButton);
}

// What a solve leaves in the analysis, to compare two of them.
struct Outcome {
    int error_count = 0;
    std::vector<std::string> errors;
    double annual_return = 0, annual_risk = 0;
    std::vector<double> weights;
    std::vector<double> frontier;  // each point's return, risk and weights
    static Outcome Of(const Analysis& s) {
        Outcome o{s.problem.solution.error_count, s.problem.solution.errors,  s.problem.solution.annual_return,
                  s.problem.solution.annual_risk, s.problem.solution.weights, {}};
        for (const Portfolio& p : s.problem.solution.frontier_points) {
            o.frontier.push_back(p.annual_return);
            o.frontier.push_back(p.annual_risk);
            o.frontier.insert(o.frontier.end(), p.weights.begin(), p.weights.end());
        }
        return o;
    }
    bool operator==(const Outcome&) const = default;
};

// The engine's solve of d's definition on the caller's thread.
Outcome EngineSolve(DocumentWindow* d) {
    Analysis direct;
    direct.GlobalSolver(d->CurrData());
    return Outcome::Of(direct);
}

}  // namespace

class SolveLive : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempFundDb> db_;

    // A document of the 250 synthetic funds, all ticked, whose frontier has 1,000 points.
    DocumentWindow* Synthetic(MainWindow* m) {
        DocumentWindow* d = m->NewDocument();
        Definition& c = d->CurrData();
        c.BindDatabase(SourceType::File, db_->path());
        c.select_funds(std::vector<bool>(kFunds, true));
        c.parameters.problem_type = kProblemFrontier;
        c.parameters.point_count = 1000;
        c.parameters.return_count = 250;
        c.parameters.lag = 1;
        c.parameters.last_date = test::SyntheticLastDay(kWeekdays) - 7;
        d->Reload();
        return d;
    }

private slots:
    void initTestCase() { db_ = std::make_unique<test::TempFundDb>(test::SyntheticFundData(kFunds, kWeekdays)); }

    void theWindowStaysLiveWhileASolveRuns() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* a = Synthetic(m);
        DocumentWindow* b = m->OpenDocument(desk.SampleDocument());
        QVERIFY(b);
        const Outcome aAlone = EngineSolve(a);
        QCOMPARE(aAlone.error_count, 0);

        HoldInStage hold;
        m->MdiArea()->setActiveSubWindow(m->SubWindowOf(a));
        Exec(a);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), 60'000);

        // The solving document is read-only and its commands are off; the
        // progress is shown with the Cancel button.
        QVERIFY(a->Solving());
        QVERIFY(!Child<QLineEdit>(a, "nreturns")->isEnabled());
        QVERIFY(Child<QPushButton>(m, "cmdCancelSolve")->isVisible());
        QTRY_VERIFY2(m->ProgressText().startsWith("Preus "), qPrintable(m->ProgressText()));
        QVERIFY(m->ProgressText().endsWith(QStringLiteral("/%1").arg(kFunds)));
        for (const char* name : {"mnuFileClose", "mnuFileSave", "mnuToolsExec", "mnuToolsDBJet", "DB"})
            QVERIFY2(!m->Action(name)->isEnabled(), name);

        // Timers tick and the window repaints.
        int ticks = 0;
        QTimer clock;
        clock.setInterval(10);
        connect(&clock, &QTimer::timeout, [&] { ++ticks; });
        clock.start();
        QTRY_VERIFY(ticks >= 3);
        Paints paints(m->statusBar());
        m->statusBar()->update();
        QTRY_VERIFY(paints.count > 0);

        // Closing the solving document asks; No leaves it solving.
        {
            auto asked = qtest::AnswerMessageBox(QMessageBox::No);
            QVERIFY(!m->SubWindowOf(a)->close());
            QVERIFY(asked->seen);
            QCOMPARE(asked->text, QString::fromUtf8(kAskStopSolveAndClose));
            QVERIFY(a->Solving());
        }

        // The other document is edited and saved, its commands on.
        m->MdiArea()->setActiveSubWindow(m->SubWindowOf(b));
        QTRY_COMPARE(m->ActiveDocument(), b);
        for (const char* name : {"mnuFileClose", "mnuFileSave", "mnuToolsExec", "DB"})
            QVERIFY2(m->Action(name)->isEnabled(), name);
        b->ShowPage(2);
        auto* returns = Child<QLineEdit>(b, "nreturns");
        QVERIFY(returns->isEnabled());
        qtest::TypeInField(returns, "200");
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(returns));
        // Esc here is the field's: the solve of the other document goes on.
        QVERIFY(!m->Action("CancelSolveKey")->isEnabled());
        QTest::keyClick(returns, Qt::Key_Escape);
        QTest::keyClick(returns, Qt::Key_Tab);
        QVERIFY(b->IsModified());
        const QString saved = desk.TempPath("edited.PIM");
        QCOMPARE(b->Save(saved.toStdString()), Answer::Yes);
        QVERIFY(!b->IsModified());
        {
            Definition reread(Definition::NoBind{});
            QCOMPARE(reread.LoadFile(saved.toStdString()), Answer::Yes);
            QCOMPARE(int(reread.parameters.return_count), 200);
        }
        const Outcome bAlone = EngineSolve(b);

        // Its Executar waits for the first solve, its pages read-only meanwhile.
        Exec(b);
        QVERIFY(b->Solving());
        QCOMPARE(SolveQueue::instance()->Running(), static_cast<QObject*>(a));
        QVERIFY(!Child<QLineEdit>(b, "nreturns")->isEnabled());

        hold.Release();
        a->WaitForSolve();
        QVERIFY(b->Solving());  // its turn now
        b->WaitForSolve();
        QVERIFY(!SolveQueue::instance()->Pending());
        QVERIFY(!a->Solution().Cancelled());  // Esc in the other document stopped nothing
        QVERIFY(Outcome::Of(a->Solution()) == aAlone);
        QVERIFY(Outcome::Of(b->Solution()) == bAlone);
        QCOMPARE(b->Solution().problem.solution.error_count, 0);
        QCOMPARE(a->CurrPage(), 5);
        QVERIFY(!Child<QPushButton>(m, "cmdCancelSolve")->isVisible());
        QVERIFY(m->ProgressText().isEmpty());
        QVERIFY(Child<QLineEdit>(a, "nreturns")->isEnabled());
    }

    // The status bar names the phase and counts its steps.
    void progressNamesThePhase_data() {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        QTest::newRow("prices") << "prices"
                                << "Preus " << QStringLiteral("/%1").arg(kFunds);
        QTest::newRow("frontier") << "frontier"
                                  << "Frontera "
                                  << "/1000";
    }
    void progressNamesThePhase() {
        QFETCH(QString, stage);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* a = Synthetic(m);
        HoldInStage hold(stage.toStdString());
        Exec(a);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), 60'000);
        QTRY_VERIFY2(m->ProgressText().startsWith(head), qPrintable(m->ProgressText()));
        QVERIFY2(m->ProgressText().endsWith(tail), qPrintable(m->ProgressText()));
        hold.Release();
        a->WaitForSolve();
        QVERIFY(m->ProgressText().isEmpty());
    }

    // Yes stops the solve, keeps the results the document had and then closes
    // it, with its own save question.
    void closingTheSolvingDocumentStopsTheSolveFirst() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* a = Synthetic(m);
        QPointer<QMdiSubWindow> sub = m->SubWindowOf(a);
        HoldInStage hold;
        Exec(a);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), 60'000);
        bool endedBeforeClose = false;
        connect(a, &DocumentWindow::solveEnded, this, [&] { endedBeforeClose = !sub.isNull(); });
        auto click = [](QMessageBox::StandardButton b) {
            return [b](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(b)->click(); };
        };
        AnswersInTurn answers({click(QMessageBox::Yes), click(QMessageBox::No)});
        QVERIFY(!sub->close());  // not yet: the solve stops first
        QVERIFY(sub);
        hold.Release();
        QTRY_VERIFY(sub.isNull());
        QVERIFY(endedBeforeClose);
        QCOMPARE(m->StatusText(), QString("cancelled"));
        QVERIFY(answers.done());
        QCOMPARE(answers.texts().size(), 2);
        QCOMPARE(answers.texts()[0], QString::fromUtf8(kAskStopSolveAndClose));
        QVERIFY(answers.texts()[1].startsWith("Desitges guardar els canvis"));
    }

    // The main window freed without its close questions (as a test's end
    // does) while a document solves: the solve is stopped and waited for,
    // and nothing of the windows is reached from its end.
    void theWindowsFreedWhileASolveRuns() {
        auto desk = std::make_unique<Desktop>();
        MainWindow* m = desk->Start();
        QPointer<DocumentWindow> a = Synthetic(m);
        HoldInStage hold;
        Exec(a);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), 60'000);
        QTimer::singleShot(0, [&] { hold.Release(); });
        desk.reset();
        QVERIFY(a.isNull());
        QVERIFY(!SolveQueue::instance()->Pending());
    }

    void resultsEqualTheEnginesForEveryProblemType_data() {
        QTest::addColumn<int>("type");
        for (int t = 0; t < kProblemTypeCount; ++t) QTest::newRow(qPrintable(QString::number(t))) << t;
    }
    void resultsEqualTheEnginesForEveryProblemType() {
        QFETCH(int, type);
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->OpenDocument(desk.SampleDocument());
        QVERIFY(d);
        d->CurrData().parameters.problem_type = static_cast<ProblemType>(type);
        d->Reload();
        const Outcome engine = EngineSolve(d);
        Exec(d);
        d->WaitForSolve();
        QVERIFY(Outcome::Of(d->Solution()) == engine);
        QVERIFY(!d->Solution().Cancelled());
    }
};

MERIVO_QTEST_MAIN(SolveLive)
#include "tst_solve_live.moc"
