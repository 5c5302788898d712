// Pages 1, 3 and 4 on a definition bound to a real fund database, driven
// through their widgets: ticks, typing into cells and fields, focus changes,
// the navigator's steps and the buttons.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include <memory>
#include <optional>

#include "analysis/analysis.h"
#include "core/host.h"
#include "document/pages.h"
#include "model/definition.h"
#include "model/defaults.h"
#include "model/protect.h"
#include "support/funddb_fixture.h"
#include "support/recording_host.h"
#include "support_qt/accessibility_bus.h"
#include "support_qt/modal.h"
#include "support_qt/pages_window.h"
#include "support_qt/user_input.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;
using namespace merivo::qtest;

namespace {

const Date kFirstDay = Date::FromYmd(2024, 1, 1);
constexpr int kDays = 80;

QString U(const char* s) { return QString::fromUtf8(s); }

// The name a screen reader reads for the widget.
QString AccessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// Alfa: five funds; Beta: two funds of one name and a third; Gran: 40 funds.
db::FundData PagesData() {
    return test::RandomWalkFundData({{"Alfa", {"A1 Renda", "A2 Borsa", "A3 Mixt", "A4 Deute", "A5 Or"}},
                                     {"Beta", {"Bessó", "Bessó", "Cosí"}},
                                     {"Gran", test::NumberedNames("Gran ", 40)}},
                                    kFirstDay, kDays);
}

// Message boxes as the desktop shows them: modal, answered OK by the test.
class BoxHost : public test::RecordingHost {
public:
    Answer Message(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) override {
        RecordingHost::Message(text, caption, icon, buttons);
        auto seen = AnswerMessageBox(QMessageBox::Ok);
        QWidget* owner = QApplication::activeWindow();
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Ok, owner);
        box.exec();
        return seen->seen ? Answer::OK : Answer::Cancel;
    }
};

}  // namespace

class Pages : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempFundDb> db_;
    DefaultsRecord saved_;

    // A new document on the test database (first manager, all funds ticked).
    std::unique_ptr<Definition> NewDocument(const std::string& path = {}) {
        defaults() = DefaultsRecord{};
        defaults().source_type = SourceType::File;
        defaults().connect_string = path.empty() ? db_->path() : path;
        defaults().parameters.last_date = kFirstDay + 110;
        defaults().parameters.return_count = 40;
        defaults().parameters.lag = 1;
        defaults().parameters.problem_type = kProblemMinRisk;
        return std::make_unique<Definition>();
    }

