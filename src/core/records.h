#pragma once
// Plain records shared by the problem definition and the optimiser's rows.
// Copies are deep: std::vector copies element by element.
#include <cstdint>
#include <string>
#include <vector>

#include "core/date.h"

namespace merivo {

// The problem type (problem_type), as documents and the defaults store it: its
// values and their table are the optimiser's (optimiser/problem_types.h).
enum ProblemType : int32_t;

// The analysis parameters: what page 2 edits, the defaults hold, a document
// stores, and the problem is solved with. The definition, the defaults record
// and the problem each hold one, so it is copied as one value.
struct AnalysisParameters {
    ProblemType problem_type{};  // 0: the fixed risk
    Date last_date;
    int return_count = 0;
    double lag = 0;
    double lambda = 0;
    double fixed_value = 0;
    int point_count = 0;
    double rate = 0;
    int32_t smoothing = 0;
    // The covariance estimator's id (the analysis's table of estimators).
    std::string estimator = "sample";
    bool operator==(const AnalysisParameters&) const = default;
};

struct ListEntry {
    int32_t id = 0;
    std::string name;
    bool selected = false;
    bool operator==(const ListEntry&) const = default;
};

struct Interval {
    double min = 0;
    double max = 1;
    bool operator==(const Interval&) const = default;
};

// What a row of the optimiser's problem is. The budget and the return row
// are known by this, never by their names: a user may call a restriction
// anything. The definition's own restrictions are all User.
enum class RowRole : int8_t { User, Budget, Return };

// A linear restriction: min <= sum coef(i) * w(i) <= max.
// coef is 1-based in meaning; coef[0] holds fund 1. n is the number of
// coefficients, so it cannot disagree with them.
struct LinearRestriction {
    std::string name;
    double min = 0;
    double max = 0;
    std::vector<double> coef;
    RowRole role = RowRole::User;
    int n() const { return static_cast<int>(coef.size()); }
    bool operator==(const LinearRestriction&) const = default;
};

}  // namespace merivo
