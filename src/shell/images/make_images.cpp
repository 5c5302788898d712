// Draws the program's pictures into a folder: logo1.jpg (the splash
// picture), texture.bmp (the document pages' background) and merivo.png (the
// program icon). Run by the build; everything here is the project's own.
#include <cmath>
#include <cstdio>
#include <random>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "widgets/icons.h"

namespace {

QImage Logo() {
    const int w = 480, h = 220;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0, QColor(28, 58, 104));
    bg.setColorAt(1, QColor(12, 30, 60));
    p.fillRect(img.rect(), bg);
    // A faint grid, as on a chart.
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    for (int x = 40; x < w; x += 40) p.drawLine(x, 20, x, h - 30);
    for (int y = 30; y < h - 20; y += 30) p.drawLine(30, y, w - 20, y);
    // A cloud of single funds and the efficient frontier over them.
    std::mt19937 rng(7);
    // With the seed fixed above, repeated runs of the same build draw the same cloud.
    std::uniform_real_distribution<double> u(0, 1);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        // r lies between 0.15 and 0.95, and ret is 0.35 to 0.95 of front. As front uses 0.9 where
        // the curve below uses 0.92, dot centres stay under the curve: at r = 0.25 the curve is at
        // y = 111 and a middling dot at about 136.
        const double r = 0.15 + 0.8 * u(rng);
        const double front = std::sqrt(r) * 0.9;
        const double ret = front * (0.35 + 0.6 * u(rng));
        const double x = 50 + r * 390, y = h - 40 - ret * 150;
        p.setBrush(QColor(160, 190, 230, 150));
        p.drawEllipse(QPointF(x, y), 3.2, 3.2);
    }
    QPainterPath frontier;
    for (int i = 0; i <= 100; ++i) {
        const double r = 0.12 + 0.86 * i / 100.0;
        const double x = 50 + r * 390, y = h - 40 - std::sqrt(r) * 0.92 * 150;
        if (i == 0)
            frontier.moveTo(x, y);
        else
            frontier.lineTo(x, y);
    }
    // The brush still holds the dots' colour; left on, drawPath would fill the area the open curve
    // encloses.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(232, 182, 52), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(frontier);
    // The same formula as the curve's, so the marker sits on it, at about (213.8, 90.6). A change
    // to one must be made in both.
    const double rOpt = 0.42, xo = 50 + rOpt * 390, yo = h - 40 - std::sqrt(rOpt) * 0.92 * 150;
    p.setPen(QPen(QColor(255, 255, 255, 160), 1.5, Qt::DashLine));
    p.drawLine(QPointF(50, h - 40 - 0.25 * 150), QPointF(xo + 120, yo - (xo + 120 - 50) * 0.0 - 40));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(xo, yo), 6, 6);
    // Axes.
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.drawLine(40, h - 30, w - 20, h - 30);
    p.drawLine(40, h - 30, 40, 16);
    p.end();
    return img;
}

QImage Texture() {
    const int n = 128;
    QImage img(n, n, QImage::Format_RGB32);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 1);
    // Soft paper: a light warm grey with fine grain, tiling seamlessly (the
    // grain wraps around the edges).
    std::vector<double> g(static_cast<size_t>(n * n));
    // The whole grain is drawn first, because each pixel averages neighbours on all sides.
    for (double& v : g) v = noise(rng);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Adding n before the remainder keeps the index from going negative: at x = 0, dx = -1
            // reads column 127.
            double s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) s += g[static_cast<size_t>(((y + dy + n) % n) * n + (x + dx + n) % n)];
            // The sum of nine unit normals has a deviation of 3, so v varies by about 1.3 grey
            // levels.
            const double v = s / 9.0 * 4.0;
            const int base = 236;
            // The offsets give the warm tint: v = 1.5 yields 239, 238, 233 after truncation.
            auto c = [&](int off) { return std::clamp(static_cast<int>(base + off + v), 0, 255); };
            img.setPixel(x, y, qRgb(c(2), c(1), c(-4)));
        }
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    // Must precede QGuiApplication, which picks its platform when constructed; offscreen needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: merivo-images OUTPUT-FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = Logo().save(out.filePath(QStringLiteral("logo1.jpg")), "JPG", 92);
    // save stands left of && so that each picture is still attempted after an earlier one failed.
    ok = Texture().save(out.filePath(QStringLiteral("texture.bmp")), "BMP") && ok;
    ok = merivo::ProgramIconImage(256).save(out.filePath(QStringLiteral("merivo.png")), "PNG") && ok;
    if (!ok) std::fprintf(stderr, "merivo-images: could not write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
