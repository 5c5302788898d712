// Pages 1, 3 and 4 of the desktop's document window with a 250-fund manager,
// offscreen: ticking the funds (each tick refills pages 3 and 4), showing
// page 3 and page 4 with 250 rows (the page left stored, the page entered,
// the document window painted), and typing a bound into a cell and leaving the page.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QTreeView>

#include <QTabBar>
#include <QTabWidget>
#include <QTest>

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

constexpr int kFunds = 250;

struct Setup {
    test::TempFundDb db{test::RandomWalkFundData(
        {{"Gestora Gran", test::NumberedNames("Fons ", kFunds)}, {"Gestora Petita", {"Fons A", "Fons B"}}},
        Date::FromYmd(2024, 1, 1), 5)};
    Desktop desk;
    DocumentWindow* doc = nullptr;
    Definition* d = nullptr;
    QTreeView* list = nullptr;
    QTableView* grid1 = nullptr;
    Setup() {
        MainWindow* m = desk.Start();
        doc = m->ActiveDocument();
        d = &doc->CurrData();
        // Bound to the 250-fund database as the connection commands bind it.
        d->BindDatabase(SourceType::File, db.path());
        doc->Reload();
        list = doc->findChild<QTreeView*>("ListView1");
        grid1 = doc->findChild<QTableView*>("DataGrid1");
        if (!list || !grid1 || d->fund_count() != kFunds || d->selected_fund_count() != kFunds) std::abort();
    }
    // A click on the tab of page p (1 to 5).
    void Show(int p) {
        QTabBar* bar = doc->tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(p - 1).center());
    }
    // What a page change paints: the document window, frame and all.
    void Paint() { doc->parentWidget()->repaint(); }
    // Page 1 shown with every fund ticked.
    void AllTickedOnPageOne() {
        if (doc->CurrPage() != 1) Show(1);
        if (d->selected_fund_count() != kFunds) {
            d->select_funds(std::vector<bool>(kFunds, true));
            doc->Reload();
        }
        Paint();
    }
};
Setup* g_setup = nullptr;
Setup& setup() {
    if (!g_setup) g_setup = new Setup;
    return *g_setup;
}

// One tick with the mouse (every other one unticks), pages 3 and 4 refilled.
void BM_TickOneOf250(benchmark::State& state) {
    Setup& s = setup();
    s.AllTickedOnPageOne();
    int row = 0;
    for (auto _ : state) {
        ClickTick(s.list, row);
        s.Paint();
        row = (row + 1) % kFunds;
    }
}
BENCHMARK(BM_TickOneOf250)->Unit(benchmark::kMillisecond);

// All 250 funds ticked one by one with the mouse, from none ticked.
void BM_TickAll250(benchmark::State& state) {
    Setup& s = setup();
    s.AllTickedOnPageOne();
    for (auto _ : state) {
        state.PauseTiming();
        s.d->select_funds(std::vector<bool>(kFunds, false));
        s.doc->Reload();
        s.Paint();
        state.ResumeTiming();
        for (int row = 0; row < kFunds; ++row) ClickTick(s.list, row);
        s.Paint();
        if (s.d->selected_fund_count() != kFunds) {
            state.SkipWithError("not every fund ticked");
            break;
        }
    }
}
BENCHMARK(BM_TickAll250)->Unit(benchmark::kMillisecond)->Iterations(5);

// Picking the 250-fund manager: its funds read, all ticked, pages refilled.
void BM_PickManagerOf250(benchmark::State& state) {
    Setup& s = setup();
    s.AllTickedOnPageOne();
    auto* combo = s.doc->findChild<QComboBox*>("Combo1");
    for (auto _ : state) {
        state.PauseTiming();
        combo->setCurrentIndex(1);
        state.ResumeTiming();
        combo->setCurrentIndex(0);
        s.Paint();
        if (s.d->selected_fund_count() != kFunds) {
            state.SkipWithError("the manager's funds are not all ticked");
            break;
        }
    }
}
BENCHMARK(BM_PickManagerOf250)->Unit(benchmark::kMillisecond);

// From page 1 to page 3 or page 4 (tab click, page entered, window painted).
void BM_ShowPage(benchmark::State& state) {
    Setup& s = setup();
    s.AllTickedOnPageOne();
    const int page = static_cast<int>(state.range(0));
    for (auto _ : state) {
        s.Show(page);
        s.Paint();
        state.PauseTiming();
        s.Show(1);
        s.Paint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowPage)->Arg(3)->ArgName("page")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPage)->Arg(4)->ArgName("page")->Unit(benchmark::kMillisecond);

// A bound typed into the 200th row, Enter, and page 3 left for page 1 (the
// 250 rows stored, page 1 painted).
void BM_TypeBoundAndLeave(benchmark::State& state) {
    Setup& s = setup();
    s.AllTickedOnPageOne();
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.Show(3);
        s.Paint();
        const QString value = QString::number(10 + k++ % 10);
        state.ResumeTiming();
        TypeInCell(s.grid1, 199, 0, value);
        s.Show(1);
        s.Paint();
        if (std::fabs(s.d->fund_bounds(200).min - value.toDouble() / 100) > 1e-12) {
            state.SkipWithError("the bound did not reach the definition");
            break;
        }
    }
}
BENCHMARK(BM_TypeBoundAndLeave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return merivo::bench::RunQtBenchmarks(argc, argv, [] { delete g_setup; });
}
