#pragma once
// Sizes of the pages' controls, designed in twips.
#include <cmath>

#include <QWidget>

namespace merivo {

inline int PageTwips(const QWidget* w, double twips) {
    return static_cast<int>(std::lround(twips * w->logicalDpiX() / 1440.0));
}
// The space around and between a page's controls.
inline constexpr double kPageMarginTwips = 120;

}  // namespace merivo
