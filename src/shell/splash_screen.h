#pragma once
// The splash window shown while the main window loads: the picture
// logo1.jpg and the product labels.
#include <QWidget>

namespace merivo {

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
    // "For" and the platform the program runs on.
    static QString PlatformLabel();
};

}  // namespace merivo
