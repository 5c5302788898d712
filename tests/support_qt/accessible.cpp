/*
 * Finds the accessible child that stands for a QAction and sends it the press action, instead of
 * triggering the QAction directly. The named lookups pick the widget showing the action, and
 * PressAccessible searches that widget's direct children. True means the press was sent, not that
 * the command ran.
 */
#include "support_qt/accessible.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "shell/main_window.h"

namespace merivo::qtest {

bool PressAccessible(QWidget* shownIn, QAction* action) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(shownIn);
    if (!iface) return false;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* c = iface->child(i);
        if (!c) continue;
        // A menu's child reports the action itself as its object, while a toolbar's child reports
        // the button widget, which has to be matched through widgetForAction.
        const bool match =
            c->object() == action || (qobject_cast<QWidget*>(c->object()) && qobject_cast<QToolBar*>(shownIn) &&
                                      static_cast<QToolBar*>(shownIn)->widgetForAction(action) == c->object());
        if (!match) continue;
        QAccessibleActionInterface* a = c->actionInterface();
        if (!a) return false;
        a->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }
    return false;
}

QMenu* MenuOf(MainWindow* m, QAction* a) {
    // The search is recursive, so submenus count too; the first menu holding the action wins.
    for (QMenu* menu : m->findChildren<QMenu*>())
        if (menu->actions().contains(a)) return menu;
    return nullptr;
}

bool PressItem(MainWindow* m, const char* name) {
    QAction* a = m->Action(name);
    if (!a) return false;
    QWidget* shown = MenuOf(m, a);
    // The toolbar is tried only for actions in no menu.
    if (!shown) shown = m->findChild<QToolBar*>(QStringLiteral("tbToolBar"));
    return shown && PressAccessible(shown, a);
}

bool PressToolbarButton(MainWindow* m, const char* name) {
    QAction* a = m->Action(name);
    auto* bar = m->findChild<QToolBar*>(QStringLiteral("tbToolBar"));
    return a && bar && bar->widgetForAction(a) && PressAccessible(bar, a);
}

}  // namespace merivo::qtest
