#pragma once
// Reaching a document window's parts as a user does, for the window tests.
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "document/document_window.h"

namespace merivo::qtest {

// The child of that object name; a test without it stops at once.
template <class T>
T* Child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no %s", name);
    return c;
}

// A click on the tab of page p (1 to 5); answers whether that page is shown.
inline bool ShowTab(DocumentWindow* doc, int p) {
    QTabBar* bar = doc->tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(p - 1).center());
    return doc->CurrPage() == p;
}

}  // namespace merivo::qtest
