/*
 * Hosts three document pages on a bare tab strip, all over one Definition. The constructor builds
 * and wires the pages, fills them and waits for the window to become active; Show then switches
 * pages by a real mouse click.
 */
#include "support_qt/pages_window.h"

#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

namespace merivo::qtest {

PagesWindow::PagesWindow(Definition& d) {
    window.resize(508, 383);  // 7620 x 5750 twips at 96 dpi
    tabs = new QTabWidget(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs);
    pages[0] = CreateFundsPage(d, nullptr);
    pages[1] = CreateBoundsPage(d, nullptr);
    pages[2] = CreateRestrictionsPage(d, nullptr);
    tabs->addTab(pages[0], "Principal");
    tabs->addTab(pages[1], "R1");
    tabs->addTab(pages[2], "R2");
    QObject::connect(pages[0], &DocumentPage::selectionChanged, [this] {
        pages[1]->Fill();
        pages[2]->Fill();
    });
    // Connected after the tabs are added, so the first addTab, which makes index 0 current,
    // triggers no Store. On a change, current still names the page being left until it has been
    // stored.
    QObject::connect(tabs, &QTabWidget::currentChanged, [this](int i) {
        pages[current]->Store();
        current = i;
        pages[i]->Entered();
    });
    for (DocumentPage* p : pages) p->Fill();
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) qWarning("the pages' window did not become active");
}

bool PagesWindow::Show(int i) {
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    return tabs->currentIndex() == i;
}

}  // namespace merivo::qtest
