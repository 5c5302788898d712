// The input checks: every check runs, in order, and each failure adds its line.
#include <string>

#include "analysis/classMyData2.h"
#include "analysis/modsuavitzat.h"
#include "core/host.h"
#include "model/classMyData1.h"
#include "model/fundquery.h"
#include "optimiser/problem_types.h"

namespace merivo {

namespace {
// Probes that the price table answers; the rows are not read. A probe
// stopped at the query deadline says so in why.
bool DatabaseAnswers(const classMyData1& CurrData, std::string& why) {
    if (!CurrData.DB || !CurrData.DB->IsOpen()) return false;
    try {
        CurrData.DB->Probe(fundsql::kPriceTableAnswers, {db::Value(Date::FromYmd(2000, 1, 1))});
        return true;
    } catch (const SolveCancelled&) {
        throw;
    } catch (const db::Error& e) {
        if (e.Number() == kErrQueryTimeout) why = "error: " + e.Description() + " " + std::to_string(e.Number());
        return false;
    } catch (...) {
        return false;
    }
}
}  // namespace

bool classMyData2::CheckInput(const classMyData1& CurrData) {
    if (std::string why; !DatabaseAnswers(CurrData, why)) {
        add_error("error acces a DB");
        if (!why.empty()) add_error(why);
    }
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
