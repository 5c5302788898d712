/*
 * Paints the icon back to front on a fixed grid: tile, axes, curve, dots and marker. ProgramIcon
 * calls the drawing once for each size, so small icons are painted at their own size and not
 * shrunk from a large one.
 */
#include "shell/base/program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace merivo {

QImage DrawProgramIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // At 64 pixels the factor is 0.25, so the curve's 14-unit pen comes out 3.5 pixels wide.
    p.scale(size / 256.0, size / 256.0);  // drawn on a 256-unit grid

    QLinearGradient bg(0, 8, 0, 248);
    bg.setColorAt(0, QColor(0x2f, 0x6f, 0xa8));
    bg.setColorAt(1, QColor(0x1b, 0x3f, 0x66));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 36, 36);

    p.setPen(QPen(QColor(255, 255, 255, 90), 4));
    p.drawLine(QPointF(48, 208), QPointF(220, 208));
    p.drawLine(QPointF(48, 208), QPointF(48, 40));

    const QColor orange(0xf2, 0xa5, 0x41);
    QPainterPath frontier(QPointF(78, 196));
    frontier.cubicTo(QPointF(70, 120), QPointF(110, 78), QPointF(212, 62));
    // Without this the tile's gradient brush would still be set and would fill the area between
    // the curve and its chord.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(orange, 14, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(frontier);

    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (QPointF c : {QPointF(118, 150), QPointF(150, 176), QPointF(176, 128), QPointF(96, 176)})
        p.drawEllipse(c, 9, 9);
    p.setPen(QPen(Qt::white, 5));
    p.setBrush(orange);
    p.drawEllipse(QPointF(128, 92), 15, 15);
    return img;
}

QIcon ProgramIcon() {
    QIcon icon;
    // QPixmap needs a QGuiApplication to exist already.
    for (int s : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(DrawProgramIcon(s)));
    return icon;
}

}  // namespace merivo
