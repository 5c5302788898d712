#pragma once
// The problem types as one table: what every window, the report, the checks
// and the tools know of a type is read from its row, so a new type is a row,
// its routine and its texts.
#include <array>
#include <cstdint>
#include <optional>

#include "core/records.h"

namespace merivo {

class PortfolioProblem;

// The problem types. A document may hold a number that is none of them: the
// analysis refuses it.
enum ProblemType : int32_t {
    kProblemFixedRisk = 0,  // maximum return for a fixed risk (fixed_value)
    kProblemFixedReturn = 1,  // minimum risk for a fixed return (fixed_value)
    kProblemMaxReturn = 2,  // the maximum-return portfolio
    kProblemMinRisk = 3,  // the minimum-risk portfolio
    kProblemFrontier = 4,  // the efficient frontier at point_count points
    kProblemOptimalPoint = 5,  // the optimal frontier point for the interest rate rate
};
constexpr int kProblemTypeCount = 6;

// The parameter that holds a type's fixed value (the value page 2's fixed
// field edits and the report shows).
enum class FixedParam : int8_t { None, FixedValue, PointCount, Rate };

// What a solve of the type leaves: one portfolio (annual_return, annual_risk, weights), or the
// frontier's points (frontier_points).
enum class ProblemResult : int8_t { Portfolio, Frontier };

struct ProblemTypeRow {
    ProblemType type;
    int caption;  // string id of the type's option and list entry
    int fixed_label;  // string id of the fixed-value field's label
    FixedParam fixed;
    const char* report_text;  // the report's name of the type
    bool (PortfolioProblem::*routine)();
    ProblemResult result;
    bool walks_points;  // solves point_count frontier points (checked 5 ... 1000)
    bool traces_path;  // reads its points from the exact efficient path
    bool best_ratio;  // the result is the best excess return over rate per unit of risk
    bool fixed_is_risk;  // the fixed value is a risk, never negative
};

// Row i is type i.
const std::array<ProblemTypeRow, kProblemTypeCount>& ProblemTypes();

// The row of type t; nullptr for a number that is no type (a document or the
// settings may hold one).
const ProblemTypeRow* FindProblemType(int32_t t);

// "rvalue", "npunts" or "tint"; nullptr for None.
const char* ParamName(FixedParam f);

// The fixed value of p's type, read from the parameter that holds it; nullopt
// for a type that takes none or a number that is no type.
std::optional<double> FixedValue(const AnalysisParameters& p);

// Whether a solve of type t leaves the frontier's points.
bool GivesFrontier(int32_t t);

}  // namespace merivo
