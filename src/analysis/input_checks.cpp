// The input checks: every check runs, in order, and each failure adds its line.
#include <string>

#include "analysis/analysis.h"
#include "analysis/smoothing_weights.h"
#include "analysis/statistics.h"
#include "core/host.h"
#include "model/definition.h"
#include "model/fund_query.h"
#include "optimiser/problem_types.h"

namespace merivo {

namespace {
// Probes that the price table answers; the rows are not read. A probe
// stopped at the query deadline says so in why.
bool DatabaseAnswers(const Definition& definition, std::string& why) {
    // A missing or closed database leaves why empty, so CheckInput adds just its general line.
    if (!definition.database || !definition.database->IsOpen()) return false;
    try {
        definition.database->Probe(fundsql::kPriceTableAnswers, {db::Value(Date::FromYmd(2000, 1, 1))});
        return true;
    } catch (const SolveCancelled&) {
        // Must come before the catch-all, which would otherwise turn the user's cancel into a
        // database error line and let the solve go on.
        throw;
    } catch (const db::Error& e) {
        if (e.Number() == kErrQueryTimeout) why = "error: " + e.Description() + " " + std::to_string(e.Number());
        return false;
    } catch (...) {
        return false;
    }
}
}  // namespace

// Answers true even when checks fail; the outcome is in the error list, so one run reports every
// wrong input.
bool Analysis::CheckInput(const Definition& definition) {
    if (std::string why; !DatabaseAnswers(definition, why)) {
        problem.add_error("error acces a DB");
        if (!why.empty()) problem.add_error(why);
    }
    if (definition.selected_manager() == 0) problem.add_error("error: no hi ha cap gestora seleccionada");
    const int selected_count = definition.selected_fund_count();
    if (selected_count < 1) problem.add_error("error: no hi ha cap fons seleccionat");
    // Exactly 250 funds still pass.
    if (selected_count > 250) problem.add_error("error: mes de 250 fons seleccionats");
    // Null for an unknown type, which is why the two checks that depend on the type test the
    // pointer again; they are skipped rather than adding a second error.
    const ProblemTypeRow* type = FindProblemType(definition.parameters.problem_type);
    if (!type) problem.add_error("error: tipus de problema a resoldre no valid");
    // Both ends are accepted: 3 and 3000 pass, 2 and 3001 do not.
    if (definition.parameters.return_count < 3 || definition.parameters.return_count > 3000)
        problem.add_error("error: numero de returns incorrecte");
    if (definition.parameters.smoothing != kSmoothExponential && definition.parameters.smoothing != kSmoothLinear)
        problem.add_error("error: tipus de suavitzat no valid");
    if (!LambdaIsValid(definition.parameters.lambda, definition.parameters.smoothing))
        problem.add_error("error: lambda no valida");
    if (!FindCovarianceEstimator(definition.parameters.estimator))
        problem.add_error("error: estimador de covariancia no valid");
    // The fixed value is tested just for types that fix the risk, where 0 is still accepted; for
    // other types a negative value passes here.
    if (type && type->fixed_is_risk && definition.parameters.fixed_value < 0)
        problem.add_error("error: rvalue no valid");
    // The point count matters to types that walk points, with 5 and 1000 both allowed; elsewhere
    // it is ignored.
    if (type && type->walks_points &&
        (definition.parameters.point_count < 5 || definition.parameters.point_count > 1000))
        problem.add_error("error: npunts fora de rang");
    return true;
}

}  // namespace merivo
