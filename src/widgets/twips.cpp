/*
 * Converts between twips and pixels through the logical resolution of a widget's screen,
 * horizontal and vertical each with its own. Without a widget or its screen the primary screen is
 * used, and without any screen 96 dots per inch.
 */
#include "widgets/twips.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace merivo {

namespace {
constexpr double kTwipsPerInch = 1440.0;

QScreen* ScreenOf(const QWidget* w) {
    QScreen* s = w ? w->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}
}  // namespace

double LogicalDpiX(const QWidget* w) {
    QScreen* s = ScreenOf(w);
    return s ? s->logicalDotsPerInchX() : 96.0;
}

double LogicalDpiY(const QWidget* w) {
    QScreen* s = ScreenOf(w);
    return s ? s->logicalDotsPerInchY() : 96.0;
}

int TwipsToPixelsX(double twips, const QWidget* w) {
    // At 96 dpi 15 twips are one pixel, so 100 twips are 6.67 and round to 7; halves round away
    // from zero.
    return static_cast<int>(std::lround(twips * LogicalDpiX(w) / kTwipsPerInch));
}
int TwipsToPixelsY(double twips, const QWidget* w) {
    return static_cast<int>(std::lround(twips * LogicalDpiY(w) / kTwipsPerInch));
}
double PixelsToTwipsX(int px, const QWidget* w) { return px * kTwipsPerInch / LogicalDpiX(w); }
double PixelsToTwipsY(int px, const QWidget* w) { return px * kTwipsPerInch / LogicalDpiY(w); }

QSize TwipsToPixels(double wTwips, double hTwips, const QWidget* w) {
    return {TwipsToPixelsX(wTwips, w), TwipsToPixelsY(hTwips, w)};
}

}  // namespace merivo