private slots:
    void initTestCase() {
        saved_ = defaults();
        db_ = std::make_unique<test::TempFundDb>(PagesData());
    }
    void cleanupTestCase() { defaults() = saved_; }

    void pageOneShowsManagersFundsAndTheDatabase() {
        test::RecordingHost host;
        auto d = NewDocument();
        PagesWindow w(*d);
        auto* combo = w.Find<QComboBox>("Combo1");
        auto* list = w.Find<QTreeView>("ListView1");
        auto* info = w.Find<QLabel>("infoDB");
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentText(), QString("Alfa"));
        QCOMPARE(combo->toolTip(), QString("gestora"));
        QCOMPARE(list->model()->rowCount(), 5);
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QString("nom del fons"));
        QCOMPARE(Text(list, 1), QString("A2 Borsa"));
        QCOMPARE(At(list, 1).data(Qt::UserRole).toString(), QString("m2"));
        for (int i = 0; i < 5; ++i) QVERIFY(Ticked(list, i));
        QCOMPARE(info->text(), QString::fromStdString(db_->path()));
        QCOMPARE(info->toolTip(), U("Informació de la base de dades a la que es troba vinculat el document"));
        // Names for screen readers, from the texts of the table.
        QCOMPARE(combo->accessibleName(), QString("gestora"));  // AT-SPI reads a combo's text as its name
        QCOMPARE(AccessibleName(list), QString("nom del fons"));
        QCOMPARE(AccessibleName(info), info->text());  // read as it shows, the tool tip as its description
        QVERIFY(host.messages.empty());

        // Bound to an ODBC source: every password item masked, the sealed form too.
        d->source_type = SourceType::Odbc;
        d->connect_string = "ODBC;DSN=Fons;UID=u;PWD=s3cret;PASSWORD={x;y};";
        w.pages[0]->Fill();
        QCOMPARE(info->text(), QString("ODBC;DSN=Fons;UID=u;PWD=****;PASSWORD=****;"));
        QVERIFY(!info->text().contains("s3cret"));
        d->connect_string = ProtectConnectPassword("ODBC;DSN=Fons;UID=u;PWD=s3cret;");
        QVERIFY(d->connect_string.find("s3cret") == std::string::npos);  // sealed
        w.pages[0]->Fill();
        QCOMPARE(info->text(), QString("ODBC;DSN=Fons;UID=u;PWD=****;"));
        d->source_type = SourceType::None;
        w.pages[0]->Fill();
        QCOMPARE(info->text(), U("No està conectat a cap DB"));
    }

    void untickAndRetickKeepBoundsAndThreeOfFiveShowThreeRows() {
        test::RecordingHost host;
        auto d = NewDocument();
        PagesWindow w(*d);
        auto* list = w.Find<QTreeView>("ListView1");
        auto* grid = w.Find<QTableView>("DataGrid1");
        QVERIFY(w.Show(1));
        QCOMPARE(grid->model()->rowCount(), 35);
        TypeInCell(grid, 1, 0, "15");
        TypeInCell(grid, 1, 2, "45");
        QVERIFY(w.Show(0));
        QCOMPARE(d->fund_bounds(2).min, 0.15);

        ClickTick(list, 1);  // the mouse on A2's check box
        QVERIFY(!Ticked(list, 1));
        QVERIFY(!d->fund(2).selected);
        SpaceTick(list, 4);  // the keyboard on A5
        QVERIFY(!d->fund(5).selected);
        QVERIFY(w.Show(1));
        QCOMPARE(grid->model()->rowCount(), 35);
        QCOMPARE(Text(grid, 0, 1), QString("A1 Renda"));
        QCOMPARE(Text(grid, 1, 1), QString("A3 Mixt"));  // the rows below moved up
        QCOMPARE(Text(grid, 2, 1), QString("A4 Deute"));
        for (int r = 3; r < 35; ++r) {
            QVERIFY(Text(grid, r, 1).isEmpty());
            QVERIFY(Text(grid, r, 0).isEmpty());
            QVERIFY(!(At(grid, r, 0).flags() & Qt::ItemIsEditable));
        }
        QVERIFY(w.Show(0));
        ClickTick(list, 1);
        QVERIFY(w.Show(1));
        QCOMPARE(Text(grid, 1, 1), QString("A2 Borsa"));
        QCOMPARE(Text(grid, 1, 0), QString("15.0"));
        QCOMPARE(Text(grid, 1, 2), QString("45.0"));
        QCOMPARE(d->fund_bounds(2).max, 0.45);
    }

    void boundsInPercentEditingRulesAndTheKeyboard() {
        test::RecordingHost host;
        auto d = NewDocument();
        d->set_fund_bounds(1, {0.1, 0.35});
        PagesWindow w(*d);
        auto* grid = w.Find<QTableView>("DataGrid1");
        // From the tab strip by the keyboard the focus stays there; from the
        // page, entering the next selects its first editable cell and brings
        // the focus.
        w.tabs->tabBar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.tabs->tabBar(), Qt::Key_Right);
        QCOMPARE(w.tabs->currentIndex(), 1);
        QCOMPARE(grid->currentIndex(), At(grid, 0, 0));
        QCOMPARE(QApplication::focusWidget(), w.tabs->tabBar());
        QVERIFY(w.Show(0));
        w.Find<QTreeView>("ListView1")->setFocus(Qt::MouseFocusReason);
        grid->setCurrentIndex(At(grid, 3, 2));
        QVERIFY(w.Show(1));
        QCOMPARE(grid->currentIndex(), At(grid, 0, 0));
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QString("min (%)"));
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QString("nom del fons"));
        QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QString("max (%)"));
        QCOMPARE(AccessibleName(grid), QString("Restriccions individuals"));
        QCOMPARE(Text(grid, 0, 0), QString("10.0"));
        QCOMPARE(Text(grid, 0, 2), QString("35.0"));
        QCOMPARE(Text(grid, 2, 2), QString("100.0"));
        QCOMPARE(At(grid, 0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

        TypeInCell(grid, 0, 0, "12.5");
        QCOMPARE(Text(grid, 0, 0), QString("12.5"));
        QCOMPARE(d->fund_bounds(1).min, 0.125);  // at once: each bound typed is an edit of its own
        TypeInCell(grid, 0, 2, "33.33333");
        QCOMPARE(Text(grid, 0, 2), QString("33.333"));  // "##0.0##"
        // Esc cancels an edit; an emptied bound comes back; a non-number is
        // refused without a message.
        TypeInCell(grid, 1, 0, "55", Qt::Key_Escape);
        QCOMPARE(Text(grid, 1, 0), QString("0.0"));
        QVERIFY(ClearCell(grid, 0, 0));
        QCOMPARE(Text(grid, 0, 0), QString("12.5"));
        TypeInCell(grid, 0, 2, "abc");
        QCOMPARE(Text(grid, 0, 2), QString("33.333"));
        QVERIFY(host.messages.empty());
        QCOMPARE(QApplication::focusWidget(), grid);
        // The name column and the blank rows take no keys.
        TypeInCell(grid, 0, 1, "X");
        QCOMPARE(Text(grid, 0, 1), QString("A1 Renda"));
        TypeInCell(grid, 20, 0, "5");
        QVERIFY(Text(grid, 20, 0).isEmpty());
        QCOMPARE(grid->currentIndex(), At(grid, 20, 0));
        // Tab leaves the grid instead of walking its cells.
        QVERIFY(grid->tabKeyNavigation() == false);

        QVERIFY(w.Show(0));
        QCOMPARE(d->fund_bounds(1).min, 0.125);
        QCOMPARE(d->fund_bounds(1).max, 0.3333333);
        QCOMPARE(d->fund_bounds(2).min, 0.0);
    }

    // A minimum typed above its maximum is kept as typed, and both bound
    // cells of its row tell why at once: their colours, the reason as tooltip and
    // as what a screen reader reads; the row set right again is plain.
    void crossingBoundsAreToldInTheirRowAsTyped_data() {
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("reason");
        QTest::newRow("50 over 10") << "50"
                                    << "10" << U("A2 Borsa: el pes mínim (50.0 %) és superior al pes màxim (10.0 %)");
        QTest::newRow("just over") << "10.001"
                                   << "10" << U("A2 Borsa: el pes mínim (10.001 %) és superior al pes màxim (10.0 %)");
        QTest::newRow("equal") << "10"
                               << "10" << QString();
        QTest::newRow("below") << "10"
                               << "50" << QString();
    }
    void crossingBoundsAreToldInTheirRowAsTyped() {
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QString, reason);
        test::RecordingHost host;
        auto d = NewDocument();
        PagesWindow w(*d);
        QVERIFY(w.Show(1));
        auto* grid = w.Find<QTableView>("DataGrid1");
        QCOMPARE(Text(grid, 1, 1), U("A2 Borsa"));
        auto told = [&](int row, int column) {
            const QModelIndex i = At(grid, row, column);
            const QString tip = i.data(Qt::ToolTipRole).toString();
            const bool marked = i.data(Qt::BackgroundRole).isValid() && i.data(Qt::ForegroundRole).isValid();
            if (marked != !tip.isEmpty() || tip != i.data(Qt::AccessibleDescriptionRole).toString())
                return QStringLiteral("(mark and texts differ)");
            return tip;
        };
        // The maximum first, then the minimum, as a user narrows a fund.
        TypeInCell(grid, 1, 2, max);
        QCOMPARE(told(1, 0), QString());
        TypeInCell(grid, 1, 0, min);
        QCOMPARE(told(1, 0), reason);
        QCOMPARE(told(1, 2), reason);
        QCOMPARE(told(0, 0), QString());
        QCOMPARE(told(1, 1), QString());
        QCOMPARE(d->fund_bounds(2).min, min.toDouble() / 100);  // kept as typed
        QCOMPARE(d->fund_bounds(2).max, max.toDouble() / 100);
        QVERIFY(host.messages.empty());
        // Left and come back to, the row still tells it.
        QVERIFY(w.Show(0));
        QVERIFY(w.Show(1));
        QCOMPARE(told(1, 2), reason);
        // The maximum raised: the row is plain again.
        TypeInCell(grid, 1, 2, "100");
        QCOMPARE(told(1, 0), QString());
        QCOMPARE(told(1, 2), QString());
    }

    void wholeRowsAndColumnWidths() {
        test::RecordingHost host;
        auto d = NewDocument();
        PagesWindow w(*d);
        QVERIFY(w.Show(1));
        for (const char* name : {"DataGrid1", "DataGrid2"}) {
            if (QByteArray(name) == "DataGrid2") QVERIFY(w.Show(2));
            auto* grid = w.Find<QTableView>(name);
            const int row = grid->verticalHeader()->defaultSectionSize();
            const int rowsArea = grid->viewport()->height();
            QVERIFY2(rowsArea % row == 0, name);  // no partly shown row at the bottom
            QVERIFY(rowsArea / row >= 5);
            int sum = 0;
            for (int c = 0; c < grid->model()->columnCount(); ++c) sum += grid->columnWidth(c);
            QVERIFY2(sum <= grid->viewport()->width(), name);  // no horizontal scrolling
            // An eighth of the width, or a signed "##0.0##" number where that is wider.
            QVERIFY2(grid->columnWidth(0) >= grid->width() / 8, name);
        }
    }

    void managerChangeResetsTheLists() {
        test::RecordingHost host;
        auto d = NewDocument();
        d->set_fund_bounds(1, {0.2, 0.5});
        d->add_restriction(1);
        d->add_restriction(2);
        PagesWindow w(*d);
        QVERIFY(w.Show(2));
        auto* nav = w.Find<QSpinBox>("ScrollIR2");
        nav->setValue(3);
        QCOMPARE(w.Find<QLabel>("indexR2")->text(), QString("3"));
        QVERIFY(w.Show(0));
        auto* combo = w.Find<QComboBox>("Combo1");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);  // Alfa -> Beta
        QCOMPARE(combo->currentText(), QString("Beta"));
        QCOMPARE(d->selected_manager(), int16_t(2));
        auto* list = w.Find<QTreeView>("ListView1");
        QCOMPARE(list->model()->rowCount(), 3);
        for (int i = 0; i < 3; ++i) QVERIFY(Ticked(list, i));
        QVERIFY(w.Show(1));
        auto* grid = w.Find<QTableView>("DataGrid1");
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(Text(grid, r, 0), QString("0.0"));
            QCOMPARE(Text(grid, r, 2), QString("100.0"));
        }
        QVERIFY(w.Show(2));
        QCOMPARE(d->restriction_count(), int16_t(1));
        QCOMPARE(w.Find<QLabel>("indexR2")->text(), QString("1"));
        QCOMPARE(nav->maximum(), 1);
    }

    // A screen reader or voice control ticks a fund through the item's
    // "Toggle" action, as Space does: the tick and the document's fund change,
    // the list's selection stays where it was.
    void fundTicksThroughTheAccessibleToggle_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("bySpace");
        QTest::newRow("toggle, first fund") << 0 << false;
        QTest::newRow("toggle, last fund") << 4 << false;
        QTest::newRow("toggle, the current fund") << 2 << false;
        QTest::newRow("space, a middle fund") << 2 << true;
    }
    void fundTicksThroughTheAccessibleToggle() {
        QFETCH(int, row);
        QFETCH(bool, bySpace);
        test::RecordingHost host;
        // As with a screen reader: the view tells of its changes.
        std::optional<AccessibilityRecorder> bus(std::in_place);
        auto d = NewDocument();
        PagesWindow w(*d);
        auto* list = w.Find<QTreeView>("ListView1");
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        bus->clear();
        list->setCurrentIndex(At(list, 2));
        const QModelIndexList selected = list->selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 1);
        // The view's own focus event names the item that has it.
        const auto told = std::find_if(bus->events().begin(), bus->events().end(), [list](const BusEvent& e) {
            return e.type == QAccessible::Focus && e.object == list;
        });
        QVERIFY(told != bus->events().end());
        QVERIFY2(told->read.startsWith(Text(list, 2) + u'\n'), qPrintable(told->read));

        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->tableInterface()->rowCount(), 5);
        QAccessibleInterface* cell = table->tableInterface()->cellAt(row, 0);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), Text(list, row));
        // Numbered as the view numbers its focus events: the heading, then a row each.
        QCOMPARE(table->indexOfChild(cell), row + 1);
        QCOMPARE(table->child(row + 1)->text(QAccessible::Name), Text(list, row));
        QVERIFY(cell->state().checkable);
        QVERIFY(cell->state().checked);
        QAccessibleActionInterface* actions = cell->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        for (bool ticked : {false, true}) {
            if (bySpace) {
                QCOMPARE(list->currentIndex(), At(list, row));
                QTest::keyClick(list, Qt::Key_Space);
            } else {
                actions->doAction(QAccessibleActionInterface::toggleAction());
            }
            QCOMPARE(Ticked(list, row), ticked);
            QCOMPARE(d->fund(row + 1).selected, ticked);
            QCOMPARE(cell->state().checked, ticked);
            QCOMPARE(list->selectionModel()->selectedIndexes(), selected);
            for (int other = 0; other < 5; ++other)
                if (other != row) QVERIFY(Ticked(list, other));
        }

        // Another manager's funds, with nobody listening (the view then tells
        // nothing): the cells are those of the new rows.
        bus.reset();
        w.Find<QComboBox>("Combo1")->setCurrentIndex(1);
        QCOMPARE(table->tableInterface()->rowCount(), 3);
        QAccessibleInterface* cosi = table->tableInterface()->cellAt(2, 0);
        QVERIFY(cosi && cosi->isValid());
        QCOMPARE(cosi->text(QAccessible::Name), U("Cosí"));
        cosi->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!Ticked(list, 2));
        QVERIFY(!d->fund(3).selected);
        QVERIFY(d->fund(1).selected && d->fund(2).selected);
        QVERIFY(host.messages.empty());
    }

    // The wheel passing over the manager list or the navigator changes
    // nothing; once the control has the focus it steps as the keys do.
    void theWheelNeedsTheFocus() {
        BoxHost host;
        auto d = NewDocument();
        PagesWindow w(*d);
        auto wheel = [](QWidget* target, int steps) {
            const QPointF at = QPointF(target->rect().center());
            QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &e);
        };
        auto* combo = w.Find<QComboBox>("Combo1");
        auto* list = w.Find<QTreeView>("ListView1");
        list->setFocus();
        wheel(combo, 1);
        QCOMPARE(combo->currentText(), QString("Alfa"));
        QCOMPARE(d->selected_manager(), int16_t(1));
        combo->setFocus();
        wheel(combo, 1);
        QCOMPARE(combo->currentText(), QString("Beta"));
        QCOMPARE(d->selected_manager(), int16_t(2));

        // Page 4 with a refused text in a field: the wheel over the
        // navigator neither steps nor skips the field's check.
        d->add_restriction(1);  // Beta's two restrictions
        w.pages[2]->Fill();
        QVERIFY(w.Show(2));
        auto* nav = w.Find<QSpinBox>("ScrollIR2");
        auto* min = w.Find<QLineEdit>("min2");
        TypeInField(min, "abc");
        wheel(nav, -1);
        QCOMPARE(w.Find<QLabel>("indexR2")->text(), QString("1"));
        QVERIFY(host.messages.empty());
        QCOMPARE(QApplication::focusWidget(), min);
        TypeInField(min, "5");
        QTest::keyClick(min, Qt::Key_Tab);
        nav->setFocus();
        wheel(nav, -1);
        QCOMPARE(w.Find<QLabel>("indexR2")->text(), QString("2"));
        QCOMPARE(d->restriction(1).min, 0.05);
    }

    void aManagerWhoseFundsCannotBeReadLeavesThePageAsItWas() {
        test::RecordingHost host;
        test::TempFundDb own(PagesData());
        auto d = NewDocument(own.path());
        PagesWindow w(*d);
        test::ExecSql(own.path(), "DROP TABLE gestora_fons");
        auto* combo = w.Find<QComboBox>("Combo1");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(host.messages.size(), size_t(1));
        QVERIFY(QString::fromStdString(host.messages[0].text).contains("gestora_fons"));
        QCOMPARE(combo->currentText(), QString("Alfa"));
        QCOMPARE(d->selected_manager(), int16_t(1));
        QCOMPARE(Text(w.Find<QTreeView>("ListView1"), 0), QString("A1 Renda"));
    }

    void restrictionsInsertDeleteAndNavigate() {
        test::RecordingHost host;
        auto d = NewDocument();
        PagesWindow w(*d);
        QVERIFY(w.Show(2));
        auto* index = w.Find<QLabel>("indexR2");
        auto* nav = w.Find<QSpinBox>("ScrollIR2");
        auto* name = w.Find<QLineEdit>("nomR2");
        auto* min = w.Find<QLineEdit>("min2");
        auto* max = w.Find<QLineEdit>("max2");
        auto* grid = w.Find<QTableView>("DataGrid2");
        // A new document: restriction 1 is the template.
        QCOMPARE(name->text(), QString("Dummy restriction"));
        QCOMPARE(min->text(), QString("0"));
        QCOMPARE(max->text(), QString("100"));
        QCOMPARE(index->text(), QString("1"));
        QCOMPARE(nav->minimum(), 1);
        QCOMPARE(nav->maximum(), 1);
        QCOMPARE(Text(grid, 0, 0), QString("0.0"));
        QCOMPARE(Text(grid, 0, 1), QString("A1 Renda"));
        QCOMPARE(grid->model()->rowCount(), 35);
        QCOMPARE(AccessibleName(grid), U("Combinació linial"));
        QCOMPARE(AccessibleName(name), QString("Nom"));
        QCOMPARE(AccessibleName(min), U("Mínim (%)"));
        QCOMPARE(AccessibleName(nav), QString("Index"));
        QCOMPARE(AccessibleName(w.Find<QPushButton>("insertarR2")), QString("Insertar"));
        QCOMPARE(grid->currentIndex(), At(grid, 0, 0));

        // Edits, then Insert: restriction 1 keeps them, restriction 2 is fresh.
        TypeInField(name, U("Renda fixa"));
        QTest::keyClick(name, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), min);
        TypeInField(min, "20");
        QTest::keyClick(min, Qt::Key_Tab);
        TypeInCell(grid, 0, 0, "1.5");
        QTest::mouseClick(w.Find<QPushButton>("insertarR2"), Qt::LeftButton);
        QCOMPARE(d->restriction_count(), int16_t(2));
        QCOMPARE(d->restriction(1).name, std::string("Renda fixa"));
        QCOMPARE(d->restriction(1).min, 0.2);
        QCOMPARE(d->restriction(1).coef[0], 1.5);
        QCOMPARE(index->text(), QString("2"));
        QCOMPARE(nav->maximum(), 2);
        QCOMPARE(nav->value(), 2);
        QCOMPARE(name->text(), QString("Dummy restriction"));
        QCOMPARE(Text(grid, 0, 0), QString("0.0"));

        // Stepping the navigator saves the restriction being left first.
        TypeInField(max, "70");
        QTest::keyClick(max, Qt::Key_Return);
        nav->setFocus();
        QTest::keyClick(nav, Qt::Key_Down);
        QCOMPARE(index->text(), QString("1"));
        QCOMPARE(d->restriction(2).max, 0.7);
        QCOMPARE(name->text(), U("Renda fixa"));
        QCOMPARE(Text(grid, 0, 0), QString("1.5"));
        QTest::keyClick(nav, Qt::Key_Up);
        QCOMPARE(index->text(), QString("2"));
        QTest::mouseClick(w.Find<QPushButton>("insertarR2"), Qt::LeftButton);
        QCOMPARE(d->restriction_count(), int16_t(3));

        // Delete with the last of three shown: two remain, 2 is shown.
        QCOMPARE(index->text(), QString("3"));
        TypeInField(name, "perduda");
        QTest::mouseClick(w.Find<QPushButton>("eliminarR2"), Qt::LeftButton);
        QCOMPARE(d->restriction_count(), int16_t(2));
        QCOMPARE(index->text(), QString("2"));
        QCOMPARE(nav->maximum(), 2);
        QCOMPARE(max->text(), QString("70"));
        QCOMPARE(d->restriction(2).name, std::string("Dummy restriction"));
        // Delete down to one; the only one left is reset to the template.
        QTest::mouseClick(w.Find<QPushButton>("eliminarR2"), Qt::LeftButton);
        QCOMPARE(index->text(), QString("1"));
        QCOMPARE(name->text(), U("Renda fixa"));
        QTest::mouseClick(w.Find<QPushButton>("eliminarR2"), Qt::LeftButton);
        QCOMPARE(d->restriction_count(), int16_t(1));
        QCOMPARE(index->text(), QString("1"));
        QCOMPARE(name->text(), QString("Dummy restriction"));
        QCOMPARE(d->restriction(1).coef[0], 0.0);

        // Leaving the page stores what is shown.
        TypeInCell(grid, 2, 0, "-2.25");
        QVERIFY(w.Show(0));
        QCOMPARE(d->restriction(1).coef[2], -2.25);
        QVERIFY(host.messages.empty());
    }

    void boundFieldsAreCheckedOnLeaving() {
        BoxHost host;
        auto d = NewDocument();
        PagesWindow w(*d);
        QVERIFY(w.Show(2));
        auto* min = w.Find<QLineEdit>("min2");
        auto* max = w.Find<QLineEdit>("max2");
        TypeInField(min, "abc");
        QTest::keyClick(min, Qt::Key_Tab);
        QCOMPARE(host.messages.size(), size_t(1));
        QCOMPARE(host.messages[0].text, std::string("El mínim ha de ser un real"));
        QCOMPARE(host.messages[0].caption, std::string("Tarquel"));
        QVERIFY(host.messages[0].icon == Icon::None && host.messages[0].buttons == Buttons::OK);
        QTRY_COMPARE(QApplication::focusWidget(), min);
        // A click elsewhere does not happen while the field is wrong.
        QTest::mouseClick(w.Find<QPushButton>("insertarR2"), Qt::LeftButton);
        QCOMPARE(host.messages.size(), size_t(2));
        QTRY_COMPARE(QApplication::focusWidget(), min);
        QCOMPARE(d->restriction_count(), int16_t(1));
        // Esc puts back the value held; a number passes.
        QTest::keyClick(min, Qt::Key_Escape);
        QCOMPARE(min->text(), QString("0"));
        TypeInField(min, "12.5");
        QTest::keyClick(min, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), max);
        TypeInField(max, "1e");
        QTest::keyClick(max, Qt::Key_Backtab);
        QCOMPARE(host.messages.size(), size_t(3));
        QCOMPARE(host.messages[2].text, std::string("El màxim ha de ser un real"));
        QTRY_COMPARE(QApplication::focusWidget(), max);
        // Leaving the page with a wrong text: its message once, and the text
        // never reaches the definition.
        QVERIFY(w.Show(0));
        QCOMPARE(host.messages.size(), size_t(4));
        QCOMPARE(d->restriction(1).max, 1.0);
        QVERIFY(w.Show(2));
        QCOMPARE(max->text(), QString("100"));
        // The minimum above the maximum is not the field's business; the field
        // that still has the focus is taken when the page is left.
        TypeInField(max, "5");
        QVERIFY(w.Show(0));
        QCOMPARE(d->restriction(1).min, 0.125);
        QCOMPARE(d->restriction(1).max, 0.05);
        QCOMPARE(host.messages.size(), size_t(4));
    }

    void tabOrderThroughPageFour() {
        test::RecordingHost host;
        auto d = NewDocument();
        PagesWindow w(*d);
        QVERIFY(w.Show(2));
        QWidget* w0 = w.Find<QWidget>("ScrollIR2");
        w0->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), w0);
        QStringList seen;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, (QStringList{"insertarR2", "eliminarR2", "nomR2", "min2", "max2", "DataGrid2"}));
        // Entering a field selects its whole text.
        auto* name = w.Find<QLineEdit>("nomR2");
        QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
        QTRY_COMPARE(name->selectedText(), QString("Dummy restriction"));
    }

    void noFundTickedDisablesPageFour() {
        test::RecordingHost host;
        auto d = NewDocument();
        PagesWindow w(*d);
        auto* list = w.Find<QTreeView>("ListView1");
        for (int i = 0; i < 5; ++i) SpaceTick(list, i);
        QCOMPARE(d->selected_fund_count(), int16_t(0));
        QVERIFY(w.Show(2));
        for (const char* name : {"insertarR2", "eliminarR2", "indexR2", "nomR2", "min2", "max2"})
            QVERIFY2(!w.Find<QWidget>(name)->isEnabled(), name);
        QCOMPARE(w.Find<QLabel>("indexR2")->text(), QString("0"));
        QCOMPARE(w.Find<QSpinBox>("ScrollIR2")->maximum(), 0);
        const LinearRestriction before = d->restriction(1);
        QVERIFY(w.Show(0));
        QCOMPARE(d->restriction(1).name, before.name);
        SpaceTick(list, 2);
        QVERIFY(w.Show(2));
        QVERIFY(w.Find<QWidget>("nomR2")->isEnabled());
        QCOMPARE(w.Find<QLabel>("indexR2")->text(), QString("1"));
        QCOMPARE(Text(w.Find<QTableView>("DataGrid2"), 0, 1), QString("A3 Mixt"));
    }

    // Two funds of one name keep their own bounds and coefficients (matched by
    // the row, not by the name).
    void sameNamedFundsKeepTheirOwnValues() {
        test::RecordingHost host;
        auto d = NewDocument();
        QVERIFY(d->select_manager(2));
        PagesWindow w(*d);
        auto* grid1 = w.Find<QTableView>("DataGrid1");
        QVERIFY(w.Show(1));
        QCOMPARE(Text(grid1, 0, 1), U("Bessó"));
        QCOMPARE(Text(grid1, 1, 1), U("Bessó"));
        TypeInCell(grid1, 0, 0, "10");
        TypeInCell(grid1, 1, 0, "20");
        TypeInCell(grid1, 1, 2, "60");
        QVERIFY(w.Show(2));
        auto* grid2 = w.Find<QTableView>("DataGrid2");
        TypeInCell(grid2, 0, 0, "1");
        TypeInCell(grid2, 1, 0, "2");
        QVERIFY(w.Show(0));
        QCOMPARE(d->fund_bounds(1).min, 0.1);
        QCOMPARE(d->fund_bounds(1).max, 1.0);
        QCOMPARE(d->fund_bounds(2).min, 0.2);
        QCOMPARE(d->fund_bounds(2).max, 0.6);
        QCOMPARE(d->restriction(1).coef, (std::vector<double>{1, 2, 0}));
    }

    // One row per selected fund: a bound of the 40th fund, typed on page 3,
    // reaches the solve.
    void fortiethFundBoundReachesTheSolve() {
        test::RecordingHost host;
        auto d = NewDocument();
        QVERIFY(d->select_manager(3));
        QCOMPARE(d->fund_count(), int16_t(40));
        Analysis free;
        QVERIFY(free.GlobalSolver(*d));
        QVERIFY2(free.problem.get_weight(39) < 0.2, "the bound must make a difference");

        PagesWindow w(*d);
        QVERIFY(w.Show(1));
        auto* grid = w.Find<QTableView>("DataGrid1");
        QCOMPARE(grid->model()->rowCount(), 40);
        QCOMPARE(Text(grid, 39, 1), QString("Gran 40"));
        TypeInCell(grid, 39, 0, "20");
        QVERIFY(w.Show(2));
        QCOMPARE(w.Find<QTableView>("DataGrid2")->model()->rowCount(), 40);
        QCOMPARE(d->fund_bounds(40).min, 0.2);
        Analysis bound;
        QVERIFY(bound.GlobalSolver(*d));
        QVERIFY(bound.problem.get_weight(39) >= 0.2 - 1e-9);
    }
};

MERIVO_QTEST_MAIN(Pages)
#include "tst_pages.moc"
