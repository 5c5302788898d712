#pragma once
// Start-up of the desktop: the host, the regional conventions, the password
// key provider, the splash, the main window with Document1, and the
// documents named on the command line.
#include <QStringList>

class QApplication;

namespace merivo {

class MainWindow;
class QtSettingsStore;

// What the program sets up before any window (also for the tests and the
// screenshot program): application names, the Qt host, the user's regional
// conventions, the keyring key provider.
void PrepareDesktop();

// The start-up sequence; answers the main window, shown. files: documents
// to open after start-up, as File > Open does. store: the settings store
// (the user's when null).
MainWindow* StartDesktop(const QStringList& files, QtSettingsStore* store = nullptr);

// The program: QApplication, start-up and the event loop.
int RunDesktop(int argc, char** argv);

}  // namespace merivo
