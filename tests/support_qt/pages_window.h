#pragma once
// Pages 1, 3 and 4 on a tab strip, wired as the document window wires them:
// page 1's selection refills pages 3 and 4, a page left is stored and a page
// shown is entered. For tests and benchmarks of the pages on their own.
#include <QTabWidget>
#include <QWidget>

#include "document/pages.h"

namespace merivo::qtest {

class PagesWindow {
public:
    explicit PagesWindow(Definition& d);

    // A click on the tab of page i (0, 1, 2 for pages 1, 3, 4); answers
    // whether that page is shown.
    bool Show(int i);
    template <class T>
    T* Find(const char* name) {
        T* w = window.findChild<T*>(name);
        if (!w) qFatal("no %s", name);
        return w;
    }

    QWidget window;
    QTabWidget* tabs = nullptr;
    DocumentPage* pages[3] = {};
    int current = 0;
};

}  // namespace merivo::qtest
