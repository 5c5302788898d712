/*
 * Holds the main window in a pointer that clears itself when the window is destroyed, and reaches
 * the active document through the central MDI area, giving nullptr at any missing link.
 */
#include "widgets/app_refs.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace merivo {

namespace {
QPointer<QMainWindow> g_main;
}

QMainWindow* TheMainWindow() { return g_main.data(); }
void SetMainWindow(QMainWindow* w) { g_main = w; }

QWidget* ActiveDocumentWindow() {
    if (!g_main) return nullptr;
    auto* area = qobject_cast<QMdiArea*>(g_main->centralWidget());
    if (!area) return nullptr;
    QMdiSubWindow* sub = area->currentSubWindow();
    return sub ? sub->widget() : nullptr;
}

}  // namespace merivo
