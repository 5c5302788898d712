// Undo and redo of a bound on a 250-fund document, offscreen: the bound typed
// into the 200th row of page 3, then Edit > Undo (the definition and the grid
// back as they were, the window painted) and Edit > Redo.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QUndoStack>

#include "document/document_window.h"
#include "model/definition.h"
#include "shell/main_window.h"
#include "support/funddb_fixture.h"
#include "support_qt/desktop.h"
#include "qt_bench_main.h"
#include "support_qt/user_input.h"

namespace {

using namespace merivo;
using namespace merivo::qtest;

// Measures one direction of the undo stack at a time. Setup leaves a single edit on the stack, and
// the two menu actions then alternate, so each iteration starts from the same state. The opposite
// action runs while the timer is paused. Both loops check the bound stored in the definition and
// stop with an error if it is wrong.
constexpr int kFunds = 250;

struct Setup {
    // Declared before the desktop, so it is destroyed after it: the database outlives the windows
    // bound to it.
    test::TempFundDb db{test::RandomWalkFundData({{"Gestora Gran", test::NumberedNames("Fons ", kFunds)}},
                                                 Date::FromYmd(2024, 1, 1), 5)};
    Desktop desk;
    MainWindow* main = nullptr;
    DocumentWindow* doc = nullptr;
    QTableView* grid = nullptr;
    Setup() {
        main = desk.Start();
        doc = main->ActiveDocument();
        doc->CurrData().BindDatabase(SourceType::File, db.path());
        doc->Reload();
        grid = doc->findChild<QTableView*>("DataGrid1");
        if (!grid || doc->CurrData().selected_fund_count() != kFunds) std::abort();
        QTabBar* bar = doc->tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        // Grid rows count from 0 and funds from 1, so row 199 is fund 200; the typed 12.5 is a
        // percentage, stored as 0.125.
        TypeInCell(grid, 199, 0, "12.5");
        if (doc->UndoStack()->count() != 1 || std::fabs(doc->CurrData().fund_bounds(200).min - 0.125) > 1e-12)
            std::abort();
    }
    // repaint() paints at once, where update() would only queue it, so the painting falls inside
    // the timed span.
    void Paint() { doc->parentWidget()->repaint(); }
};

void BM_UndoBoundOf250(benchmark::State& state) {
    Setup s;
    QAction* undo = s.main->Action("mnuEditUndo");
    QAction* redo = s.main->Action("mnuEditRedo");
    for (auto _ : state) {
        undo->trigger();
        s.Paint();
        state.PauseTiming();
        // Must be read before the redo puts 0.125 back.
        const bool undone = s.doc->CurrData().fund_bounds(200).min == 0;
        redo->trigger();
        s.Paint();
        state.ResumeTiming();
        if (!undone) {
            state.SkipWithError("the bound was not undone");
            break;
        }
    }
}
BENCHMARK(BM_UndoBoundOf250)->Unit(benchmark::kMillisecond);

void BM_RedoBoundOf250(benchmark::State& state) {
    Setup s;
    QAction* undo = s.main->Action("mnuEditUndo");
    QAction* redo = s.main->Action("mnuEditRedo");
    for (auto _ : state) {
        // Setup leaves the bound applied, so there is nothing to redo until this undo has run.
        state.PauseTiming();
        undo->trigger();
        s.Paint();
        state.ResumeTiming();
        redo->trigger();
        s.Paint();
        if (s.doc->CurrData().fund_bounds(200).min != 0.125) {
            state.SkipWithError("the bound was not redone");
            break;
        }
    }
}
BENCHMARK(BM_RedoBoundOf250)->Unit(benchmark::kMillisecond);

}  // namespace

// No atEnd is needed: each Setup dies with its benchmark function, before the application.
int main(int argc, char** argv) { return merivo::bench::RunQtBenchmarks(argc, argv); }
