// Pages 1, 3 and 4 with a 250-fund manager, offscreen: ticking the funds
// (each tick refills pages 3 and 4), showing page 3 and page 4 with 250 rows
// (the page left stored, the page entered, the window painted), and typing a
// bound into a cell and leaving the page.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QTreeView>

#include "core/host.h"
#include "model/classMyData1.h"
#include "model/defaults.h"
#include "support/funddb_fixture.h"
#include "support_qt/pages_window.h"
#include "support_qt/user_input.h"

namespace {

using namespace merivo;
using namespace merivo::qtest;

constexpr int kFunds = 250;

struct Setup {
    test::TempFundDb db{test::RandomWalkFundData(
        {{"Gestora Gran", test::NumberedNames("Fons ", kFunds)}, {"Gestora Petita", {"Fons A", "Fons B"}}},
        Date::FromYmd(2024, 1, 1), 5)};
    std::unique_ptr<classMyData1> d;
    std::unique_ptr<PagesWindow> w;
    QTreeView* list = nullptr;
    QTableView* grid1 = nullptr;
    Setup() {
        defaults() = DefaultsRecord{};
        defaults().tdb = 3;
        defaults().connectstring = db.path();
        d = std::make_unique<classMyData1>();
        w = std::make_unique<PagesWindow>(*d);
        list = w->Find<QTreeView>("ListView1");
        grid1 = w->Find<QTableView>("DataGrid1");
        if (d->nfons() != kFunds || d->conta_fons() != kFunds) std::abort();
    }
    // Page 1 shown with every fund ticked.
    void AllTickedOnPageOne() {
        if (w->current != 0) w->Show(0);
        if (d->conta_fons() != kFunds) {
            d->select_fons(std::vector<bool>(kFunds, true));
            w->pages[0]->Fill();
            w->pages[1]->Fill();
            w->pages[2]->Fill();
        }
        w->window.repaint();
    }
};
Setup& setup() {
    static Setup s;
    return s;
}

// One tick with the mouse (every other one unticks), pages 3 and 4 refilled.
void BM_TickOneOf250(benchmark::State& state) {
    Setup& s = setup();
    s.AllTickedOnPageOne();
    int row = 0;
    for (auto _ : state) {
        ClickTick(s.list, row);
        s.w->window.repaint();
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
        s.d->select_fons(std::vector<bool>(kFunds, false));
        s.w->pages[0]->Fill();
        s.w->window.repaint();
        state.ResumeTiming();
        for (int row = 0; row < kFunds; ++row) ClickTick(s.list, row);
        s.w->window.repaint();
        if (s.d->conta_fons() != kFunds) {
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
    auto* combo = s.w->Find<QComboBox>("Combo1");
    for (auto _ : state) {
        state.PauseTiming();
        combo->setCurrentIndex(1);
        state.ResumeTiming();
        combo->setCurrentIndex(0);
        s.w->window.repaint();
        if (s.d->conta_fons() != kFunds) {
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
        s.w->Show(page);
        s.w->window.repaint();
        state.PauseTiming();
        s.w->Show(0);
        s.w->window.repaint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowPage)->Arg(1)->ArgName("page3")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPage)->Arg(2)->ArgName("page4")->Unit(benchmark::kMillisecond);

// A bound typed into the 200th row, Enter, and page 3 left for page 1 (the
// 250 rows stored, page 1 painted).
void BM_TypeBoundAndLeave(benchmark::State& state) {
    Setup& s = setup();
    s.AllTickedOnPageOne();
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.w->Show(1);
        s.w->window.repaint();
        const QString value = QString::number(10 + k++ % 10);
        state.ResumeTiming();
        TypeInCell(s.grid1, 199, 0, value);
        s.w->Show(0);
        s.w->window.repaint();
        if (std::fabs(s.d->R1(200).min - value.toDouble() / 100) > 1e-12) {
            state.SkipWithError("the bound did not reach the definition");
            break;
        }
    }
}
BENCHMARK(BM_TypeBoundAndLeave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    SetHost(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
