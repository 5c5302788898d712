// The result list window over real solves of the sample document: its tables,
// selection and Copy, Esc, the window's life with its analysis object, and the
// main window's Tools items following the analysis object they were set for.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include "analysis/classMyData2.h"
#include "core/regional.h"
#include "reporting/ui/result_lists.h"
#include "shell/frmMain.h"
#include "support_qt/desktop.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/sample_document.h"

using namespace merivo;

namespace {

// Three funds A, B and C and one frontier point, set by hand.
void FillFrontier(classMyData2& s) {
    // With nerrors at 0 and problem type 4 set by hand, a test can show the frontier table without
    // running the solver.
    s.nfons = 3;
    s.series.assign(3, Serie{});
    s.series[0].nom = "A";
    s.series[1].nom = "B";
    s.series[2].nom = "C";
    s.tproblem = 4;
    s.nerrors = 0;
    // Each Cartera gives return, then risk, then one weight per fund as a fraction. The table
    // swaps the first two and shows weights as percentages, so the first point reads 1.2346, 4.5,
    // 20.0, 30.0, 50.0.
    s.punts = {Cartera{4.5, 1.23456, {0.2, 0.3, 0.5}}, Cartera{6, 2, {0, 0.5, 0.5}},
               Cartera{7, 3, {0, 0, 1}}, Cartera{8, 4, {0, 0, 1}}};
}

// Solves the sample definition as the given problem type into s. It is false when no definition
// was obtained or GlobalSolver fails. Tests call it twice on one object to see what a second solve
// does to a window that already exists.
bool Solve(classMyData2& s, int tproblem) {
    auto d = qtest::SampleDefinition(tproblem);
    return d && s.GlobalSolver(*d);
}

QString Clip() { return QApplication::clipboard()->text(); }

// visualRect answers in viewport coordinates, so the click has to go to the viewport and not to
// the view itself. The row must be scrolled into sight, or its centre lies outside the viewport.
void ClickRow(QTableView* view, int row, Qt::KeyboardModifiers mods = {}) {
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, r.center());
}

// Finds the button by its action's object name, not its caption. It returns void because QVERIFY
// leaves with a bare return, which ends only this helper: the test is marked failed, but its next
// line still runs.
void ClickButton(frmListSeries* w, const char* key) {
    QAction* a = w->toolbar()->findChild<QAction*>(QString::fromLatin1(key));
    QVERIFY(a);
    QTest::mouseClick(w->toolbar()->widgetForAction(a), Qt::LeftButton);
}

}  // namespace

// Each test makes its own analysis object and reaches that object's window through
// ResultLists::Of, while one main window serves them all. The Tools items therefore carry over
// from test to test, and a test must call UpdateMenu or ShowTable before it reads MenuState.
class ResultListsTest : public QObject {
    Q_OBJECT

    // The real main window, whose Tools items UpdateMenu sets.
    std::unique_ptr<qtest::Desktop> desk_;
    frmMain* main_ = nullptr;

    QAction* Item(const char* name) { return main_->Action(name); }
    // The check marks and enabled items, as "C+e": C checked, e enabled.
    QString MenuState() {
        QString out;
        // The pairs follow the order of kListItems, and the expected strings depend on it: the
        // first is the frontier's, the second the weights', the third the returns' and the sixth
        // the prices'. For example "Ce -d" is a checked, enabled item followed by an unchecked,
        // disabled one.
        for (const ListItem& item : kListItems) {
            QAction* a = Item(item.menu);
            out += a->isChecked() ? u'C' : u'-';
            out += a->isEnabled() ? u'e' : u'd';
            out += u' ';
        }
        return out.trimmed();
    }

private slots:
    void initTestCase() {
        desk_ = std::make_unique<qtest::Desktop>();
        main_ = desk_->Start();
    }
    // Releases the desktop while the test run is still going, rather than leaving it to the test
    // object's destructor.
    void cleanupTestCase() { desk_.reset(); }

