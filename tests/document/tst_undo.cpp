// Undo and redo of a document's edits through the real windows: every kind of
// edit the pages (and the smoothing window's "Aplicar") make, undone with
// Ctrl+Z and redone with Ctrl+Shift+Z, gives back the saved file byte for
// byte; the modified mark follows the undo stack and the saves.
#include <functional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>
#include <QtTest>

#include "analysis/analysis.h"
#include "document/document_window.h"
#include "model/definition.h"
#include "model/pim_file.h"
#include "lists/smoothing_window.h"
#include "shell/main_window.h"
#include "support_qt/desktop.h"
#include "support_qt/document_window.h"
#include "support_qt/modal.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/user_input.h"

using namespace merivo;
using namespace merivo::qtest;

namespace {

// The keys go to whatever has the focus, as a user's do, once it is known.
void Keys(MainWindow* m, Qt::KeyboardModifiers mods) {
    QWidget* w = FocusIn(m);
    QVERIFY(w);
    QTest::keyClick(w, Qt::Key_Z, mods);
}
void UndoKey(MainWindow* m) { Keys(m, Qt::ControlModifier); }
void RedoKey(MainWindow* m) { Keys(m, Qt::ControlModifier | Qt::ShiftModifier); }

std::string Saved(const Definition& d) { return FormatPIM(d); }

void LeaveByTab(QLineEdit* field) { QTest::keyClick(field, Qt::Key_Tab); }

struct Edit {
    const char* what;
    std::function<void(MainWindow*, DocumentWindow*)> make;
};

}  // namespace

