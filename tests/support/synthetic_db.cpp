/*
 * Builds the database in memory: first the weekday calendar, then the EUR rates, then one price
 * walk per fund. All draws come from one generator in that order, so adding funds leaves the
 * earlier ones unchanged, while changing the weekday count shifts every fund's prices.
 */
#include "support/synthetic_db.h"

#include <cmath>
#include <random>

namespace merivo::test {
namespace {

std::vector<Date> Weekdays(int n) {
    std::vector<Date> days;
    for (Date x = kSyntheticFirstDay; static_cast<int>(days.size()) < n; x = x + 1)
        if (!x.IsWeekend()) days.push_back(x);
    return days;
}

}  // namespace

// Needs at least one weekday, as back() requires a non-empty list.
Date SyntheticLastDay(int weekdays) { return Weekdays(weekdays).back(); }

db::FundData SyntheticFundData(int funds, int weekdays) {
    db::FundData d;
    d.managers = {{1, "Gestora Sintètica"}};
    const std::vector<Date> days = Weekdays(weekdays);
    std::mt19937_64 rng(42);
    std::normal_distribution<double> step(0.0002, 0.01), rateStep(0.0, 0.005);
    db::CurrencyRecord usd{"USD", {}}, eur{"EUR", {}};
    double rate = 1.2;
    for (Date x : days) {
        usd.rates.push_back({x, 1.0});
        eur.rates.push_back({x, rate});
        // Stepped after storing, so the first day's rate is exactly 1.2.
        rate *= std::exp(rateStep(rng));
    }
    d.currencies = {usd, eur};
    for (int f = 1; f <= funds; ++f) {
        db::FundRecord r{f, "Fons " + std::to_string(f), f % 5 == 0 ? "EUR" : "USD", {1}, {}};
        double p = 10 + f;
        for (size_t k = 0; k < days.size(); ++k) {
            p *= std::exp(step(rng));
            // The walk has already moved, so skipped days (k = 13, 110, 207...) leave a gap
            // without changing later prices.
            if (k % 97 != 13) r.prices.push_back({days[k], p});
        }
        d.funds.push_back(std::move(r));
    }
    return d;
}

}  // namespace merivo::test