    void frontierRowAndItsCopiedLine() {
        classMyData2 s;
        FillFrontier(s);
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kFrontier);
        frmListSeries* w = lists.window();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Void - Frontera eficient"));
        // Index, risk and return, then one column for each of the three funds.
        QCOMPARE(w->nc, 6);
        QAbstractItemModel* m = w->list()->model();
        QStringList row0;
        for (int c = 0; c < m->columnCount(); ++c) row0 << m->index(0, c).data().toString();
        QCOMPARE(row0, QStringList({"0", "1.2346", "4.5", "20.0", "30.0", "50.0"}));

        ClickRow(w->list(), 0);
        QTest::keyClick(w->list(), Qt::Key_C, Qt::ControlModifier);
        // The heading line comes before the selected row, and the last line ends in CR LF too.
        QCOMPARE(Clip(), QStringLiteral("index\trisc\trend\tA\tB\tC\r\n0\t1.2346\t4.5\t20.0\t30.0\t50.0\r\n"));
        // Alt+C copies too; Shift+C alone does not.
        QApplication::clipboard()->clear();
        // The clipboard was emptied just before, so an empty text proves that Shift+C wrote
        // nothing; otherwise the row from Ctrl+C would still be there.
        QTest::keyClick(w->list(), Qt::Key_C, Qt::ShiftModifier);
        QCOMPARE(Clip(), QString());
        QTest::keyClick(w->list(), Qt::Key_C, Qt::AltModifier);
        QVERIFY(Clip().startsWith(QStringLiteral("index\t")));
    }

    void copyKeepsListOrderAndSelectAll() {
        classMyData2 s;
        FillFrontier(s);
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kFrontier);
        frmListSeries* w = lists.window();
        const QString header = QStringLiteral("index\trisc\trend\tA\tB\tC\r\n");

        ClickButton(w, "Copy");  // nothing selected: the header line alone
        QCOMPARE(Clip(), header);

        ClickRow(w->list(), 3);
        // Row 3 is clicked first and row 1 added with Ctrl, so a copy in click order would put
        // them the wrong way round. The text expected below has row 1 first.
        ClickRow(w->list(), 1, Qt::ControlModifier);
        ClickButton(w, "Copy");
        QCOMPARE(Clip(), header + "1\t2.0\t6.0\t0.0\t50.0\t50.0\r\n3\t4.0\t8.0\t0.0\t0.0\t100.0\r\n");

        ClickButton(w, "SelectAll");
        ClickButton(w, "Copy");
        // Five line ends: the heading and the four frontier points.
        QCOMPARE(Clip().count(QStringLiteral("\r\n")), 5);
    }

    void escHidesAndASolveLeavesItClosed() {
        classMyData2 s;
        QVERIFY(Solve(s, 3));
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kSolution);
        frmListSeries* w = lists.window();
        QVERIFY(w->isVisible());
        QCOMPARE(lists.listKind(), kSolution);
        QTest::keyClick(w->list(), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        // The window is hidden but still exists here, so this solve must neither bring it back nor
        // leave the old list kind set; 0 means no list is shown.
        QVERIFY(Solve(s, 2));
        QVERIFY(!w->isVisible());
        QCOMPARE(lists.listKind(), 0);
        QCOMPARE(lists.window(), w);  // kept, and shown again by the next table
        lists.ShowTable(kReturns);
        QVERIFY(w->isVisible());
        // The returns list has one row per fund, unlike the weights list, which has one per
        // return.
        QCOMPARE(w->table().rows.size(), size_t(s.nfons));
    }

    void aSolveRefillsTheTableShown() {
        classMyData2 s;
        QVERIFY(Solve(s, 3));
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kSolution);
        // Taken as a copy, because the next solve refills the table; a reference into it could not
        // be compared with the new text.
        const std::string minRisk = lists.window()->table().rows[0].cells[0];
        QVERIFY(Solve(s, 2));
        QVERIFY(lists.window()->isVisible());
        // Problem types 3 and 2 give different first figures, so a changed cell shows that the
        // open window was refilled without another ShowTable.
        QVERIFY(lists.window()->table().rows[0].cells[0] != minRisk);
        QCOMPARE(lists.listKind(), kSolution);
    }

    void pricesAfterASolveStoppedAtTheChecks() {
        auto d = qtest::SampleDefinition(3);
        QVERIFY(d);
        d->nreturns = 2;  // refused by the input checks
        classMyData2 s;
        QVERIFY(!s.GlobalSolver(*d));
        QVERIFY(s.nerrors > 0);
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kPrices);
        frmListSeries* w = lists.window();
        QVERIFY(!w->isVisible());  // the table ended at its first missing item
        lists.Splash();            // as the Tools menu does next
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Void - Preus"));
        // The table stopped after its date heading, so there are no fund columns and no rows.
        QCOMPARE(w->list()->model()->columnCount(), 1);
        QCOMPARE(w->list()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("data"));
        QCOMPARE(w->list()->model()->rowCount(), 0);
    }

    void releasingTheAnalysisClosesItsWindow() {
        // A QPointer turns null when the window is deleted, so it can be tested after the analysis
        // has gone; a plain pointer would dangle.
        QPointer<frmListSeries> w;
        {
            classMyData2 s;
            FillFrontier(s);
            ResultLists::Of(s).ShowTable(kFrontier);
            w = ResultLists::Of(s).window();
            QVERIFY(w->isVisible());
        }
        // At this point the window may be deleted already or only hidden. QTRY_VERIFY then runs
        // the event loop, which lets a deferred deletion happen.
        QVERIFY(!w || !w->isVisible());
        QTRY_VERIFY(!w);
    }

    void menuFollowsTheProblemTypeAndTheListShown() {
        classMyData2 s;
        ResultLists::UpdateMenu(s);  // a new document: nothing has run
        QCOMPARE(MenuState(), QStringLiteral("-d -d -d -d -d -d -d -d"));

        QVERIFY(Solve(s, 0));
        ResultLists::UpdateMenu(s);
        // Type 0 has no frontier, so only the first item stays disabled.
        QCOMPARE(MenuState(), QStringLiteral("-d -e -e -e -e -e -e -e"));

        QVERIFY(Solve(s, 4));
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kFrontier);
        // ShowTable has moved the check mark by itself; UpdateMenu is not called in between.
        QCOMPARE(MenuState(), QStringLiteral("Ce -e -e -e -e -e -e -e"));
        frmListSeries* w = lists.window();
        QVERIFY(w->IsMixed(kFrontier));
        QVERIFY(w->TableButton(kFrontier)->isChecked());

        lists.ShowTable(kWeights);
        QCOMPARE(MenuState(), QStringLiteral("-e Ce -e -e -e -e -e -e"));
        QVERIFY(!w->IsMixed(kFrontier));
        QVERIFY(w->IsMixed(kWeights));
        QCOMPARE(w->table().rows.size(), size_t(s.nreturns));

        // A table button of the window moves the marks as well.
        ClickButton(w, "Preus");
        // The button has to change the list kind, the menu marks and the window's own buttons
        // together, just as ShowTable does.
        QCOMPARE(lists.listKind(), kPrices);
        QCOMPARE(MenuState(), QStringLiteral("-e -e -e -e -e Ce -e -e"));
        QVERIFY(w->IsMixed(kPrices) && !w->IsMixed(kWeights));

        w->close();
        ResultLists::UpdateMenu(s);
        QCOMPARE(MenuState(), QStringLiteral("-e -e -e -e -e -e -e -e"));
        QCOMPARE(lists.listKind(), 0);
    }

    void menuAfterEachProblemType_data() {
        QTest::addColumn<int>("tproblem");
        QTest::addColumn<QString>("state");
        const QString others = QStringLiteral(" -e -e -e -e -e -e -e");
        // Only type 4 enables the first item; the other seven are enabled after a solve of any
        // type from 0 to 5.
        for (int t = 0; t <= 5; ++t)
            QTest::addRow("type %d", t) << t << (t == 4 ? QStringLiteral("-e") : QStringLiteral("-d")) + others;
    }
    void menuAfterEachProblemType() {
        QFETCH(int, tproblem);
        QFETCH(QString, state);
        classMyData2 s;
        QVERIFY(Solve(s, tproblem));
        ResultLists::UpdateMenu(s);
        QCOMPARE(MenuState(), state);
    }

    void eachAnalysisHasItsOwnWindow() {
        classMyData2 a, b;
        QVERIFY(Solve(a, 4));
        QVERIFY(Solve(b, 3));
        ResultLists::Of(a).ShowTable(kFrontier);
        ResultLists::Of(b).ShowTable(kReturns);
        QVERIFY(ResultLists::Of(a).window() != ResultLists::Of(b).window());
        QVERIFY(ResultLists::Of(a).window()->isVisible() && ResultLists::Of(b).window()->isVisible());
        // The window points at the caller's own analysis object, not at a copy of it.
        QCOMPARE(ResultLists::Of(a).window()->Orig, &a);
        // The returns list of b was shown last, yet the marks must follow the object passed in: a
        // has its frontier checked, while b, of type 3, has the frontier disabled and its returns
        // checked.
        ResultLists::UpdateMenu(a);
        QCOMPARE(MenuState(), QStringLiteral("Ce -e -e -e -e -e -e -e"));
        ResultLists::UpdateMenu(b);
        QCOMPARE(MenuState(), QStringLiteral("-d -e Ce -e -e -e -e -e"));
    }

    // The copied prices, pasted into a real spreadsheet: LibreOffice Calc
    // reads the text as cells (tab between cells, CR LF between rows) and
    // writes them back as CSV.
    void aSpreadsheetTakesTheCopiedCells() {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty()) QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed");
        classMyData2 s;
        QVERIFY(Solve(s, 3));
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kPrices);
        frmListSeries* w = lists.window();
        w->SelectAll();
        w->Copy();
        // A reference to the window's own table, so nothing below may solve or show another list
        // before the comparison ends.
        const ResultTable& t = w->table();
        QVERIFY(t.rows.size() > 100);

        QTemporaryDir dir;
        QFile in(dir.filePath(QStringLiteral("copia.txt")));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(Clip().toUtf8());
        // Closing writes out the buffered text before the other process opens the file.
        in.close();
        QProcess lo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME and the profile both lie in the temporary folder, so the run neither depends on the
        // user's settings nor shares a profile with another LibreOffice.
        env.insert(QStringLiteral("HOME"), dir.path());
        lo.setProcessEnvironment(env);
        // Tab-separated UTF-8 in, the first column (dates) as text; CSV out
        // with full precision rather than as shown.
        lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                           QStringLiteral("--headless"),
                           QStringLiteral("--infilter=Text - txt - csv (StarCalc):9,34,76,1,1/2"),
                           QStringLiteral("--convert-to"),
                           QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false"),
                           QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out")), in.fileName()});
        QVERIFY2(lo.waitForFinished(180000), "LibreOffice did not finish");
        QFile out(dir.filePath(QStringLiteral("out/copia.csv")));
        // waitForFinished only tells that the process ended; it is the output file that shows the
        // conversion worked.
        QVERIFY2(out.open(QIODevice::ReadOnly), qPrintable(QString::fromLocal8Bit(lo.readAllStandardError())));
        const QStringList lines = QString::fromUtf8(out.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), int(t.rows.size()) + 1);
        // Splits at every comma and strips the outer quotes, so "A" in quotes becomes A. This
        // holds only while no heading, date or number contains a comma.
        auto cells = [](QString line) {
            line.remove(u'\r');
            QStringList c = line.split(u',');
            for (QString& x : c)
                if (x.startsWith(u'"')) x = x.mid(1, x.size() - 2);
            return c;
        };
        QStringList headings;
        for (const std::string& h : t.headings) headings << QString::fromStdString(h);
        QCOMPARE(cells(lines[0]), headings);
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const QStringList c = cells(lines[int(r) + 1]);
            // nc counts the label column, so column k of the CSV is matched with cells[k - 1] of
            // the row.
            QCOMPARE(c.size(), t.nc);
            QCOMPARE(c[0], QString::fromStdString(t.rows[r].label));
            for (int k = 1; k < t.nc; ++k) {
                const double want = std::stod(t.rows[r].cells[size_t(k - 1)]);
                bool ok = false;
                const double got = c[k].toDouble(&ok);
                // The tolerance is relative: a price of 100 may differ by 1e-10, and a zero must
                // come back as exactly zero.
                QVERIFY2(ok && std::abs(got - want) <= 1e-12 * std::abs(want),
                         qPrintable(QStringLiteral("row %1 column %2: %3").arg(r).arg(k).arg(c[k])));
            }
        }
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc file has to be included here, after the
// class.
MERIVO_QTEST_MAIN(ResultListsTest)
#include "tst_result_lists.moc"
