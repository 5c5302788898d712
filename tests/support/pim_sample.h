/*
 * Overwrites the caller's Definition in place. The fund, bounds, manager and restriction lists are
 * emptied or replaced before being filled, so a used object can be filled again. Values come from
 * loop indices and arguments, with no randomness, so equal arguments give equal contents.
 */
#pragma once
// A full problem definition for the document-file tests and benchmark: every
// member set away from its default, several managers, some funds unselected,
// individual bounds and collective restrictions with coefficients.
#include <string>

#include "model/definition.h"

namespace merivo::test {

inline void FillSample(Definition& d, int funds = 5, int restrictions = 3,
                       const std::string& connect = "ODBC;DSN=Fons;UID=u;PWD=s3cret;Database=hist;",
                       SourceType source_type = SourceType::Odbc) {
    d.source_type = source_type;
    d.connect_string = connect;
    d.manager_list() = {{7, "Alfa Gestió", false}, {3, "Beta Inversions", true}, {12, "Gamma € Crèdit", false}};
    d.fund_list().clear();
    d.fund_bounds_list().clear();
    for (int i = 0; i < funds; ++i) {
        // With five funds, i = 1 and i = 4 are the unselected ones.
        d.fund_list().push_back({100 + i, "Fons " + std::to_string(i) + " Renda Variable Acció", i % 3 != 1});
        d.fund_bounds_list().push_back({0.01 * (i % 7), 1.0 - 0.003 * i});
    }
    d.parameters = {.problem_type = kProblemFrontier,
                    .last_date = Date::FromYmd(2023, 6, 30),
                    .return_count = 120,
                    .lag = 5,
                    .lambda = 0.97,
                    .fixed_value = 7.25,
                    .point_count = 50,
                    .rate = 2.5,
                    .smoothing = 1};
    auto& list = d.restriction_list();
    // Index 0 is kept for the template, so restriction k lands at index k.
    list.resize(1);
    list[0] = TemplateRestriction();
    for (int k = 1; k <= restrictions; ++k) {
        LinearRestriction r;
        r.name = "Restricció " + std::to_string(k);
        r.min = 0.05 * k;
        r.max = 0.9 - 0.01 * k;
        // One coefficient per fund, in fund order. For k = 1, fund 0 gets 1/2 and fund 3 gets 0,
        // as 3 + 1 divides by 4.
        for (int i = 0; i < funds; ++i) r.coef.push_back(((i + k) % 4 == 0) ? 0.0 : 1.0 / (1 + i + k));
        list.push_back(r);
    }
    d.log_text.clear();
}

}  // namespace merivo::test
