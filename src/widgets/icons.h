#pragma once
// The program's icons: toolbar images from the desktop's icon theme with
// fallbacks drawn here, and the program icon. All drawn by this code.
#include <QIcon>
#include <QImage>

namespace merivo {

// kind: new, open, save, print, cut, copy, paste, run, db, selectall, clipboard.
QIcon ToolbarIcon(const QString& kind);
// The drawn fallback alone, at size x size pixels.
QImage DrawnIcon(const QString& kind, int size);
// The program icon: a frontier curve over a rising bar chart.
QImage ProgramIconImage(int size);
QIcon ProgramIcon();

}  // namespace merivo
