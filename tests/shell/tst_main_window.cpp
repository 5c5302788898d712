// The main window: start-up, the document counter, the menus and the
// toolbar, the window position and the exit.
#include <QAccessible>
#include <functional>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QtTest>

#include "analysis/analysis.h"
#include "document/document_window.h"
#include "model/definition.h"
#include "model/defaults.h"
#include "widgets/qsettings_store.h"
#include "shell/main_window.h"
#include "support_qt/accessible.h"
#include "support_qt/desktop.h"
#include "support_qt/modal.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/user_input.h"

using namespace merivo;
using merivo::qtest::Desktop;
using merivo::qtest::FocusIn;
using merivo::qtest::MessageBoxAnswerer;
using merivo::qtest::WaitFor;

namespace {
// Titles come in the order Documents() gives them, so the lists compared against this check the
// order of the documents as well as their names.
QStringList Titles(MainWindow* m) {
    QStringList t;
    for (DocumentWindow* d : m->Documents()) t << d->Title();
    return t;
}

// Where a first run puts the window: centred on the screen's free area, the
// document window whole inside the frame's area with room for a second one
// cascaded below it.
bool PlacedAsAFirstRun(MainWindow* m) {
    // availableGeometry leaves out panels and task bars, so the centre compared is that of the
    // free area, not of the whole screen.
    const QRect avail = m->screen()->availableGeometry();
    const QRect frame = m->frameGeometry();
    // Whole-pixel centres can be rounded, so a small offset passes: one pixel off both across and
    // down sums to 2 and is accepted, two across and one down is not. Needs at least one open
    // document for the first() that follows.
    if ((frame.center() - avail.center()).manhattanLength() > 2) return false;
    QMdiSubWindow* sub = m->SubWindowOf(m->Documents().first());
    // A subwindow's geometry is in the viewport's coordinates, so it can be compared with the
    // viewport's rect directly, without mapping.
    const QRect area = m->MdiArea()->viewport()->rect();
    const int step = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    // The shift by one title bar height stands for the second, cascaded window. With a step of 24,
    // a 600x400 subwindow at 0,0 needs an area of at least 624x424.
    return area.contains(sub->geometry().translated(step, step)) && sub->size() == DocumentWindow::OpeningSize(sub);
}
}  // namespace

