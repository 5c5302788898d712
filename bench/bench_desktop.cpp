// The desktop offscreen: start-up to the main window shown with Document1,
// and "Executar" on a 250-fund x 3,000-return document (a real fund database
// file, the real solve): the time from the engine's answer until page 5 shows
// the report (a 62,500-value covariance grid among it) or the 1,000-point
// frontier chart, painted. And how late a 10 ms timer of the window's thread
// fires while "Executar" runs on a fund database. The peak memory of the run
// is reported at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMimeData>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include "analysis/analysis.h"
#include "db/odbc_sources.h"
#include "document/document_window.h"
#include "model/definition.h"
#include "widgets/chart_view.h"
#include "widgets/qsettings_store.h"
#include "shell/main_window.h"
#include "support/funddb_fixture.h"
#include "support/odbc_env.h"
#include "support/pg_server.h"
#include "support/synthetic_db.h"
#include "support_qt/accessibility_bus.h"
#include "support_qt/desktop.h"
#include "support_qt/solve_stages.h"
#include "qt_bench_main.h"

namespace {

using namespace merivo;
using namespace merivo::qtest;

constexpr int kFunds = 250, kReturns = 3000;

// Main window shown and painted, Document1 in it.
void BM_StartUp(benchmark::State& state) {
    QTemporaryDir dir;
    QtSettingsStore store(dir.filePath(QStringLiteral("Tarquel.ini")));
    for (auto _ : state) {
        auto* m = new MainWindow;
        m->Load(&store);
        m->show();
        m->repaint();
        if (m->Documents().size() != 1) state.SkipWithError("no Document1");
        state.PauseTiming();
        delete m;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

struct Big {
    test::TempFundDb db{test::RandomWalkFundData({{"Gestora Gran", test::NumberedNames("Fons ", kFunds)}},
                                                 Date::FromYmd(2005, 1, 3), kReturns + 20)};
    Desktop desk;
    MainWindow* main = nullptr;
    DocumentWindow* report = nullptr;
    DocumentWindow* frontier = nullptr;

    DocumentWindow* Document(int problem_type, int point_count) {
        DocumentWindow* d = main->NewDocument();
        Definition& c = d->CurrData();
        c.BindDatabase(SourceType::File, db.path());
        c.select_funds(std::vector<bool>(kFunds, true));
        c.parameters.problem_type = static_cast<ProblemType>(problem_type);
        c.parameters.point_count = static_cast<int16_t>(point_count);
        c.parameters.return_count = kReturns;
        c.parameters.lag = 1;
        c.parameters.lambda = 500;
        // The last price day of the data.
        Date last = Date::FromYmd(2005, 1, 3);
        for (int n = 1; n < kReturns + 20; last = last + 1)
            if (!(last + 1).IsWeekend()) ++n;
        c.parameters.last_date = last;
        d->Reload();
        d->ShowPage(5);
        // The engine's solve, once: what is measured is what the window does
        // with its answer.
        if (!d->Solution().GlobalSolver(c) || d->Solution().problem.solution.error_count != 0) {
            std::fprintf(
                stderr, "the %d solve failed: %s\n", problem_type,
                d->Solution().problem.solution.error_count > 0 ? d->Solution().problem.get_error(0).c_str() : "");
            std::abort();
        }
        return d;
    }
    Big() {
        main = desk.Start();
        main->resize(1200, 900);
        report = Document(3, 0);
        frontier = Document(4, 1000);
    }
};
Big* g_big = nullptr;
Big& big() {
    if (!g_big) g_big = new Big;
    return *g_big;
}

void Paint(DocumentWindow* d) { d->parentWidget()->repaint(); }

// From the solved analysis to page 5 painted with the report.
void BM_ReportShown(benchmark::State& state) {
    Big& b = big();
    for (auto _ : state) {
        state.PauseTiming();
        b.report->ShowPage(1);
        b.report->reportLog()->clear();
        Paint(b.report);
        state.ResumeTiming();
        b.report->ShowResults();
        b.report->ShowPage(5);
        Paint(b.report);
    }
    state.counters["paragraphs"] = b.report->reportLog()->document()->blockCount();
}
BENCHMARK(BM_ReportShown)->Unit(benchmark::kMillisecond);

// The same with the whole report laid out (the view lays out what it shows
// at once and the rest in small steps while the program waits for input).
void BM_ReportLaidOutWhole(benchmark::State& state) {
    Big& b = big();
    for (auto _ : state) {
        state.PauseTiming();
        b.report->ShowPage(1);
        b.report->reportLog()->clear();
        Paint(b.report);
        state.ResumeTiming();
        b.report->ShowResults();
        b.report->ShowPage(5);
        Paint(b.report);
        b.report->reportLog()->document()->documentLayout()->documentSize();
    }
}
BENCHMARK(BM_ReportLaidOutWhole)->Unit(benchmark::kMillisecond);

// Edit > Copiar on the whole 250-fund report: its RTF, HTML and text with
// every row of the grids written out.
void BM_ReportCopied(benchmark::State& state) {
    Big& b = big();
    b.report->ShowResults();
    b.report->ShowPage(5);
    b.main->MdiArea()->setActiveSubWindow(b.main->SubWindowOf(b.report));
    for (auto _ : state) {
        b.main->Action("mnuEditCopy")->trigger();
        if (!QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/rtf")))
            state.SkipWithError("no RTF on the clipboard");
    }
}
BENCHMARK(BM_ReportCopied)->Unit(benchmark::kMillisecond);

// From the solved frontier to page 5 painted with its 1,001 points.
void BM_FrontierChartDrawn(benchmark::State& state) {
    Big& b = big();
    for (auto _ : state) {
        state.PauseTiming();
        b.frontier->ShowPage(1);
        Paint(b.frontier);
        state.ResumeTiming();
        b.frontier->ShowResults();
        b.frontier->ShowPage(5);
        Paint(b.frontier);
    }
    state.counters["points"] = b.frontier->frontierChart()->Points().size();
}
BENCHMARK(BM_FrontierChartDrawn)->Unit(benchmark::kMillisecond);

// The whole of "Executar" on the report document, the engine's solve included.
void BM_ExecutarMinimumRisk(benchmark::State& state) {
    Big& b = big();
    for (auto _ : state) {
        b.report->SolveProblem();
        b.report->WaitForSolve();
        Paint(b.report);
    }
}
BENCHMARK(BM_ExecutarMinimumRisk)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole of "Executar" on the 1,000-point frontier document: the solve,
// then page 5 shown and painted with the chart.
void BM_ExecutarFrontierChart(benchmark::State& state) {
    Big& b = big();
    for (auto _ : state) {
        b.frontier->SolveProblem();
        b.frontier->WaitForSolve();
        Paint(b.frontier);
    }
    if (b.frontier->Solution().problem.solution.error_count != 0 ||
        b.frontier->frontierChart()->Points().size() != 1001)
        state.SkipWithError("the frontier chart does not show 1,001 points");
}
BENCHMARK(BM_ExecutarFrontierChart)->Unit(benchmark::kMillisecond)->Iterations(3);

// How late a timer of the window's thread fires during "Executar" on a
// 250-fund x 3,000-return document (a 1,000-point frontier of minimum risk),
// started by its button as the user does, on a database file written just
// before. range(0): 0 = the file as the system caches it after writing;
// 1 = the file dropped from the system's cache once the document is bound
// (as after a restart); 2 = the same through the SQLite ODBC driver; 3 = as 1
// with accessibility on (a screen reader); 4 = the second "Executar" (menu)
// with the first one's chart on page 5; 5 = as 4 with the minimum-risk
// report; 6 = PostgreSQL through its ODBC driver, each logon taking 0.5 s
// (the server's database stays cached). Lateness is the gap between two shots minus the 10 ms interval:
// the median and the worst, the worst up to the end of the solve (the
// result shown is not the solve) and in the price stage, and how long the
// result took to show after it. The label names the stage (the status line)
// in which the worst gap started and, when different, ended; "prices" runs on
// through the returns and the covariance (the status names the last fund).
constexpr int kTimerMs = 10;

// Writes the file out and asks the system to forget its pages; the share of
// the file still cached afterwards, 0 to 1.
double DropFromCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 1;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    double cached = 1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            std::vector<unsigned char> in((static_cast<size_t>(st.st_size) + static_cast<size_t>(page) - 1) /
                                          static_cast<size_t>(page));
            if (::mincore(map, static_cast<size_t>(st.st_size), in.data()) == 0)
                cached =
                    static_cast<double>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })) /
                    static_cast<double>(in.size());
            ::munmap(map, static_cast<size_t>(st.st_size));
        }
    }
    ::close(fd);
    return cached;
}

