// The result list window over real solves of the sample document: its tables,
// selection and Copy, Esc, the window's life with its analysis object, and the
// main window's Tools items following the analysis object they were set for.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include "analysis/analysis.h"
#include "core/regional.h"
#include "lists/result_lists.h"
#include "widgets/qsettings_store.h"
#include "shell/main_window.h"
#include "support_qt/desktop.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/sample_document.h"
#include "support_qt/spreadsheet.h"

using namespace merivo;
using qtest::CalcToCsv;
using qtest::CsvFields;
using qtest::Lines;

namespace {

// Three funds A, B and C and one frontier point, set by hand.
void FillFrontier(Analysis& s) {
    s.problem.fund_count = 3;
    s.series.assign(3, PriceSeries{});
    s.series[0].name = "A";
    s.series[1].name = "B";
    s.series[2].name = "C";
    s.problem.parameters.problem_type = kProblemFrontier;
    s.problem.solution.error_count = 0;
    s.problem.solution.frontier_points = {Portfolio{4.5, 1.23456, {0.2, 0.3, 0.5}}, Portfolio{6, 2, {0, 0.5, 0.5}},
                                          Portfolio{7, 3, {0, 0, 1}}, Portfolio{8, 4, {0, 0, 1}}};
}

bool Solve(Analysis& s, int problem_type) {
    auto d = qtest::SampleDefinition(problem_type);
    return d && s.GlobalSolver(*d);
}

QString Clip() { return QApplication::clipboard()->text(); }

void ClickRow(QTableView* view, int row, Qt::KeyboardModifiers mods = {}) {
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, r.center());
}

void ClickButton(ResultListWindow* w, const char* key) {
    QAction* a = w->toolbar()->findChild<QAction*>(QString::fromLatin1(key));
    QVERIFY(a);
    QTest::mouseClick(w->toolbar()->widgetForAction(a), Qt::LeftButton);
}

// A toolbar button's action as a screen reader runs it.
void Toggle(ResultListWindow* w, const char* key) {
    QAction* a = w->toolbar()->findChild<QAction*>(QString::fromLatin1(key));
    QVERIFY(a);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w->toolbar()->widgetForAction(a));
    QVERIFY(iface && iface->actionInterface());
    QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

// The folder of path chosen in a file dialog, and the name typed into its
// name field.
void TypeName(QFileDialog* d, const QString& path) {
    d->setDirectory(QFileInfo(path).absolutePath());
    auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QFileInfo(path).fileName());
}

// Every line of a spreadsheet's CSV against the table: headings and labels
// as texts (dates that came out of a date cell in the spreadsheet's own
// month/day/year form), every cell as the number its text says.
void CompareCells(const QStringList& lines, const ResultTable& t, bool datesAsDates = false) {
    QCOMPARE(lines.size(), int(t.rows.size()) + 1);
    QStringList headings;
    for (const std::string& h : t.headings) headings << QString::fromStdString(h);
    QCOMPARE(CsvFields(lines[0]), headings);
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const QStringList c = CsvFields(lines[int(r) + 1]);
        QCOMPARE(c.size(), t.nc);
        if (datesAsDates)
            QCOMPARE(QDate::fromString(c[0], QStringLiteral("MM/dd/yyyy")),
                     QDate::fromString(QString::fromStdString(t.rows[r].label), QStringLiteral("dd/MM/yyyy")));
        else
            QCOMPARE(c[0], QString::fromStdString(t.rows[r].label));
        for (int k = 1; k < t.nc; ++k) {
            const double want = std::stod(t.rows[r].cells[size_t(k - 1)]);
            bool ok = false;
            const double got = c[k].toDouble(&ok);
            QVERIFY2(ok && std::abs(got - want) <= 1e-12 * std::abs(want),
                     qPrintable(QStringLiteral("row %1 column %2: %3").arg(r).arg(k).arg(c[k])));
        }
    }
}

}  // namespace

class ResultListsTest : public QObject {
    Q_OBJECT

    // The real main window, whose Tools items UpdateMenu sets.
    std::unique_ptr<qtest::Desktop> desk_;
    MainWindow* main_ = nullptr;

