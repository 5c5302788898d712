#pragma once
// Sizes designed in twips (1,440 an inch) on the screen's logical resolution,
// so a layout keeps its proportions on a high-resolution screen.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace merivo {

// Logical dots per inch of the screen the widget is on (the primary screen
// without a widget).
double LogicalDpiX(const QWidget* w = nullptr);
double LogicalDpiY(const QWidget* w = nullptr);

int TwipsToPixelsX(double twips, const QWidget* w = nullptr);
int TwipsToPixelsY(double twips, const QWidget* w = nullptr);
double PixelsToTwipsX(int px, const QWidget* w = nullptr);
double PixelsToTwipsY(int px, const QWidget* w = nullptr);
QSize TwipsToPixels(double wTwips, double hTwips, const QWidget* w = nullptr);

}  // namespace merivo
