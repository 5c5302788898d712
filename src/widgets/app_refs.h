#pragma once
// The one main window of the run and its active document window, reachable
// from every window (the status line, the Tools menu, the smoothing window).
// Windows find each other's controls by object name: every widget and action
// carries the name the program's design gives it (mnuToolsCorba, return_count,
// log_text...), so windows below the shell need no header of the shell's.
class QMainWindow;
class QWidget;

namespace merivo {

QMainWindow* TheMainWindow();
void SetMainWindow(QMainWindow* w);

// The document window (DocumentWindow) of the main window's current child
// window, or nullptr. It stays current while a modal dialog is open.
QWidget* ActiveDocumentWindow();

}  // namespace merivo
