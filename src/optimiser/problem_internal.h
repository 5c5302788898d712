#pragma once
// Names shared by the optimiser's problem sources. The rows' names are for
// display only; their roles say what they are.

namespace merivo::problem_detail {

inline constexpr const char* kReturnRowName = "restriccio sobre la rendibilitat de la cartera";
// The return row as the explanations name it.
inline constexpr const char* kReturnRowShownAs = "rendibilitat de la cartera";
inline constexpr const char* kBudgetRowName = "suma de pessos igual a 1";

}  // namespace merivo::problem_detail