using Clock = std::chrono::steady_clock;

void BM_ExecutarTimerLateness(benchmark::State& state) {
    const int route = static_cast<int>(state.range(0));
    // A fund in five in EUR, market holidays now and then.
    constexpr int kWeekdays = kReturns + 40;
    const db::FundData data = test::SyntheticFundData(kFunds, kWeekdays);
    const Date last = test::SyntheticLastDay(kWeekdays) - 7;
    // As with a screen reader: every change is told to the accessibility bus.
    std::unique_ptr<AccessibilityRecorder> bus;
    if (route == 3) bus = std::make_unique<AccessibilityRecorder>();
    Desktop desk;
    MainWindow* main = desk.Start();
    main->resize(1200, 900);
    std::vector<double> lateness;
    double worst = -1, worstSolve = -1, worstPrices = -1, shownMs = -1, cached = 0;
    std::string worstStage;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<test::TempFundDb>(data);
        DocumentWindow* d = main->NewDocument();
        Definition& c = d->CurrData();
        if (route == 2) {
            test::OdbcEnv::Shared();
            c.BindDatabase(SourceType::Odbc,
                           "ODBC;Driver=" + std::string(test::OdbcEnv::kSqliteDriver) + ";Database=" + db->path());
        } else if (route == 6) {
            test::OdbcEnv::Shared();
            test::PgServer& pg = test::PgServer::Shared();
            static bool loaded = false;
            if (!loaded) pg.LoadFundData(data, "fons_bench");
            loaded = true;
            // Each logon takes half a second: the driver runs a query that sleeps.
            c.BindDatabase(SourceType::Odbc, "ODBC;Driver=" + std::string(test::OdbcEnv::kPgDriver) +
                                                 ";Server=127.0.0.1;Port=" + std::to_string(pg.port()) +
                                                 ";Database=fons_bench;UID=" + test::PgServer::kUser +
                                                 ";PWD=" + db::QuoteConnectValue(test::PgServer::kPassword) +
                                                 ";ConnSettings={SELECT pg_sleep(0.5)};");
        } else {
            c.BindDatabase(SourceType::File, db->path());
        }
        c.select_funds(std::vector<bool>(kFunds, true));
        c.parameters.problem_type = static_cast<ProblemType>(route == 5 ? 3 : 4);
        c.parameters.point_count = static_cast<int16_t>(route == 5 ? 0 : 1000);
        c.parameters.return_count = kReturns;
        c.parameters.lag = 1;
        c.parameters.lambda = 500;
        c.parameters.last_date = last;
        d->Reload();
        d->ShowPage(2);
        main->repaint();
        auto* exec = d->findChild<QPushButton*>(QStringLiteral("Exec"));
        if (!exec) {
            state.SkipWithError("no Executar button");
            break;
        }
        const bool again = route == 4 || route == 5;
        if (again) {
            // Solved once: page 5 shows the result while the next solve runs.
            exec->click();
            d->WaitForSolve();
            main->repaint();
            QCoreApplication::processEvents();
        }
        cached = route == 0 || route >= 4 ? 1 : DropFromCache(db->path());
        auto stages = std::make_unique<SolveStages>();
        std::vector<Clock::time_point> shots;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(kTimerMs);
        QObject::connect(&timer, &QTimer::timeout, [&] { shots.push_back(Clock::now()); });
        Clock::time_point clicked{}, returned{};
        QEventLoop loop;
        // The result's page painted, then a few shots more.
        QObject::connect(d, &DocumentWindow::solveEnded, &loop,
                         [&] { QTimer::singleShot(20 * kTimerMs, &loop, &QEventLoop::quit); });
        QTimer::singleShot(5 * kTimerMs, &loop, [&] {
            clicked = Clock::now();
            if (again)
                main->Action("mnuToolsExec")->trigger();
            else
                exec->click();
            returned = Clock::now();
        });
        timer.start();
        state.ResumeTiming();
        loop.exec();
        state.PauseTiming();
        timer.stop();
        if (d->Solution().problem.solution.error_count != 0 ||
            (route != 5 && d->Solution().problem.solution.frontier_points.size() != 1001)) {
            state.SkipWithError("the problem was not solved");
            break;
        }
        // The solve ends where the result starts to be shown (the click
        // returns at once: the solve runs on its own thread).
        Clock::time_point solved = returned;
        for (const auto& [from, stage] : stages->stages())
            if (stage == "result shown") solved = from;
        auto ms = [](Clock::duration t) { return std::chrono::duration<double, std::milli>(t).count(); };
        for (size_t i = 1; i < shots.size(); ++i) {
            const double late = ms(shots[i] - shots[i - 1]) - kTimerMs;
            lateness.push_back(late);
            std::string from = stages->At(shots[i - 1]), to = stages->At(shots[i]);
            if (from.empty()) from = "Executar";
            if (to.empty()) to = "Executar";
            // The part of the gap up to the end of the solve.
            if (shots[i - 1] < solved && shots[i] > clicked) {
                const double inSolve = ms(std::min(shots[i], solved) - std::max(shots[i - 1], clicked)) - kTimerMs;
                worstSolve = std::max(worstSolve, inSolve);
                if (from == "prices" || to == "prices") worstPrices = std::max(worstPrices, inSolve);
            }
            if (shots[i - 1] < solved && shots[i] > solved) shownMs = ms(shots[i] - solved);
            if (late > worst) {
                worst = late;
                worstStage = from == to ? from : from + " -> " + to;
            }
        }
        stages.reset();
        // Gone without the question whether to save it.
        delete main->SubWindowOf(d);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        db.reset();
        if (bus) bus->clear();
        state.ResumeTiming();
    }
    if (lateness.empty()) return;
    std::nth_element(lateness.begin(), lateness.begin() + static_cast<long>(lateness.size() / 2), lateness.end());
    state.counters["median_late_ms"] = lateness[lateness.size() / 2];
    state.counters["worst_late_ms"] = worst;
    state.counters["worst_solve_ms"] = worstSolve;
    state.counters["worst_prices_ms"] = worstPrices;
    state.counters["result_shown_ms"] = shownMs;
    state.counters["file_cached"] = cached;
    state.SetLabel("worst in: " + worstStage);
}
BENCHMARK(BM_ExecutarTimerLateness)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return merivo::bench::RunQtBenchmarks(argc, argv, [] {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        std::printf("peak memory (max RSS) of the run: %.1f MB\n", ru.ru_maxrss / 1024.0);
        delete g_big;  // the windows go before the application
    });
}
