#pragma once
// An analysis object with funds and their prices alone, day after day, for
// the tests of the price and interpolation lists and their exports.
#include <string>
#include <utility>
#include <vector>

#include "analysis/classMyData2.h"

namespace merivo::test {

// Every other day marked as interpolated, the second first.
inline void FillPrices(classMyData2& s, const std::vector<std::pair<std::string, std::vector<double>>>& funds,
                       Date first) {
    s.nomdoc = "prova.PIM";
    s.nfons = static_cast<int>(funds.size());
    for (const auto& [name, prices] : funds) {
        Serie S;
        S.nom = name;
        S.np = static_cast<int16_t>(prices.size());
        for (size_t d = 0; d < prices.size(); ++d) {
            S.dates.push_back(first + static_cast<int>(d));
            S.itpl.push_back(d % 2 == 1);
        }
        S.preus = prices;
        s.series.push_back(S);
    }
}

}  // namespace merivo::test
