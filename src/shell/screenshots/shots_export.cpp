// The result list window's readable view and its export button: the sample's
// frontier, and 250 funds with long names over two years of prices.
#include <cmath>
#include <random>

#include <QAction>
#include <QToolBar>

#include "analysis/analysis.h"
#include "document/document_window.h"
#include "lists/result_lists.h"
#include "shell/screenshots/shots.h"

namespace merivo::shots {

namespace {

// Finds the button's action by its object name; without one the view stays as it is. The shots
// switch it on for the picture and off again before closing the window.
void Readable(ResultListWindow* w, bool on) {
    if (QAction* a = w->toolbar()->findChild<QAction*>(QStringLiteral("Llegible"))) a->setChecked(on);
}

// 250 funds named as fund houses name them, 520 price days, returns computed.
std::unique_ptr<Analysis> ManyFunds() {
    auto s = std::make_unique<Analysis>();
    static const char* kinds[] = {"Renda Variable Europea", "Renda Fixa Curt Termini", "Mixt Flexible Global",
                                  "Tecnologia i Innovació", "Dividend Creixement Internacional"};
    const int funds = 250, days = 520;
    s->document_name = "/home/analista/Carteres globals.PIM";
    s->problem.fund_count = funds;
    s->problem.parameters.lag = 1;
    // At lag 1 each return spans two neighbouring days, so 520 prices give 519 returns.
    s->problem.parameters.return_count = days - 1;
    std::vector<Date> dates;
    // From a Monday, 520 weekdays make 104 full weeks and end on Friday 29 December 2023.
    for (Date d = Date::FromYmd(2022, 1, 3); static_cast<int>(dates.size()) < days; d = d + 1)
        if (!d.IsWeekend()) dates.push_back(d);
    std::mt19937_64 rng(7);
    std::normal_distribution<double> step(0.0002, 0.009);
    for (int f = 0; f < funds; ++f) {
        PriceSeries S;
        // The cast matters: 'A' + f % 3 is an int, which can't be appended to a string. Fund f = 7
        // becomes "Mixt Flexible Global Classe B 8".
        S.name = std::string(kinds[f % 5]) + " Classe " + static_cast<char>('A' + f % 3) + " " + std::to_string(f + 1);
        S.price_count = static_cast<int>(days);
        S.dates = dates;
        S.interpolated.assign(static_cast<size_t>(days), false);
        // Starting prices run from 8 to 128.9, so the column shows numbers of different widths.
        double p = 8 + (f % 40) * 3.1;
        // Only the stored price is rounded to four decimals; p itself runs on unrounded, so
        // rounding errors don't build up over the days.
        for (int t = 0; t < days; ++t) S.prices.push_back(std::round((p *= std::exp(step(rng))) * 1e4) / 1e4);
        S.return_count = s->problem.parameters.return_count;
        // Sized to the return count before ComputeReturns is called on the whole set.
        S.returns.assign(static_cast<size_t>(S.return_count), 0.0);
        s->series.push_back(std::move(S));
    }
    s->ComputeReturns();
    s->problem.solution.error_count = 0;
    return s;
}

}  // namespace

MERIVO_SHOT(61, "list_readable_frontier") {
    // The lists are fetched inside the callback, when the frontier is solved, and the window is
    // closed before WithFrontier solves the sample again.
    return ctx.WithFrontier(20, [&] {
        ResultLists& lists = ResultLists::Of(ctx.sample->Solution());
        lists.ShowTable(kFrontier);
        lists.Splash();
        ResultListWindow* w = lists.window();
        w->resize(900, 440);
        Readable(w, true);
        w->list()->selectRow(3);
        const bool ok = ctx.Grab(w);
        Readable(w, false);
        w->close();
        return ok;
    });
}

// The sample solved as it stands: its weights.
MERIVO_SHOT(62, "list_readable_solution") {
    if (!ctx.sample) return false;
    ResultLists& lists = ResultLists::Of(ctx.sample->Solution());
    lists.ShowTable(kSolution);
    lists.Splash();
    ResultListWindow* w = lists.window();
    w->resize(520, 300);
    Readable(w, true);
    const bool ok = ctx.Grab(w);
    Readable(w, false);
    w->close();
    return ok;
}

MERIVO_SHOT(63, "list_readable_prices_250") {
    // The lists are built on this analysis, so it has to live until the window is closed below.
    auto s = ManyFunds();
    ResultLists& lists = ResultLists::Of(*s);
    lists.ShowTable(kPrices);
    lists.Splash();
    ResultListWindow* w = lists.window();
    w->resize(1000, 480);
    Readable(w, true);
    bool ok = ctx.Grab(w);
    // The same window changes its table, so its size and readable view are set only once for both
    // pictures.
    lists.ShowTable(kLogReturns);
    ok = ctx.Grab(w, QStringLiteral("list_readable_logreturns_250")) && ok;
    Readable(w, false);
    w->close();
    return ok;
}

}  // namespace merivo::shots
