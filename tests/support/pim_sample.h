#pragma once
// A full problem definition for the document-file tests and benchmark: every
// member set away from its default, several managers, some funds unselected,
// individual bounds and collective restrictions with coefficients.
#include <string>

#include "model/classMyData1.h"

namespace merivo::test {

inline void FillSample(classMyData1& d, int funds = 5, int restrictions = 3,
                       const std::string& connect = "ODBC;DSN=Fons;UID=u;PWD=s3cret;Database=hist;",
                       SourceType tdb = SourceType::Odbc) {
    d.tdb = tdb;
    d.connectstring = connect;
    d.gest_list() = {{7, "Alfa Gestió", false}, {3, "Beta Inversions", true}, {12, "Gamma € Crèdit", false}};
    d.fons_list().clear();
    d.R1_list().clear();
    for (int i = 0; i < funds; ++i) {
        d.fons_list().push_back({100 + i, "Fons " + std::to_string(i) + " Renda Variable Acció", i % 3 != 1});
        d.R1_list().push_back({0.01 * (i % 7), 1.0 - 0.003 * i});
    }
    d.set_parametres({.tproblem = kProblemFrontier,
                      .ldata = Date::FromYmd(2023, 6, 30),
                      .nreturns = 120,
                      .lag = 5,
                      .lambda = 0.97,
                      .rvalue = 7.25,
                      .npunts = 50,
                      .tint = 2.5,
                      .suavitzat = 1});
    auto& R2 = d.R2_list();
    R2.resize(1);
    R2[0] = TemplateRestriction();
    for (int k = 1; k <= restrictions; ++k) {
        Restriccio r;
        r.nom = "Restricció " + std::to_string(k);
        r.min = 0.05 * k;
        r.max = 0.9 - 0.01 * k;
        for (int i = 0; i < funds; ++i) r.coef.push_back(((i + k) % 4 == 0) ? 0.0 : 1.0 / (1 + i + k));
        R2.push_back(r);
    }
    d.LogTxt.clear();
}

}  // namespace merivo::test
