// Writes the program's icon (the one its windows show) as PNG files for the
// desktop's icon theme: OUT/hicolor/NxN/apps/merivo.png for each size given.
// A build step, not installed.
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QGuiApplication>

#include "widgets/icons.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: merivo-make-icon OUT SIZE...\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (size < 8 || !QDir().mkpath(dir) || !merivo::ProgramIconImage(size).save(dir + "/merivo.png")) {
            std::fprintf(stderr, "merivo-make-icon: cannot write the %s pixel icon into %s\n", argv[i], argv[1]);
            return 1;
        }
    }
    return 0;
}
