#pragma once
// Names shared by the optimiser's problem sources.

namespace merivo::problem_detail {

inline constexpr const char* kReturnRowName = "restriccio sobre la rendibilitat de la cartera";
inline constexpr const char* kBudgetRowName = "suma de pessos igual a 1";

}  // namespace merivo::problem_detail
