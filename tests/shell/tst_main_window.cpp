// The main window: start-up, the document counter, the menus and the
// toolbar, the window position and the exit.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

#include "document/frmDocument.h"
#include "model/classMyData1.h"
#include "shell/base/qsettings_store.h"
#include "shell/frmMain.h"
#include "support_qt/desktop.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;
using merivo::qtest::Desktop;

namespace {
QStringList Titles(frmMain* m) {
    QStringList t;
    for (frmDocument* d : m->Documents()) t << d->windowTitle();
    return t;
}
}  // namespace

class MainWindow : public QObject {
    Q_OBJECT
private slots:
    void firstRun() {
        Desktop desk;
        frmMain* m = desk.Start();
        QCOMPARE(m->windowTitle(), QStringLiteral("Tarquel"));
        QCOMPARE(Titles(m), QStringList{QStringLiteral("Document1")});
        // 1000, 1000, 6500 x 6500 twips at 96 dots an inch.
        QCOMPARE(m->frameGeometry(), QRect(67, 67, 433, 433));
        QCOMPARE(m->StatusText(), QStringLiteral("Press F1 for help"));
    }

    void menusAndToolbar() {
        Desktop desk;
        frmMain* m = desk.Start();
        const struct {
            const char* name;
            const char* text;
            QKeySequence shortcut;
        } items[] = {{"mnuFileNew", "&Nuevo", QKeySequence(Qt::CTRL | Qt::Key_N)},
                     {"mnuFileOpen", "A&brir...", QKeySequence(Qt::CTRL | Qt::Key_O)},
                     {"mnuFileExit", "&Salir", {}},
                     {"mnuEditCopy", "&Copiar", QKeySequence(Qt::CTRL | Qt::Key_C)},
                     {"mnuToolsDBJet", "Tipus Jet", {}},
                     {"mnuToolsItpl", "Llistat de interpolacions", {}},
                     {"mnuWindowArrangeIcons", "&Organizar iconos", {}},
                     {"mnuHelpAbout", "&Acerca de ", {}}};
        for (const auto& it : items) {
            QAction* a = m->Action(it.name);
            QVERIFY2(a, it.name);
            QCOMPARE(a->text(), QString::fromUtf8(it.text));
            QCOMPARE(a->shortcut(), it.shortcut);
        }
        QCOMPARE(m->findChild<QMenu*>("mnuTools")->title(), QStringLiteral("&Herramientas"));
        QCOMPARE(m->findChild<QMenu*>("mnuToolsDB")->title(), QString::fromUtf8("&Conexió a una nova DB"));
        auto* bar = m->findChild<QToolBar*>("tbToolBar");
        QStringList keys, tips;
        for (QAction* a : bar->actions())
            if (!a->isSeparator()) keys << a->objectName(), tips << a->toolTip();
        QCOMPARE(keys, (QStringList{"Nuevo", "Abrir", "Guardar", "Imprimir", "Cortar", "Copiar", "Pegar", "Run", "DB"}));
        QCOMPARE(tips.first(), QStringLiteral("Nuevo"));
        QCOMPARE(tips.at(7), QStringLiteral("Resoldre el problema"));
        QCOMPARE(tips.last(), QStringLiteral("Conectar-se a una base de dades"));
    }

    void documentCounter() {
        Desktop desk;
        frmMain* m = desk.Start();
        for (int i = 0; i < 3; ++i) m->Action("mnuFileNew")->trigger();
        QVERIFY(m->OpenDocument(desk.SampleDocument()));  // takes no number
        m->Action("mnuWindowNewWindow")->trigger();
        QCOMPARE(Titles(m), (QStringList{"Document1", "Document2", "Document3", "Document4", "exemple", "Document5"}));
        // Closing documents does not lower the counter.
        m->Documents().first()->CurrData();
        delete m->SubWindowOf(m->Documents().first());
        m->findChild<QToolBar*>("tbToolBar")->actions().first()->trigger();
        QCOMPARE(Titles(m).last(), QStringLiteral("Document6"));
    }

    void viewCommands() {
        Desktop desk;
        frmMain* m = desk.Start();
        m->Action("mnuViewToolbar")->trigger();
        m->Action("mnuViewStatusBar")->trigger();
        QVERIFY(!m->findChild<QToolBar*>("tbToolBar")->isVisible());
        QVERIFY(!m->statusBar()->isVisible());
        QVERIFY(!m->Action("mnuViewToolbar")->isChecked());
        m->Action("mnuViewToolbar")->trigger();
        QVERIFY(m->findChild<QToolBar*>("tbToolBar")->isVisible());
    }
};

MERIVO_QTEST_MAIN(MainWindow)
#include "tst_main_window.moc"
