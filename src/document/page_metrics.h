#pragma once
// Sizes of the pages' controls, designed in twips (widgets/twips.h).
#include "widgets/twips.h"

namespace merivo {

// The space around and between a page's controls.
inline constexpr double kPageMarginTwips = 120;

}  // namespace merivo
