/*
 * Builds a frameless splash window as one column: a picture, then three centred labels for the
 * product, the platform and the version. The constructor does all the work, from the children to
 * the style and the place on the screen, so the caller has only to show and close the window. The
 * platform text comes from a static method that can also be used without a window.
 */
#include "shell/splash_screen.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QSysInfo>
#include <QVBoxLayout>

#include "core/appdir.h"
#include "core/host.h"

namespace merivo {

QString SplashScreen::PlatformLabel() {
    QString kernel = QSysInfo::kernelType();
    // Known kernels get their usual spelling; another name only gets a capital, so "freebsd" gives
    // "For Freebsd".
    if (kernel == u"linux")
        kernel = QStringLiteral("Linux");
    else if (kernel == u"winnt")
        kernel = QStringLiteral("Windows");
    else if (kernel == u"darwin")
        kernel = QStringLiteral("macOS");
    else if (!kernel.isEmpty())
        kernel[0] = kernel[0].toUpper();
    return QStringLiteral("For ") + kernel;
}

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    // Closing deletes the window, so it must be created with new and not used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(4);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgLogo"));
    picture->setAlignment(Qt::AlignCenter);
    QPixmap logo;
    const QString path = QString::fromStdString(AppDataFile("logo1.jpg"));
    // Without a readable picture the empty label keeps 420 x 200, so the window does not shrink to
    // its text.
    if (QFile::exists(path) && logo.load(path))
        picture->setPixmap(logo);  // else no picture
    else
        picture->setMinimumSize(420, 200);
    layout->addWidget(picture);

    auto label = [&](const QString& text, const char* name, int points, bool bold) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPointSize(points);
        f.setBold(bold);
        l->setFont(f);
        layout->addWidget(l);
        return l;
    };
    label(QString::fromLatin1(kAppTitle).toUpper(), "lblProductName", 20, true);
    label(PlatformLabel(), "lblPlatform", 11, false);
    label(QStringLiteral("Version 1.0"), "lblVersion", 10, false);

    setStyleSheet(
        QStringLiteral("#frmSplash { background: white; border: 1px solid #1f3864; }"
                       "QLabel { color: #1f3864; }"));
    // A plain QWidget subclass paints the style sheet's background and border only with this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    adjustSize();
    // The size must be final here, hence adjustSize() first. On a 1920 x 1080 screen at the
    // origin, a 420 x 300 window goes to 959 - 209 = 750 and 539 - 149 = 390.
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

}  // namespace merivo
