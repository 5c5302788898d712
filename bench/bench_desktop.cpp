// The desktop offscreen: start-up to the main window shown with Document1,
// and "Executar" on a 250-fund x 3,000-return document (a real fund database
// file, the real solve): the time from the engine's answer until page 5 shows
// the report (a 62,500-value covariance grid among it) or the 1,000-point
// frontier chart, painted. The peak memory of the run is reported at the end.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMimeData>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTextEdit>

#include "analysis/classMyData2.h"
#include "document/frmDocument.h"
#include "model/classMyData1.h"
#include "widgets/chart_view.h"
#include "widgets/qsettings_store.h"
#include "shell/frmMain.h"
#include "support/funddb_fixture.h"
#include "support_qt/desktop.h"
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
        auto* m = new frmMain;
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
    frmMain* main = nullptr;
    frmDocument* report = nullptr;
    frmDocument* frontier = nullptr;

    frmDocument* Document(int tproblem, int npunts) {
        frmDocument* d = main->NewDocument();
        classMyData1& c = d->CurrData();
        c.FillClass(SourceType::File, db.path());
        c.select_fons(std::vector<bool>(kFunds, true));
        c.tproblem = static_cast<ProblemType>(tproblem);
        c.npunts = static_cast<int16_t>(npunts);
        c.nreturns = kReturns;
        c.lag = 1;
        c.lambda = 500;
        // The last price day of the data.
        Date last = Date::FromYmd(2005, 1, 3);
        for (int n = 1; n < kReturns + 20; last = last + 1)
            if (!(last + 1).IsWeekend()) ++n;
        c.ldata = last;
        d->Reload();
        d->ShowPage(5);
        // The engine's solve, once: what is measured is what the window does
        // with its answer.
        if (!d->Solution().GlobalSolver(c) || d->Solution().nerrors != 0) {
            std::fprintf(stderr, "the %d solve failed: %s\n", tproblem,
                         d->Solution().nerrors > 0 ? d->Solution().get_errors(1).c_str() : "");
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

void Paint(frmDocument* d) { d->parentWidget()->repaint(); }

// From the solved analysis to page 5 painted with the report.
void BM_ReportShown(benchmark::State& state) {
    Big& b = big();
    for (auto _ : state) {
        state.PauseTiming();
        b.report->ShowPage(1);
        b.report->LogTxt()->clear();
        Paint(b.report);
        state.ResumeTiming();
        b.report->ShowResults();
        b.report->ShowPage(5);
        Paint(b.report);
    }
    state.counters["paragraphs"] = b.report->LogTxt()->document()->blockCount();
}
BENCHMARK(BM_ReportShown)->Unit(benchmark::kMillisecond);

// The same with the whole report laid out (the view lays out what it shows
// at once and the rest in small steps while the program waits for input).
void BM_ReportLaidOutWhole(benchmark::State& state) {
    Big& b = big();
    for (auto _ : state) {
        state.PauseTiming();
        b.report->ShowPage(1);
        b.report->LogTxt()->clear();
        Paint(b.report);
        state.ResumeTiming();
        b.report->ShowResults();
        b.report->ShowPage(5);
        Paint(b.report);
        b.report->LogTxt()->document()->documentLayout()->documentSize();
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
    state.counters["points"] = b.frontier->MSChart1()->Points().size();
}
BENCHMARK(BM_FrontierChartDrawn)->Unit(benchmark::kMillisecond);

// The whole of "Executar" on the report document, the engine's solve included.
void BM_ExecutarMinimumRisk(benchmark::State& state) {
    Big& b = big();
    for (auto _ : state) {
        b.report->SolveProblem();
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
        Paint(b.frontier);
    }
    if (b.frontier->Solution().nerrors != 0 || b.frontier->MSChart1()->Points().size() != 1001)
        state.SkipWithError("the frontier chart does not show 1,001 points");
}
BENCHMARK(BM_ExecutarFrontierChart)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return merivo::bench::RunQtBenchmarks(argc, argv, [] {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        std::printf("peak memory (max RSS) of the run: %.1f MB\n", ru.ru_maxrss / 1024.0);
        delete g_big;  // the windows go before the application
    });
}
