// The input checks: every check runs, in order, and each failure adds its line.
#include "analysis/classMyData2.h"
#include "analysis/modsuavitzat.h"
#include "model/classMyData1.h"
#include "model/fundquery.h"
#include "optimiser/problem_types.h"

namespace merivo {

namespace {
// Probes that the price table answers; the rows are not read.
bool DatabaseAnswers(const classMyData1& CurrData) {
    if (!CurrData.DB || !CurrData.DB->IsOpen()) return false;
    try {
        CurrData.DB->Probe(fundsql::kPriceTableAnswers, {db::Value(Date::FromYmd(2000, 1, 1))});
        return true;
    } catch (...) {
        return false;
    }
}
}  // namespace

bool classMyData2::CheckInput(const classMyData1& CurrData) {
    if (!DatabaseAnswers(CurrData)) add_error("error acces a DB");
    if (CurrData.gest_sel() == 0) add_error("error: no hi ha cap gestora seleccionada");
    const int nsel = CurrData.conta_fons();
    if (nsel < 1) add_error("error: no hi ha cap fons seleccionat");
    if (nsel > 250) add_error("error: mes de 250 fons seleccionats");
    const ProblemTypeRow* type = FindProblemType(CurrData.tproblem);
    if (!type) add_error("error: tipus de problema a resoldre no valid");
    if (CurrData.nreturns < 3 || CurrData.nreturns > 3000) add_error("error: numero de returns incorrecte");
    if (CurrData.suavitzat != kSmoothExponential && CurrData.suavitzat != kSmoothLinear)
        add_error("error: tipus de suavitzat no valid");
    if (!lambda_valida(CurrData.lambda, CurrData.suavitzat)) add_error("error: lambda no valida");
    if (type && type->fixed_is_risk && CurrData.rvalue < 0) add_error("error: rvalue no valid");
    if (type && type->walks_points && (CurrData.npunts < 5 || CurrData.npunts > 1000))
        add_error("error: npunts fora de rang");
    return true;
}

}  // namespace merivo