// Each test builds its own Desktop and starts the window through it. Tests about what survives a
// restart call Close and then Start on the same Desktop, so the second run reads the settings the
// first one left.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void firstRun() {
        Desktop desk;
        MainWindow* m = desk.Start();
        QCOMPARE(m->windowTitle(), QStringLiteral("Tarquel"));
        QCOMPARE(Titles(m), QStringList{QStringLiteral("Document1")});
        // Nothing stored: large enough for the document window, centred.
        QTRY_VERIFY2(PlacedAsAFirstRun(m), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                          .arg(m->frameGeometry().x())
                                                          .arg(m->frameGeometry().y())
                                                          .arg(m->frameGeometry().width())
                                                          .arg(m->frameGeometry().height())));
        QCOMPARE(m->StatusText(), QStringLiteral("Press F1 for help"));
    }

    void menusAndToolbar() {
        Desktop desk;
        MainWindow* m = desk.Start();
        // A sample of items, not the whole menu. An empty shortcut is compared too, so an item
        // listed with {} fails if it gains a key.
        const struct {
            const char* name;
            const char* text;
            QKeySequence shortcut;
        } items[] = {{"mnuFileNew", "&Nuevo", QKeySequence(Qt::CTRL | Qt::Key_N)},
                     {"mnuFileOpen", "A&brir...", QKeySequence(Qt::CTRL | Qt::Key_O)},
                     {"mnuFileExit", "&Salir", {}},
                     {"mnuEditCopy", "&Copiar", QKeySequence(Qt::CTRL | Qt::Key_C)},
                     {"mnuToolsDBJet", "&Tipus Jet", {}},
                     {"mnuToolsItpl", "Llistat d&e interpolacions", {}},
                     {"mnuWindowArrangeIcons", "&Organizar iconos", {}},
                     {"mnuHelpAbout", "&Acerca de ", {}}};
        for (const auto& it : items) {
            QAction* a = m->Action(it.name);
            // A failed check returns from the test, so a missing action is reported by name and
            // never dereferenced below.
            QVERIFY2(a, it.name);
            QCOMPARE(a->text(), QString::fromUtf8(it.text));
            QCOMPARE(a->shortcut(), it.shortcut);
        }
        QCOMPARE(m->findChild<QMenu*>("mnuTools")->title(), QStringLiteral("&Herramientas"));
        QCOMPARE(m->findChild<QMenu*>("mnuToolsDB")->title(), QString::fromUtf8("&Conexió a una nova DB"));
        auto* bar = m->findChild<QToolBar*>("tbToolBar");
        // Filled in step, so an index means the same button in both lists: tips.at(7) is the tip
        // of keys[7], mnuToolsExec.
        QStringList keys, tips;
        for (QAction* a : bar->actions())
            if (!a->isSeparator()) keys << a->objectName(), tips << a->toolTip();
        // The menu's own commands, and the database choice of its own.
        QCOMPARE(keys, (QStringList{"mnuFileNew", "mnuFileOpen", "mnuFileSave", "mnuFilePrint", "mnuEditCut",
                                    "mnuEditCopy", "mnuEditPaste", "mnuToolsExec", "DB"}));
        // DB is left out because it belongs to the toolbar alone; the other buttons must be
        // actions that some menu also holds.
        for (QAction* a : bar->actions())
            if (!a->isSeparator() && a->objectName() != u"DB")
                QVERIFY2(qtest::MenuOf(m, a), qPrintable(a->objectName()));
        QCOMPARE(tips.first(), QStringLiteral("Nuevo"));
        QCOMPARE(tips.at(7), QStringLiteral("Resoldre el problema"));
        QCOMPARE(tips.last(), QStringLiteral("Conectar-se a una base de dades"));
    }

    // Every menu item, down the submenus and the window list, has an access
    // key, and no two items of one menu share one.
    void everyMenuItemHasItsOwnAccessKey() {
        Desktop desk;
        MainWindow* m = desk.Start();
        // A second document gives the window list two entries, whose keys could clash with each
        // other or with the fixed items.
        m->NewDocument();
        m->updateWindowMenu();  // the window list as the menu opens
        QStringList wrong;
        // A std::function rather than a plain lambda, because the check calls itself for submenus
        // and needs a name it can capture.
        std::function<void(const QString&, const QList<QAction*>&)> check = [&](const QString& menu,
                                                                                const QList<QAction*>& items) {
            // One table per call, so a key may appear again in a submenu or in another menu; only
            // items side by side in one menu compete.
            QHash<QKeySequence, QString> owner;
            for (QAction* a : items) {
                if (a->isSeparator() || !a->isVisible()) continue;
                // The mnemonic is Alt plus the character after the ampersand: "&Salir" gives
                // Alt+S, "&1 Document1" gives Alt+1. Text with no such mark gives an empty
                // sequence.
                const QKeySequence key = QKeySequence::mnemonic(a->text());
                if (key.isEmpty())
                    wrong << QStringLiteral("%1: \"%2\" has none").arg(menu, a->text());
                else if (owner.contains(key))
                    wrong << QStringLiteral("%1: \"%2\" and \"%3\"").arg(menu, owner[key], a->text());
                else
                    owner.insert(key, a->text());
                if (a->menu()) check(a->text(), a->menu()->actions());
            }
        };
        check(QStringLiteral("menu bar"), m->menuBar()->actions());
        // Problems are gathered first and checked once here, so a single run names every missing
        // or shared key.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // The shortcuts of the commands, on the menu's own actions; F5 solves
    // the active document and Ctrl+W closes it.
    void shortcutsOfTheCommands() {
        Desktop desk;
        MainWindow* m = desk.Start();
        const struct {
            const char* name;
            QList<QKeySequence> keys;
        } expected[] = {{"mnuFileSave", {Qt::CTRL | Qt::Key_S}},
                        {"mnuFilePrint", {Qt::CTRL | Qt::Key_P}},
                        {"mnuFileClose", {Qt::CTRL | Qt::Key_W}},
                        {"mnuToolsExec", {Qt::Key_F5, Qt::CTRL | Qt::Key_Return}},
                        {"mnuFileExport", {Qt::CTRL | Qt::Key_E}}};
        // The whole list is compared, in order: an extra shortcut fails, and so does Ctrl+Return
        // placed before F5.
        for (const auto& e : expected) QVERIFY2(m->Action(e.name)->shortcuts() == e.keys, e.name);

        DocumentWindow* d = m->OpenDocument(desk.SampleDocument());
        QVERIFY(d);
        // Both keys act on the active document, so the opened one must be active before F5 is
        // sent.
        QTRY_COMPARE(m->ActiveDocument(), d);
        QWidget* focus = FocusIn(m);
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_F5);
        // The solve is still running when the key press returns. WaitForSolve has to come before
        // the solution and the page are read.
        QVERIFY(d->Solving());
        d->WaitForSolve();
        QCOMPARE(d->Solution().problem.solution.error_count, 0);
        QCOMPARE(d->CurrPage(), 5);
        // Closing deletes the subwindow, and the QPointer then turns null, which is what the last
        // check waits for. The document goes with it, so d must not be used after that.
        QPointer<QMdiSubWindow> sub = m->SubWindowOf(d);
        // The focus is looked up again because the solve has moved the document to page 5, and the
        // widget that took F5 may no longer hold it.
        focus = FocusIn(m);
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(sub.isNull());
    }

    void documentCounter() {
        Desktop desk;
        MainWindow* m = desk.Start();
        // Start-up has already made Document1, so these three are Document2 to Document4. The
        // opened file is titled after its name, and the new window therefore gets 5, not 6.
        for (int i = 0; i < 3; ++i) m->Action("mnuFileNew")->trigger();
        QVERIFY(m->OpenDocument(desk.SampleDocument()));  // takes no number
        m->Action("mnuWindowNewWindow")->trigger();
        QCOMPARE(Titles(m), (QStringList{"Document1", "Document2", "Document3", "Document4", "exemple", "Document5"}));
        // Closing documents does not lower the counter.
        delete m->SubWindowOf(m->Documents().first());
        // The toolbar's first action is mnuFileNew. Five documents are left after the deletion, so
        // a number taken from their count would not give the expected 6.
        m->findChild<QToolBar*>("tbToolBar")->actions().first()->trigger();
        QCOMPARE(Titles(m).last(), QStringLiteral("Document6"));
    }

    void menusOpenByTheirKeys() {
        Desktop desk;
        MainWindow* m = desk.Start();
        auto* file = m->findChild<QMenu*>("mnuFile");
        bool shown = false;
        QObject::connect(file, &QMenu::aboutToShow, [&] { shown = true; });
        QWidget* focus = FocusIn(m);  // the menu bar's keys are the active window's
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_A, Qt::AltModifier);
        // aboutToShow is emitted before the menu is on screen, so its visibility is waited for
        // separately.
        QVERIFY(WaitFor([&] { return shown; }));
        QTRY_VERIFY(file->isVisible());
        QTest::keyClick(file, Qt::Key_Escape);
        QTRY_VERIFY(!file->isVisible());
    }

    void viewCommands() {
        Desktop desk;
        MainWindow* m = desk.Start();
        m->Action("mnuViewToolbar")->trigger();
        m->Action("mnuViewStatusBar")->trigger();
        // The bar and the check mark of its menu item are checked separately, since either could
        // change without the other.
        QVERIFY(!m->findChild<QToolBar*>("tbToolBar")->isVisible());
        QVERIFY(!m->statusBar()->isVisible());
        QVERIFY(!m->Action("mnuViewToolbar")->isChecked());
        m->Action("mnuViewToolbar")->trigger();
        QVERIFY(m->findChild<QToolBar*>("tbToolBar")->isVisible());
    }

    void barsAreBackAfterARestart() {
        Desktop desk;
        MainWindow* m = desk.Start();
        m->Action("mnuViewToolbar")->trigger();
        m->Action("mnuViewStatusBar")->trigger();
        {
            // The answerer lives only for the close, so it cannot answer a box raised by the next
            // start.
            MessageBoxAnswerer no(QMessageBox::No);
            QVERIFY(desk.Close());
        }
        // Hiding a bar lasts for one run: both bars, and the check marks of their items, must be
        // back on. The window is a new one, so m is taken afresh.
        m = desk.Start();
        QVERIFY(m->findChild<QToolBar*>("tbToolBar")->isVisible());
        QVERIFY(m->statusBar()->isVisible());
        QVERIFY(m->Action("mnuViewToolbar")->isChecked() && m->Action("mnuViewStatusBar")->isChecked());
    }

    void positionIsKeptInTwips() {
        Desktop desk;
        MainWindow* m = desk.Start();
        m->setGeometry(QRect(150, 120, 700, 500));
        // The window system may apply the new geometry late. The frame is read only after it has
        // settled, because the stored values are compared with it.
        QTRY_COMPARE(m->geometry(), QRect(150, 120, 700, 500));
        const QRect frame = m->frameGeometry();
        {
            MessageBoxAnswerer no(QMessageBox::No);
            QVERIFY(desk.Close());
        }
        // There are 15 twips to a pixel at 96 dots per inch, so a frame whose left edge is at 150
        // is stored as 2250. It is the frame that is stored, not the inner geometry. A missing
        // value becomes an empty string and fails the comparison.
        QCOMPARE(desk.store().Get("Settings", "MainLeft").value_or(""), std::to_string(frame.left() * 15));
        QCOMPARE(desk.store().Get("Settings", "MainWidth").value_or(""), std::to_string(frame.width() * 15));
        m = desk.Start();
        QTRY_COMPARE(m->frameGeometry(), frame);  // once the frame is there
        // Minimized at exit: the stored position stays as it was.
        m->showMinimized();
        // If the minimized window's position were stored, MainLeft would become 150 (10 pixels)
        // and the last check would fail.
        m->move(10, 10);
        {
            MessageBoxAnswerer no(QMessageBox::No);
            QVERIFY(desk.Close());
        }
        QCOMPARE(desk.store().Get("Settings", "MainLeft").value_or(""), std::to_string(frame.left() * 15));
    }

    // The values are in twips: 9000 is a width of 600 pixels, -900000 a left edge 60000 pixels off
    // to the left. Each row spoils either the left edge or the width and keeps the other usable.
    void aStoredPositionThatCannotBeUsed_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("width");
        QTest::newRow("not a number") << "abc"
                                      << "9000";
        QTest::newRow("off every screen") << "-900000"
                                          << "9000";
        QTest::newRow("far right") << "9000000"
                                   << "9000";
        QTest::newRow("no width") << "1500"
                                  << "0";
    }
    void aStoredPositionThatCannotBeUsed() {
        QFETCH(QString, left);
        QFETCH(QString, width);
        Desktop desk;
        // Stored before Start, which reads them. Top and height are valid in every row, so one bad
        // value must be enough to drop the whole stored position for the first-run placement.
        desk.store().Set("Settings", "MainLeft", left.toStdString());
        desk.store().Set("Settings", "MainTop", "1500");
        desk.store().Set("Settings", "MainWidth", width.toStdString());
        desk.store().Set("Settings", "MainHeight", "9000");
        MainWindow* m = desk.Start();
        QTRY_VERIFY(PlacedAsAFirstRun(m));
    }

    void defaultsReachTheFirstDocumentOfTheNextRun() {
        Desktop desk;
        desk.Start();
        // Changed after the first document exists, so the value can reach a document only through
        // the next run.
        defaults().parameters.return_count = 45;
        {
            MessageBoxAnswerer no(QMessageBox::No);
            QVERIFY(desk.Close());
        }
        // The defaults in memory outlive the close within this process. Without this reset the 45
        // could come from there rather than from the store.
        defaults() = BuiltInDefaults();
        MainWindow* m = desk.Start();
        QCOMPARE(m->Documents().first()->CurrData().parameters.return_count, int16_t(45));
    }

    void windowMenuListsTheDocuments() {
        Desktop desk;
        MainWindow* m = desk.Start();
        m->NewDocument();
        auto* menu = m->findChild<QMenu*>("mnuWindow");
        // Emits the signal directly, which fills the window list without opening the menu.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QStringList items;
        for (QAction* a : menu->actions())
            if (a->objectName().startsWith(QLatin1String("mnuWindowList")))
                items << a->text() + (a->isChecked() ? "*" : "");
        // The star marks the checked entry: the newest document is the active one until the first
        // is triggered below.
        QCOMPARE(items, (QStringList{"&1 Document1", "&2 Document2*"}));
        menu->findChild<QAction*>("mnuWindowList1")->trigger();
        QCOMPARE(m->ActiveDocument()->Title(), QStringLiteral("Document1"));
        // Minimized windows line up along the bottom.
        for (DocumentWindow* d : m->Documents()) m->SubWindowOf(d)->showMinimized();
        m->Action("mnuWindowArrangeIcons")->trigger();
        const int bottom = m->MdiArea()->viewport()->height();
        // QRect::bottom() is the last row inside the rectangle, top + height - 1. In a viewport
        // 400 high, an icon touching the edge has bottom 399, hence the + 1.
        for (DocumentWindow* d : m->Documents()) QCOMPARE(m->SubWindowOf(d)->geometry().bottom() + 1, bottom);
    }

    // Every control a user can reach has a name that a screen reader reads.
    void everyControlHasAnAccessibleName() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->OpenDocument(desk.SampleDocument());
        QVERIFY(d);
        QStringList nameless;
        // Controls of a page that is not shown are invisible and would be skipped, so each page is
        // brought up in turn.
        for (int page = 1; page <= 5; ++page) {
            d->ShowPage(page);
            for (QWidget* w : m->findChildren<QWidget*>()) {
                // Only widgets that can take the focus count. Names starting with "qt_" are the
                // ones Qt gives its internal helper widgets.
                if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || w->objectName().startsWith("qt_")) continue;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
                    nameless << QStringLiteral("%1 (%2)").arg(w->objectName(), w->metaObject()->className());
            }
        }
        // The window's own controls are visited once per page, so one without a name would be
        // listed up to five times.
        nameless.removeDuplicates();
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(", ")));
    }
};

MERIVO_QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
