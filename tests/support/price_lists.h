#pragma once
// An analysis object with funds and their prices alone, day after day, for
// the tests of the price and interpolation lists and their exports.
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"

namespace merivo::test {

// Every other day marked as interpolated, the second first.
inline void FillPrices(Analysis& s, const std::vector<std::pair<std::string, std::vector<double>>>& funds, Date first) {
    s.document_name = "prova.PIM";
    s.problem.fund_count = static_cast<int>(funds.size());
    for (const auto& [name, prices] : funds) {
        PriceSeries S;
        S.name = name;
        S.price_count = static_cast<int16_t>(prices.size());
        for (size_t d = 0; d < prices.size(); ++d) {
            S.dates.push_back(first + static_cast<int>(d));
            S.interpolated.push_back(d % 2 == 1);
        }
        S.prices = prices;
        s.series.push_back(S);
    }
}

}  // namespace merivo::test
