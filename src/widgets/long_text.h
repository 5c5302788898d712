#pragma once
// Texts from outside (settings, documents, drivers) shown in labels and
// message boxes: laying out millions of characters would hold the window
// for minutes, and no one reads them there.
#include <QString>

namespace merivo {

// Each line longer than maxLine keeps its start and its end around "…";
// after maxLines lines, "…" stands for the rest.
QString ElideForDisplay(const QString& text, int maxLine = 1000, int maxLines = 40);

}  // namespace merivo