    QAction* Item(const char* name) { return main_->Action(name); }
    // The check marks and enabled items, as "C+e": C checked, e enabled.
    QString MenuState() {
        QString out;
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
    void cleanupTestCase() { desk_.reset(); }

    void frontierRowAndItsCopiedLine() {
        Analysis s;
        FillFrontier(s);
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kFrontier);
        ResultListWindow* w = lists.window();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Void - Frontera eficient"));
        QCOMPARE(w->nc, 6);
        QAbstractItemModel* m = w->list()->model();
        QStringList row0;
        for (int c = 0; c < m->columnCount(); ++c) row0 << m->index(0, c).data().toString();
        QCOMPARE(row0, QStringList({"0", "1.2346", "4.5", "20.0", "30.0", "50.0"}));

        ClickRow(w->list(), 0);
        QTest::keyClick(w->list(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clip(), QStringLiteral("index\trisc\trend\tA\tB\tC\r\n0\t1.2346\t4.5\t20.0\t30.0\t50.0\r\n"));
        // Alt+C copies too; Shift+C alone does not.
        QApplication::clipboard()->clear();
        QTest::keyClick(w->list(), Qt::Key_C, Qt::ShiftModifier);
        QCOMPARE(Clip(), QString());
        QTest::keyClick(w->list(), Qt::Key_C, Qt::AltModifier);
        QVERIFY(Clip().startsWith(QStringLiteral("index\t")));
    }

    void copyKeepsListOrderAndSelectAll() {
        Analysis s;
        FillFrontier(s);
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kFrontier);
        ResultListWindow* w = lists.window();
        const QString header = QStringLiteral("index\trisc\trend\tA\tB\tC\r\n");

        ClickButton(w, "Copy");  // nothing selected: the header line alone
        QCOMPARE(Clip(), header);

        ClickRow(w->list(), 3);
        ClickRow(w->list(), 1, Qt::ControlModifier);
        ClickButton(w, "Copy");
        QCOMPARE(Clip(), header + "1\t2.0\t6.0\t0.0\t50.0\t50.0\r\n3\t4.0\t8.0\t0.0\t0.0\t100.0\r\n");

        ClickButton(w, "SelectAll");
        ClickButton(w, "Copy");
        QCOMPARE(Clip().count(QStringLiteral("\r\n")), 5);
    }

    void escHidesAndASolveLeavesItClosed() {
        Analysis s;
        QVERIFY(Solve(s, 3));
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kSolution);
        ResultListWindow* w = lists.window();
        QVERIFY(w->isVisible());
        QCOMPARE(lists.listKind(), kSolution);
        QTest::keyClick(w->list(), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QVERIFY(Solve(s, 2));
        QVERIFY(!w->isVisible());
        QCOMPARE(lists.listKind(), 0);
        QCOMPARE(lists.window(), w);  // kept, and shown again by the next table
        lists.ShowTable(kReturns);
        QVERIFY(w->isVisible());
        QCOMPARE(w->table().rows.size(), size_t(s.problem.fund_count));
    }

