#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace merivo {

namespace {

const QColor kInk(50, 60, 75);
const QColor kPaper(250, 250, 246);
const QColor kBlue(40, 90, 160);
const QColor kGreen(40, 140, 70);
const QColor kGold(215, 165, 40);

QString ThemeName(const QString& kind) {
    if (kind == u"new") return QStringLiteral("document-new");
    if (kind == u"open") return QStringLiteral("document-open");
    if (kind == u"save") return QStringLiteral("document-save");
    if (kind == u"print") return QStringLiteral("document-print");
    if (kind == u"cut") return QStringLiteral("edit-cut");
    if (kind == u"copy") return QStringLiteral("edit-copy");
    if (kind == u"paste") return QStringLiteral("edit-paste");
    if (kind == u"run") return QStringLiteral("media-playback-start");
    if (kind == u"selectall") return QStringLiteral("edit-select-all");
    return {};
}

void Page(QPainter& p, const QRectF& r) {
    const double fold = r.width() * 0.3;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void Lines(QPainter& p, const QRectF& r, int n) {
    for (int i = 0; i < n; ++i) {
        const double y = r.top() + r.height() * (0.35 + 0.15 * i);
        p.drawLine(QPointF(r.left() + r.width() * 0.2, y), QPointF(r.right() - r.width() * 0.2, y));
    }
}

}  // namespace

QImage DrawnIcon(const QString& kind, int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    QPen pen(kInk, 1.2);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (kind == u"new") {
        Page(p, QRectF(5, 3, 14, 18));
        p.setPen(QPen(kGold, 2));
        p.drawLine(QPointF(15, 14), QPointF(15, 20));
        p.drawLine(QPointF(12, 17), QPointF(18, 17));
    } else if (kind == u"open") {
        p.setBrush(kGold.lighter(130));
        QPainterPath back;
        back.moveTo(3, 6);
        back.lineTo(9, 6);
        back.lineTo(11, 8);
        back.lineTo(20, 8);
        back.lineTo(20, 19);
        back.lineTo(3, 19);
        back.closeSubpath();
        p.drawPath(back);
        p.setBrush(kGold);
        QPainterPath front;
        front.moveTo(3, 19);
        front.lineTo(6, 11);
        front.lineTo(22, 11);
        front.lineTo(20, 19);
        front.closeSubpath();
        p.drawPath(front);
    } else if (kind == u"save") {
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 4, 10, 6));
        p.setBrush(QColor(200, 205, 215));
        p.drawRect(QRectF(7, 13, 10, 7));
        p.setBrush(kInk);
        p.drawRect(QRectF(13, 5, 2, 4));
    } else if (kind == u"print") {
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 3, 10, 7));
        p.setBrush(QColor(160, 168, 180));
        p.drawRoundedRect(QRectF(3, 9, 18, 8), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 14, 10, 7));
        Lines(p, QRectF(7, 12, 10, 10), 2);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(18, 11.5), 0.9, 0.9);
    } else if (kind == u"cut") {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kInk, 1.6));
        p.drawLine(QPointF(8, 3), QPointF(15, 15));
        p.drawLine(QPointF(16, 3), QPointF(9, 15));
        p.setPen(QPen(kBlue, 1.8));
        p.drawEllipse(QPointF(7.5, 18), 3, 3);
        p.drawEllipse(QPointF(16.5, 18), 3, 3);
    } else if (kind == u"copy") {
        Page(p, QRectF(3, 3, 11, 14));
        Page(p, QRectF(9, 7, 11, 14));
        Lines(p, QRectF(9, 9, 11, 14), 3);
    } else if (kind == u"paste" || kind == u"clipboard") {
        p.setBrush(QColor(175, 130, 80));
        p.drawRoundedRect(QRectF(4, 4, 16, 18), 1.5, 1.5);
        p.setBrush(QColor(200, 205, 215));
        p.drawRoundedRect(QRectF(8, 2, 8, 4), 1, 1);
        Page(p, QRectF(7, 8, 10, 12));
        Lines(p, QRectF(7, 8, 10, 14), 3);
    } else if (kind == u"run") {
        p.setBrush(kGreen);
        QPolygonF tri;
        tri << QPointF(7, 4) << QPointF(20, 12) << QPointF(7, 20);
        p.drawPolygon(tri);
    } else if (kind == u"db") {
        p.setBrush(QColor(120, 150, 190));
        p.drawRect(QRectF(5, 6, 14, 12));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(5.6, 6, 12.8, 12));
        p.setPen(pen);
        p.drawEllipse(QRectF(5, 15, 14, 5));
        p.setBrush(QColor(170, 195, 225));
        p.drawEllipse(QRectF(5, 3.5, 14, 5));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(5, 8.5, 14, 5), 180 * 16, 180 * 16);
    } else if (kind == u"selectall") {
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 4, 16, 16));
        p.setBrush(QColor(120, 160, 220));
        for (int i = 0; i < 3; ++i) p.drawRect(QRectF(6, 6.5 + i * 4.5, 12, 2.5));
    }
    return img;
}

QIcon ToolbarIcon(const QString& kind) {
    QIcon drawn;
    for (int s : {16, 24, 32, 48}) drawn.addPixmap(QPixmap::fromImage(DrawnIcon(kind, s)));
    const QString theme = ThemeName(kind);
    return theme.isEmpty() ? drawn : QIcon::fromTheme(theme, drawn);
}

QImage ProgramIconImage(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    QLinearGradient bg(0, 0, 0, 64);
    bg.setColorAt(0, QColor(34, 70, 120));
    bg.setColorAt(1, QColor(18, 40, 75));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    p.setBrush(QColor(255, 255, 255, 60));
    const double bars[] = {14, 22, 30, 40};
    for (int i = 0; i < 4; ++i) p.drawRect(QRectF(10 + i * 12, 54 - bars[i], 8, bars[i]));
    QPainterPath curve;
    curve.moveTo(12, 50);
    curve.cubicTo(14, 24, 30, 16, 54, 13);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGold, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(curve);
    p.setBrush(QColor(255, 255, 255));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(24, 24.5), 4, 4);
    return img;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int s : {16, 24, 32, 48, 64, 128}) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(s)));
    return icon;
}

}  // namespace merivo
