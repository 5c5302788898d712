#pragma once
// Pressing menu items and toolbar keys as a screen reader does: through the
// accessible tree, where a disabled or blocked item can still be reached.
class QAction;
class QMenu;
class QWidget;

namespace merivo {
class MainWindow;
}

namespace merivo::qtest {

// The accessible "press" of action through the accessible tree of the widget
// that shows it (its menu or the toolbar); false when no such child.
bool PressAccessible(QWidget* shownIn, QAction* action);

// The menu of the main window that holds action.
QMenu* MenuOf(MainWindow* m, QAction* a);

// Presses the main window's item named name in its menu (a toolbar key in the
// toolbar); false when it was not found.
bool PressItem(MainWindow* m, const char* name);
// The toolbar's button of the command named name, pressed through its accessible action.
bool PressToolbarButton(MainWindow* m, const char* name);

}  // namespace merivo::qtest
