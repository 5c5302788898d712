// Pages 1, 3 and 4 inside the real document window of the desktop: the tab
// strip stores the page left, deactivation and a save gather the pages, and a
// document edited on every page solves as merivo-solve solves it saved.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

#include <cmath>

#include "analysis/analysis.h"
#include "core/host.h"
#include "document/document_window.h"
#include "model/definition.h"
#include "shell/main_window.h"
#include "support/funddb_fixture.h"
#include "support/json_lite.h"
#include "support_qt/desktop.h"
#include "support_qt/document_window.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/user_input.h"

using namespace merivo;
using namespace merivo::qtest;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// A field typed and left with Tab, as the user does.
void Enter(QWidget* doc, const char* field, const QString& text) {
    auto* f = Child<QLineEdit>(doc, field);
    TypeInField(f, text);
    QTest::keyClick(f, Qt::Key_Tab);
}

// The cell's text is drawn whole, not cut to "1.…": the text and the item
// view's text margins fit the column.
bool ShownWhole(QTableView* g, int row, int column) {
    const QString t = Text(g, row, column);
    const int margin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
    return g->fontMetrics().horizontalAdvance(t) + 2 * margin <= g->columnWidth(column);
}

}  // namespace

class DocumentPages : public QObject {
    Q_OBJECT
private slots:
    void pagesReachTheDefinitionWhenTheWindowGathersThem() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* doc = m->ActiveDocument();
        QVERIFY(doc);
        Definition& d = doc->CurrData();
        auto* grid1 = Child<QTableView>(doc, "DataGrid1");
        // A bound reaches the definition as its cell is committed; one
        // still being typed when page 3 is left, with the page.
        QVERIFY(ShowTab(doc, 3));
        QCOMPARE(grid1->currentIndex(), At(grid1, 0, 0));
        TypeInCell(grid1, 0, 2, "40");
        QCOMPARE(d.fund_bounds(1).max, 0.4);
        grid1->setCurrentIndex(At(grid1, 1, 2));
        QTest::keyClicks(grid1, "4");
        QWidget* editor = grid1->indexWidget(At(grid1, 1, 2));
        QVERIFY(editor);
        QTest::keyClicks(editor, "5");
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(d.fund_bounds(2).max, 1.0);
        QVERIFY(ShowTab(doc, 1));
        QCOMPARE(d.fund_bounds(2).max, 0.45);

        // A tick on page 1 refills pages 3 and 4.
        ClickTick(Child<QTreeView>(doc, "ListView1"), 0);
        QVERIFY(ShowTab(doc, 3));
        QCOMPARE(Text(grid1, 0, 1), Text(Child<QTreeView>(doc, "ListView1"), 1));

        // Page 4: restriction 2 inserted and a name typed but not left; another
        // document activated gathers it.
        QVERIFY(ShowTab(doc, 4));
        QTest::mouseClick(Child<QPushButton>(doc, "insertarR2"), Qt::LeftButton);
        QCOMPARE(doc->CurrR2(), 2);
        TypeInField(Child<QLineEdit>(doc, "nomR2"), "Segona");
        DocumentWindow* other = m->NewDocument();
        QTRY_COMPARE(m->ActiveDocument(), other);
        QCOMPARE(d.restriction(2).name, std::string("Segona"));

