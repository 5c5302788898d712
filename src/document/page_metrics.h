#pragma once
// Sizes of the pages' controls, designed in twips (shell/base/twips.h).
#include "shell/base/twips.h"

namespace merivo {

// The space around and between a page's controls.
inline constexpr double kPageMarginTwips = 120;

}  // namespace merivo