    void aSolveRefillsTheTableShown() {
        Analysis s;
        QVERIFY(Solve(s, 3));
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kSolution);
        const std::string minRisk = lists.window()->table().rows[0].cells[0];
        QVERIFY(Solve(s, 2));
        QVERIFY(lists.window()->isVisible());
        QVERIFY(lists.window()->table().rows[0].cells[0] != minRisk);
        QCOMPARE(lists.listKind(), kSolution);
    }

    void pricesAfterASolveStoppedAtTheChecks() {
        auto d = qtest::SampleDefinition(3);
        QVERIFY(d);
        d->parameters.return_count = 2;  // refused by the input checks
        Analysis s;
        QVERIFY(!s.GlobalSolver(*d));
        QVERIFY(s.problem.solution.error_count > 0);
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kPrices);
        ResultListWindow* w = lists.window();
        QVERIFY(!w->isVisible());  // the table ended at its first missing item
        lists.Splash();  // as the Tools menu does next
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Void - Preus"));
        QCOMPARE(w->list()->model()->columnCount(), 1);
        QCOMPARE(w->list()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("data"));
        QCOMPARE(w->list()->model()->rowCount(), 0);
    }

    void releasingTheAnalysisClosesItsWindow() {
        QPointer<ResultListWindow> w;
        {
            Analysis s;
            FillFrontier(s);
            ResultLists::Of(s).ShowTable(kFrontier);
            w = ResultLists::Of(s).window();
            QVERIFY(w->isVisible());
        }
        QVERIFY(!w || !w->isVisible());
        QTRY_VERIFY(!w);
    }

    void menuFollowsTheProblemTypeAndTheListShown() {
        Analysis s;
        ResultLists::UpdateMenu(s);  // a new document: nothing has run
        QCOMPARE(MenuState(), QStringLiteral("-d -d -d -d -d -d -d -d"));

        QVERIFY(Solve(s, 0));
        ResultLists::UpdateMenu(s);
        QCOMPARE(MenuState(), QStringLiteral("-d -e -e -e -e -e -e -e"));

        QVERIFY(Solve(s, 4));
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kFrontier);
        QCOMPARE(MenuState(), QStringLiteral("Ce -e -e -e -e -e -e -e"));
        ResultListWindow* w = lists.window();
        QVERIFY(w->IsMixed(kFrontier));
        QVERIFY(w->TableButton(kFrontier)->isChecked());

        lists.ShowTable(kSmoothingWeights);
        QCOMPARE(MenuState(), QStringLiteral("-e Ce -e -e -e -e -e -e"));
        QVERIFY(!w->IsMixed(kFrontier));
        QVERIFY(w->IsMixed(kSmoothingWeights));
        QCOMPARE(w->table().rows.size(), size_t(s.problem.parameters.return_count));

        // A table button of the window moves the marks as well.
        ClickButton(w, "Preus");
        QCOMPARE(lists.listKind(), kPrices);
        QCOMPARE(MenuState(), QStringLiteral("-e -e -e -e -e Ce -e -e"));
        QVERIFY(w->IsMixed(kPrices) && !w->IsMixed(kSmoothingWeights));

        w->close();
        ResultLists::UpdateMenu(s);
        QCOMPARE(MenuState(), QStringLiteral("-e -e -e -e -e -e -e -e"));
        QCOMPARE(lists.listKind(), 0);
    }

    void menuAfterEachProblemType_data() {
        QTest::addColumn<int>("problem_type");
        QTest::addColumn<QString>("state");
        const QString others = QStringLiteral(" -e -e -e -e -e -e -e");
        for (int t = 0; t <= 5; ++t)
            QTest::addRow("type %d", t) << t << (t == 4 ? QStringLiteral("-e") : QStringLiteral("-d")) + others;
    }
    void menuAfterEachProblemType() {
        QFETCH(int, problem_type);
        QFETCH(QString, state);
        Analysis s;
        QVERIFY(Solve(s, problem_type));
        ResultLists::UpdateMenu(s);
        QCOMPARE(MenuState(), state);
    }

    void eachAnalysisHasItsOwnWindow() {
        Analysis a, b;
        QVERIFY(Solve(a, 4));
        QVERIFY(Solve(b, 3));
        ResultLists::Of(a).ShowTable(kFrontier);
        ResultLists::Of(b).ShowTable(kReturns);
        QVERIFY(ResultLists::Of(a).window() != ResultLists::Of(b).window());
        QVERIFY(ResultLists::Of(a).window()->isVisible() && ResultLists::Of(b).window()->isVisible());
        QCOMPARE(ResultLists::Of(a).window()->owner, &a);
        ResultLists::UpdateMenu(a);
        QCOMPARE(MenuState(), QStringLiteral("Ce -e -e -e -e -e -e -e"));
        ResultLists::UpdateMenu(b);
        QCOMPARE(MenuState(), QStringLiteral("-d -e Ce -e -e -e -e -e"));
    }

    // Every table button through its accessible toggle: the table follows
    // the button's state (not only a click), and the mark stays on the
    // table shown.
    void tableButtonsFollowTheirToggledState() {
        Analysis s;
        QVERIFY(Solve(s, 4));
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kSolution);
        ResultListWindow* w = lists.window();
        for (const ListItem& item : kListItems) {
            Toggle(w, item.button);
            QCOMPARE(lists.listKind(), item.code);
            QCOMPARE(w->table().code, item.code);
            for (const ListItem& other : kListItems)
                QCOMPARE(w->TableButton(other.code)->isChecked(), other.code == item.code);
        }
        // Toggling the table shown unchecks nothing: it is filled again.
        Toggle(w, "Interpolacions");
        QCOMPARE(lists.listKind(), kInterpolations);
        QVERIFY(w->TableButton(kInterpolations)->isChecked());
    }

    // The readable view: fixed decimals right-aligned, the full value in the
    // tooltip, percent columns marked, the returns' days; Copy keeps the full
    // texts; the choice is remembered for the next window.
    void readableNumbersAndTheirFullValues() {
        Analysis s;
        FillFrontier(s);
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kFrontier);
        ResultListWindow* w = lists.window();
        QAbstractItemModel* m = w->list()->model();
        QVERIFY(!w->readable());  // the list starts as it always looked
        Toggle(w, "Llegible");
        QVERIFY(w->readable());
        QStringList row0, heads;
        for (int c = 0; c < m->columnCount(); ++c) {
            row0 << m->index(0, c).data().toString();
            heads << m->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(row0, QStringList({"0", "1.2346", "4.5000", "20.00", "30.00", "50.00"}));
        QCOMPARE(heads, QStringList({"index", "risc (%)", "rend (%)", "A (%)", "B (%)", "C (%)"}));
        QCOMPARE(m->index(0, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("4.5"));
        QVERIFY(!m->index(0, 1).data(Qt::ToolTipRole).isValid());  // shown in full already
        QCOMPARE(m->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
        QVERIFY(!m->index(0, 0).data(Qt::TextAlignmentRole).isValid());
        w->SelectAll();
        QVERIFY(QString::fromStdString(w->CopyTextOfSelection()).contains(u"\r\n0\t1.2346\t4.5\t20.0\t30.0\t50.0\r\n"));

        {
            Analysis next;
            QVERIFY(Solve(next, 3));
            ResultLists::Of(next).ShowTable(kLogReturns);
            ResultListWindow* v = ResultLists::Of(next).window();
            QVERIFY(v->readable());
            QCOMPARE(v->list()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("data"));
            const PriceSeries& first = next.series[0];
            const QString day = QString::fromStdString(regional().FormatDate(
                first.dates[size_t(std::nearbyint(1 + double(next.problem.parameters.lag))) - 1]));
            QCOMPARE(v->list()->model()->index(0, 0).data().toString(), day);
        }
        // From the keyboard too: Ctrl+L.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));  // the window's own keys
        QTest::keyClick(w->list(), Qt::Key_L, Qt::ControlModifier);
        QVERIFY(!w->readable());
        QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("4.5"));
        QCOMPARE(desk_->store().Get("Settings", "ReadableLists").value_or(""), std::string("0"));
    }

    // The export button: the name typed without an extension gets the
    // chosen kind's; a file that cannot be replaced is reported and kept.
    void aNameWithQuotesIsExportedAsTyped() {
        Analysis s;
        FillFrontier(s);
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kFrontier);
        QTemporaryDir dir;
        // The toolkit's dialog reads this as a list of names and answers "q".
        const QString odd = QStringLiteral("odd name ; \"q\" é.csv");
        auto seen = qtest::AnswerNext<QFileDialog>([&](QFileDialog* d) {
            d->setDirectory(dir.path());
            auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(field);
            field->setText(odd);  // (key clicks take ASCII only)
            static_cast<QDialog*>(d)->accept();
        });
        ClickButton(lists.window(), "Exportar");
        QVERIFY(seen->seen);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{odd});
    }

    void exportButtonAsksForTheNameAndReportsAFailure() {
        Analysis s;
        FillFrontier(s);
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kFrontier);
        ResultListWindow* w = lists.window();
        QTemporaryDir dir;
        auto answer = [folder = dir.path()](const QString& name, const QString& filter) {
            return qtest::AnswerNext<QFileDialog>([=](QFileDialog* d) {
                d->selectNameFilter(filter);
                emit d->filterSelected(filter);
                TypeName(d, folder + u'/' + name);
                static_cast<QDialog*>(d)->accept();
            });
        };
        auto seen = answer(QStringLiteral("frontera"), QStringLiteral("Text CSV (*.csv)"));
        ClickButton(w, "Exportar");
        QVERIFY(seen->seen);
        QFile csv(dir.filePath(QStringLiteral("frontera.csv")));
        QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(QDir(dir.path()).entryList().join(u',')));
        // The figures in full, not as the list rounds them (1.2346).
        QCOMPARE(csv.readAll(), QByteArray("\xEF\xBB\xBFindex,risc,rend,A,B,C\r\n0,1.23456,4.5,20,30,50\r\n"
                                           "1,2,6,0,50,50\r\n2,3,7,0,0,100\r\n"
                                           "3,4,8,0,0,100\r\n"));
        csv.close();

        const QString kept = dir.filePath(QStringLiteral("kept.xlsx"));
        QFile f(kept);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("previous");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        // The file chosen, then the message (the dialog's own question
        // whether to replace it is not this window's).
        qtest::AnswersInTurn turns({[&](QWidget* w) {
                                        auto* d = qobject_cast<QFileDialog*>(w);
                                        QVERIFY(d);
                                        d->setOption(QFileDialog::DontConfirmOverwrite);
                                        TypeName(d, kept);
                                        static_cast<QDialog*>(d)->accept();
                                    },
                                    [](QWidget* w) {
                                        if (auto* box = qobject_cast<QMessageBox*>(w))
                                            box->button(QMessageBox::Ok)->click();
                                    }});
        ClickButton(w, "Exportar");
        QVERIFY2(qtest::WaitFor([&] { return turns.done(); }),
                 qPrintable(turns.titles().join(u'|') + u'/' + turns.texts().join(u'|')));
        QCOMPARE(turns.titles().last(), QStringLiteral("Tarquel"));
        QVERIFY2(turns.texts().last().contains(kept), qPrintable(turns.texts().last()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("previous"));
    }

    // The prices list exported as CSV and as XLSX and opened in a real
    // spreadsheet: every cell is the table's. In the workbook the days are
    // dates and the prices numbers, not texts.
    void exportedPricesReadBackCellForCell_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("infilter");
        QTest::newRow("csv") << QStringLiteral("preus.csv")
                             << QStringLiteral("Text - txt - csv (StarCalc):44,34,76,1,1/2");
        QTest::newRow("xlsx") << QStringLiteral("preus.xlsx") << QString();
    }
    void exportedPricesReadBackCellForCell() {
        QFETCH(QString, name);
        QFETCH(QString, infilter);
        if (!qtest::HaveCalc()) QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed");
        Analysis s;
        QVERIFY(Solve(s, 3));
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kPrices);
        ResultListWindow* w = lists.window();
        const ResultTable& t = w->table();
        QVERIFY(t.rows.size() > 100);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QCOMPARE(QString::fromStdString(w->ExportTo(path)), QString());
        const bool xlsx = name.endsWith(u"xlsx");
        // Calc quotes the texts of a workbook: the headings are, the days and
        // prices are not.
        const QStringList out = CalcToCsv(dir, path, infilter, 0, xlsx);
        QCOMPARE(out.size(), 1);
        const QStringList lines = Lines(out[0]);
        CompareCells(lines, t, xlsx);
        if (xlsx) {
            QVERIFY(lines[0].startsWith(QStringLiteral("\"data\",\"")));
            for (qsizetype i = 1; i < lines.size(); ++i) QVERIFY2(!lines[i].contains(u'"'), qPrintable(lines[i]));
        }
    }

    // The matrix of a real solve, in each form the window gives it (shown,
    // copied, exported): every correlation stands on both sides of the
    // diagonal, none is a 0 that is not the figure.
    void theMatrixReadsTheSameAboveAndBelowItsDiagonal() {
        Analysis s;
        QVERIFY(Solve(s, 3));
        QVERIFY(s.problem.fund_count >= 3);
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kCovCorr);
        ResultListWindow* w = lists.window();
        QVERIFY(w->isVisible());
        QAbstractItemModel* m = w->list()->model();
        QCOMPARE(m->rowCount(), s.problem.fund_count);
        QList<QStringList> shown;
        for (int r = 0; r < m->rowCount(); ++r) {
            shown.append(QStringList());
            for (int c = 0; c < m->columnCount(); ++c) shown.back() << m->index(r, c).data().toString();
        }
        w->SelectAll();
        w->Copy();
        QList<QStringList> copied;
        for (const QString& line : Clip().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
            copied << line.split(u'\t');
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("matriu.csv"));
        QCOMPARE(QString::fromStdString(w->ExportTo(path)), QString());
        QList<QStringList> exported;
        for (const QString& line : Lines(path).mid(1)) exported << CsvFields(line);
        const std::pair<const char*, QList<QStringList>> forms[] = {
            {"shown", shown}, {"copied", copied}, {"exported", exported}};
        for (const auto& [form, rows] : forms) {
            QCOMPARE(rows.size(), s.problem.fund_count);
            for (int i = 0; i < s.problem.fund_count; ++i)
                for (int j = 0; j < s.problem.fund_count; ++j) {
                    const QString where = QStringLiteral("%1 %2,%3").arg(QLatin1String(form)).arg(i).arg(j);
                    QVERIFY2(rows[i][j + 1] == rows[j][i + 1], qPrintable(where));
                    QVERIFY2(rows[i][j + 1] != u"0", qPrintable(where));
                }
        }
    }

    // Fund names a spreadsheet would run as formulas, in the solution list's
    // CSV opened by a real spreadsheet with its usual import: each name is
    // the text it was (behind the apostrophe that keeps it one), never a
    // formula's result; the weights, a negative one too, are numbers.
    void aSpreadsheetReadsFormulaLikeNamesAsTexts() {
        if (!qtest::HaveCalc()) QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed");
        const QStringList names = {QStringLiteral("=HYPERLINK(\"http://x.example/\";\"clic\")"),
                                   QStringLiteral("=1+2"),
                                   QStringLiteral("+1+2"),
                                   QStringLiteral("-1+2"),
                                   QStringLiteral("@SUM(1)"),
                                   QStringLiteral("\tTabulat"),
                                   QStringLiteral("Renda fixa")};
        Analysis s;
        s.problem.fund_count = int(names.size());
        s.series.assign(names.size(), PriceSeries{});
        for (int i = 0; i < names.size(); ++i) {
            s.series[size_t(i)].name = names[i].toStdString();
            s.problem.solution.weights.push_back(i == 3 ? -0.005 : 0.1 * i);
        }
        s.problem.parameters.problem_type = kProblemMinRisk;
        s.problem.solution.error_count = 0;
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kSolution);
        ResultListWindow* w = lists.window();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("solucio.csv"));
        QCOMPARE(QString::fromStdString(w->ExportTo(path)), QString());
        // Comma, quote, UTF-8, from line 1; nothing forced to text.
        const QStringList out = CalcToCsv(dir, path, QStringLiteral("Text - txt - csv (StarCalc):44,34,76,1"), 0, true);
        QCOMPARE(out.size(), 1);
        const QStringList lines = Lines(out[0]);
        QCOMPARE(lines.size(), names.size() + 1);
        for (int i = 0; i < names.size(); ++i) {
            const QString& line = lines[i + 1];
            const QStringList c = CsvFields(line);
            QCOMPARE(c.size(), 2);
            const QString want = names[i].startsWith(u"Renda") ? names[i] : u'\'' + names[i];
            QCOMPARE(c[0], want);
            QVERIFY2(line.startsWith(u'"'), qPrintable(line));  // a text cell
            bool ok = false;
            QCOMPARE(c[1].toDouble(&ok), s.problem.solution.weights[size_t(i)] * 100);
            QVERIFY2(ok && !line.endsWith(u'"'), qPrintable(line));  // a number cell
        }
    }

    // The copied prices, pasted into a real spreadsheet: LibreOffice Calc
    // reads the text as cells (tab between cells, CR LF between rows) and
    // writes them back as CSV.
    void aSpreadsheetTakesTheCopiedCells() {
        if (!qtest::HaveCalc()) QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed");
        Analysis s;
        QVERIFY(Solve(s, 3));
        ResultLists& lists = ResultLists::Of(s);
        lists.ShowTable(kPrices);
        ResultListWindow* w = lists.window();
        w->SelectAll();
        w->Copy();
        const ResultTable& t = w->table();
        QVERIFY(t.rows.size() > 100);

        QTemporaryDir dir;
        QFile in(dir.filePath(QStringLiteral("copia.txt")));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(Clip().toUtf8());
        in.close();
        // Tab-separated UTF-8 in, the first column (dates) as text.
        const QStringList out =
            CalcToCsv(dir, in.fileName(), QStringLiteral("Text - txt - csv (StarCalc):9,34,76,1,1/2"));
        QCOMPARE(out.size(), 1);
        CompareCells(Lines(out[0]), t);
    }
};

MERIVO_QTEST_MAIN(ResultListsTest)
#include "tst_result_lists.moc"
