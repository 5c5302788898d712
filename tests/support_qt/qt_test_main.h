#pragma once
// The main of a window test program: an offscreen QApplication with its own
// config folder (settings, password key), and a watchdog on modal dialogs.
// Use MERIVO_QTEST_MAIN(TestClass) instead of QTEST_MAIN.
#include <cstdlib>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "support_qt/modal.h"

namespace merivo::qtest {

// Sets the environment a window test needs before QApplication exists.
inline QTemporaryDir* PrepareWindowTestEnvironment() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto* home = new QTemporaryDir();
    setenv("XDG_CONFIG_HOME", qPrintable(home->path() + "/config"), 1);
    setenv("XDG_DATA_HOME", qPrintable(home->path() + "/data"), 1);
    setenv("XDG_RUNTIME_DIR", qPrintable(home->path()), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no keyring: the key file is used at once
    return home;
}

}  // namespace merivo::qtest

#define MERIVO_QTEST_MAIN(TestObject)                                                                       \
    int main(int argc, char** argv) {                                                                       \
        QTemporaryDir* home = merivo::qtest::PrepareWindowTestEnvironment();                                \
        QApplication app(argc, argv);                                                                       \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                            \
        merivo::qtest::InstallModalWatchdog(15000);                                                         \
        TestObject tc;                                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                                          \
        int rc = QTest::qExec(&tc, argc, argv);                                                             \
        if (merivo::qtest::ModalsRejectedByWatchdog() > 0) {                                                \
            qWarning("%d modal dialog(s) were left unanswered", merivo::qtest::ModalsRejectedByWatchdog()); \
            rc = rc ? rc : 1;                                                                               \
        }                                                                                                   \
        delete home;                                                                                        \
        return rc;                                                                                          \
    }