class Undo : public QObject {
    Q_OBJECT
private slots:
    // Each edit, undone, gives back the file as it was, and the document is
    // no longer modified; redone, the file as the edit left it.
    void eachEditUndoneAndRedone() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->OpenDocument(desk.SampleDocument());
        QVERIFY(d);
        const Edit edits[] = {
            {"manager",
             [](MainWindow*, DocumentWindow* doc) {
                 auto* combo = Child<QComboBox>(doc, "Combo1");
                 combo->setFocus();
                 QTest::keyClick(combo, Qt::Key_Up);  // "Gestió Tecnològica"
             }},
            {"tick", [](MainWindow*, DocumentWindow* doc) { ClickTick(Child<QTreeView>(doc, "ListView1"), 1); }},
            {"untick", [](MainWindow*, DocumentWindow* doc) { SpaceTick(Child<QTreeView>(doc, "ListView1"), 0); }},
            {"bound",
             [](MainWindow*, DocumentWindow* doc) {
                 QVERIFY(ShowTab(doc, 3));
                 TypeInCell(Child<QTableView>(doc, "DataGrid1"), 1, 2, "42.5");
             }},
            {"restriction name",
             [](MainWindow*, DocumentWindow* doc) {
                 QVERIFY(ShowTab(doc, 4));
                 auto* name = Child<QLineEdit>(doc, "nomR2");
                 TypeInField(name, "Tecnologia");
                 LeaveByTab(name);
             }},
            {"restriction minimum",
             [](MainWindow*, DocumentWindow* doc) {
                 QVERIFY(ShowTab(doc, 4));
                 auto* min = Child<QLineEdit>(doc, "min2");
                 TypeInField(min, "7.5");
                 LeaveByTab(min);
             }},
            {"coefficient",
             [](MainWindow*, DocumentWindow* doc) {
                 QVERIFY(ShowTab(doc, 4));
                 TypeInCell(Child<QTableView>(doc, "DataGrid2"), 2, 0, "1.5");
             }},
            {"insert restriction",
             [](MainWindow*, DocumentWindow* doc) {
                 QVERIFY(ShowTab(doc, 4));
                 QTest::mouseClick(Child<QPushButton>(doc, "insertarR2"), Qt::LeftButton);
             }},
            {"delete restriction",
             [](MainWindow*, DocumentWindow* doc) {
                 QVERIFY(ShowTab(doc, 4));
                 QTest::mouseClick(Child<QPushButton>(doc, "eliminarR2"), Qt::LeftButton);
             }},
            {"number of returns",
             [](MainWindow*, DocumentWindow* doc) {
                 QVERIFY(ShowTab(doc, 2));
                 auto* f = Child<QLineEdit>(doc, "nreturns");
                 TypeInField(f, "250");
                 LeaveByTab(f);
             }},
            {"last date",
             [](MainWindow*, DocumentWindow* doc) {
                 QVERIFY(ShowTab(doc, 2));
                 auto* f = Child<QLineEdit>(doc, "ldata");
                 TypeInField(f, "29/12/2017");
                 LeaveByTab(f);
             }},
            {"problem type",
             [](MainWindow*, DocumentWindow* doc) {
                 QVERIFY(ShowTab(doc, 2));
                 auto* b = Child<QRadioButton>(doc, "Tp4");
                 QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->height() / 2, b->height() / 2));
             }},
            {"smoothing type",
             [](MainWindow*, DocumentWindow* doc) {
                 QVERIFY(ShowTab(doc, 2));
                 auto* list = Child<QComboBox>(doc, "suavitzat");
                 list->setFocus();
                 QTest::keyClick(list, Qt::Key_Down);
             }},
            {"smoothing window's Aplicar",
             [](MainWindow* main, DocumentWindow*) {
                 SmoothingWindow w(main);
                 w.show();
                 w.returnCountEdit->setText(QStringLiteral("90"));
                 w.lambdaEdit->setText(QStringLiteral("-0.5"));
                 w.smoothingCombo->setCurrentIndex(1);
                 QTest::mouseClick(w.applyButton, Qt::LeftButton);
             }},
        };
        for (const Edit& e : edits) {
            QVERIFY2(!d->IsModified(), e.what);
            const std::string before = Saved(d->CurrData());
            e.make(m, d);
            const std::string after = Saved(d->CurrData());
            QVERIFY2(after != before, e.what);
            QVERIFY2(d->IsModified() && d->isWindowModified(), e.what);
            QCOMPARE(d->UndoStack()->count(), 1);  // one edit, one step
            UndoKey(m);
            QVERIFY2(Saved(d->CurrData()) == before, e.what);
            QVERIFY2(!d->IsModified() && !d->isWindowModified(), e.what);
            RedoKey(m);
            QVERIFY2(Saved(d->CurrData()) == after, e.what);
            QVERIFY2(d->IsModified(), e.what);
            // What the pages show is the definition: gathering them changes nothing.
            d->get_data();
            QVERIFY2(Saved(d->CurrData()) == after, e.what);
            m->Action("mnuEditUndo")->trigger();
            QVERIFY2(Saved(d->CurrData()) == before, e.what);
            d->get_data();
            QVERIFY2(Saved(d->CurrData()) == before, e.what);
            d->UndoStack()->clear();
        }
    }

    // The mark in the title and the Edit menu follow the stack; a save is
    // the new unmodified state, and undoing past it modifies the document.
    void modifiedMarkFollowsTheStackAndTheSaves() {
        Desktop desk;
        MainWindow* m = desk.Start();
        const QString path = desk.SampleDocument();
        DocumentWindow* d = m->OpenDocument(path);
        QCOMPARE(d->windowTitle(), QStringLiteral("exemple[*]"));
        QCOMPARE(d->ShownTitle(), QStringLiteral("exemple"));
        QVERIFY(!m->Action("mnuEditUndo")->isEnabled());
        QVERIFY(!m->Action("mnuEditRedo")->isEnabled());
        ClickTick(Child<QTreeView>(d, "ListView1"), 1);
        QCOMPARE(d->ShownTitle(), QStringLiteral("exemple*"));
        QVERIFY(m->Action("mnuEditUndo")->isEnabled());
        m->Action("mnuFileSave")->trigger();
        QVERIFY(!d->IsModified());
        QCOMPARE(d->ShownTitle(), QStringLiteral("exemple"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().toStdString(), Saved(d->CurrData()));
        UndoKey(m);
        QVERIFY(d->IsModified());
        QVERIFY(m->Action("mnuEditRedo")->isEnabled());
        RedoKey(m);
        QVERIFY(!d->IsModified());
        // Saved and unchanged: closed without a question.
        QPointer<QMdiSubWindow> sub = m->SubWindowOf(d);
        auto none = AnswerMessageBox(QMessageBox::Cancel, 300);
        sub->close();
        QVERIFY(WaitFor([&] { return sub.isNull() && none->timedOut; }, 2000));
        QVERIFY(!none->seen);
    }

    // An undo that reaches the document while it solves (window events run
    // meanwhile) is refused: the definition the solve reads stays as it is.
    void noUndoWhileSolving() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->OpenDocument(desk.SampleDocument());
        ClickTick(Child<QTreeView>(d, "ListView1"), 4);
        const std::string edited = Saved(d->CurrData());
        bool duringSolve = false;
        QTimer::singleShot(0, m, [&] {
            duringSolve = d->Solving();
            m->Action("mnuEditUndo")->trigger();
        });
        MessageBoxAnswerer ok(QMessageBox::Ok);  // the daily-variation warning, if any
        d->SolveProblem();
        d->WaitForSolve();
        QVERIFY(duringSolve);
        QCOMPARE(Saved(d->CurrData()), edited);
        QCOMPARE(d->UndoStack()->index(), 1);
        m->Action("mnuEditUndo")->trigger();  // afterwards it is done
        QCOMPARE(d->UndoStack()->index(), 0);
    }

    // Ctrl+Z in a field being typed undoes the typing; in a field with
    // nothing of its own to undo, the document's last edit.
    void fieldsKeepTheirOwnUndo() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->OpenDocument(desk.SampleDocument());
        QVERIFY(ShowTab(d, 2));
        auto* return_count = Child<QLineEdit>(d, "nreturns");
        TypeInField(return_count, "250");
        LeaveByTab(return_count);
        QCOMPARE(d->CurrData().parameters.return_count, int16_t(250));
        auto* lag = Child<QLineEdit>(d, "lag");
        QCOMPARE(QApplication::focusWidget(), lag);
        QTest::keyClicks(lag, "0");
        UndoKey(m);  // the typed "0"
        QCOMPARE(lag->text(), QStringLiteral("5"));
        QCOMPARE(d->CurrData().parameters.return_count, int16_t(250));
        UndoKey(m);  // nothing typed left: the number of returns
        QCOMPARE(d->CurrData().parameters.return_count, int16_t(500));
        QCOMPARE(return_count->text(), QStringLiteral("500"));
        RedoKey(m);
        QCOMPARE(d->CurrData().parameters.return_count, int16_t(250));
    }
};

MERIVO_QTEST_MAIN(Undo)
#include "tst_undo.moc"