        // Reload shows restriction 1 again.
        doc->Reload();
        QCOMPARE(doc->CurrR2(), 1);
        QCOMPARE(Child<QLabel>(doc, "indexR2")->text(), QString("1"));
        QCOMPARE(Child<QLineEdit>(doc, "nomR2")->text(), QString("Dummy restriction"));
    }

    // Numbers of the form "##0.0##" are readable in the fixed-size window's
    // grids: a coefficient 1.23456789 shows 1.235, not "1.…".
    void gridNumbersAreShownWhole() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* doc = m->ActiveDocument();
        QVERIFY(doc);
        QVERIFY(ShowTab(doc, 3));
        auto* grid1 = Child<QTableView>(doc, "DataGrid1");
        TypeInCell(grid1, 0, 0, "12.3456");
        TypeInCell(grid1, 0, 2, "100");
        TypeInCell(grid1, 1, 0, "-12.3456");
        QVERIFY(ShowTab(doc, 4));
        auto* grid2 = Child<QTableView>(doc, "DataGrid2");
        const QStringList typed = {"1.23456789", "-1.5", "12.3456", "-12.3456", "100"};
        for (int r = 0; r < typed.size(); ++r) TypeInCell(grid2, r, 0, typed[r]);
        QCOMPARE(Text(grid2, 0, 0), QString("1.235"));
        for (int r = 0; r < typed.size(); ++r) QVERIFY2(ShownWhole(grid2, r, 0), qPrintable(Text(grid2, r, 0)));
        QVERIFY(ShowTab(doc, 3));
        QCOMPARE(Text(grid1, 1, 0), QString("-12.346"));
        for (int r = 0; r < 2; ++r)
            for (int c : {0, 2}) QVERIFY2(ShownWhole(grid1, r, c), qPrintable(Text(grid1, r, c)));
        // The names keep the rest of the width.
        QVERIFY(grid2->columnWidth(0) + grid2->columnWidth(1) <= grid2->viewport()->width());
        QVERIFY(grid1->columnWidth(0) + grid1->columnWidth(1) + grid1->columnWidth(2) <= grid1->viewport()->width());
    }

    // A new document on the sample database edited on pages 1 to 4, solved
    // with "Executar", and the same definition saved and solved by merivo-solve.
    void newDocumentSolvesAsTheBatchSolver() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* doc = m->ActiveDocument();
        QVERIFY(doc);
        auto* combo = Child<QComboBox>(doc, "Combo1");
        auto* list = Child<QTreeView>(doc, "ListView1");
        QCOMPARE(combo->currentText(), QString("Fons Europa"));
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->currentText(), U("Gestió Tecnològica"));
        QCOMPARE(Text(list, 3), QString("BABA"));
        ClickTick(list, 3);
        ClickTick(list, 4);  // FB

        QVERIFY(ShowTab(doc, 3));
        auto* grid1 = Child<QTableView>(doc, "DataGrid1");
        QCOMPARE(Text(grid1, 0, 1), QString("AAPL"));
        QCOMPARE(Text(grid1, 2, 1), QString("AMZN"));
        TypeInCell(grid1, 0, 0, "15");
        TypeInCell(grid1, 2, 2, "25");

        QVERIFY(ShowTab(doc, 4));
        auto* grid2 = Child<QTableView>(doc, "DataGrid2");
        QCOMPARE(Text(grid2, 1, 1), QString("AMD"));
        QCOMPARE(Text(grid2, 4, 1), QString("MA"));
        Enter(doc, "nomR2", "Xips i targetes");
        Enter(doc, "max2", "20");
        TypeInCell(grid2, 1, 0, "1");
        TypeInCell(grid2, 4, 0, "1");

        QVERIFY(ShowTab(doc, 2));
        auto* minimumRisk = Child<QRadioButton>(doc, "Tp3");
        QTest::mouseClick(minimumRisk, Qt::LeftButton, {}, QPoint(8, minimumRisk->height() / 2));  // its circle
        QVERIFY(minimumRisk->isChecked());
        Enter(doc, "ldata", "29/12/2017");
        Enter(doc, "nreturns", "250");
        Enter(doc, "lag", "1");
        QTest::mouseClick(Child<QPushButton>(doc, "Exec"), Qt::LeftButton);
        doc->WaitForSolve();
        QTRY_COMPARE(doc->CurrPage(), 5);

        Definition& d = doc->CurrData();
        Analysis& here = doc->Solution();
        QVERIFY2(here.problem.solution.error_count < 1,
                 here.problem.solution.errors.empty() ? "" : here.problem.solution.errors.front().c_str());
        QCOMPARE(here.problem.fund_count, int16_t(5));
        test::TempDir dir;
        const std::string file = dir.File("tecnologia.PIM");
        QCOMPARE(d.SaveFile(file), Answer::Yes);
        QProcess solve;
        solve.start(MERIVO_BIN_DIR "/merivo-solve", {"--json", QString::fromStdString(file)});
        QVERIFY(solve.waitForFinished(60000));
        QCOMPARE(solve.exitCode(), 0);
        const test::Json j = test::Json::Parse(solve.readAllStandardOutput().toStdString());
        QVERIFY(j["solved"].boolean());
        QCOMPARE(j["tproblem"].num(), 3.0);
        QCOMPARE(j["funds"].size(), size_t(5));
        const double tol = 1e-9;
        QVERIFY(std::fabs(j["rend"].num() - here.problem.solution.annual_return) <
                tol * (1 + std::fabs(here.problem.solution.annual_return)));
        QVERIFY(std::fabs(j["risc"].num() - here.problem.solution.annual_risk) <
                tol * (1 + here.problem.solution.annual_risk));
        for (size_t i = 0; i < 5; ++i) {
            const test::Json& f = j["funds"][i];
            QCOMPARE(f["nom"].str(), here.series[i].name);
            QVERIFY(std::fabs(f["pes"].num() - here.problem.get_weight(i)) < tol);
            QCOMPARE(f["pmin"].num(), here.problem.get_min_weight(i));
            QCOMPARE(f["pmax"].num(), here.problem.get_max_weight(i));
        }
        // What was solved is what the pages were given: AAPL at least 15 %,
        // AMZN at most 25 %, AMD and MA together at most 20 %.
        QCOMPARE(here.problem.get_min_weight(0), 0.15);
        QCOMPARE(here.problem.get_max_weight(2), 0.25);
        QVERIFY(here.problem.get_weight(0) >= 0.15 - tol);
        QVERIFY(here.problem.get_weight(1) + here.problem.get_weight(4) <= 0.2 + tol);
        QCOMPARE(d.restriction(1).name, std::string("Xips i targetes"));
    }
};

MERIVO_QTEST_MAIN(DocumentPages)
#include "tst_document_pages.moc"
