#pragma once
// The program's icon, drawn here (no picture file to lose): a frontier curve
// over a cloud of portfolios on a blue tile. The build writes it as PNG files
// for the desktop's icon theme from the same drawing.
#include <QIcon>
#include <QImage>

namespace merivo {

// The icon at size x size pixels, transparent around the tile.
QImage DrawProgramIcon(int size);
// The icon at the sizes a desktop asks for.
QIcon ProgramIcon();

}  // namespace merivo
