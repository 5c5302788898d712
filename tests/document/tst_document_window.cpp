// The document window: pages and tabs, the parameter fields typed into with
// focus changes, the result page, the close question, and one solve per
// problem type against the batch solver.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QMenu>
#include <QTreeView>
#include <QTextBlock>
#include <QTextEdit>
#include <QValueAxis>
#include <QChart>
#include <QLegend>
#include <QtTest>

#include "analysis/analysis.h"
#include "core/appdir.h"
#include "core/host.h"
#include "core/regional.h"
#include "core/strings.h"
#include "document/document_window.h"
#include "document/result_page.h"
#include "model/definition.h"
#include "model/pim_file.h"
#include "model/defaults.h"
#include "widgets/chart_view.h"
#include "widgets/regional_qt.h"
#include "widgets/twips.h"
#include "shell/main_window.h"
#include "support_qt/desktop.h"
#include "support_qt/document_window.h"
#include "support_qt/modal.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/user_input.h"

using namespace merivo;
using namespace merivo::qtest;

namespace {

// An unreadable file comes back as an empty array, the same as an empty file. Compared with a
// snapshot that has content, both count as a difference, so a lost document fails the check.
QByteArray ReadBack(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A text document separates lines with U+2028 and paragraphs with U+2029, while the batch solver
// prints newlines. Both become a newline here and the outer white space goes, so that a report on
// screen and one on standard output can be compared. The argument is taken by value, so the
// caller's text stays as it was.
QString Plain(QString t) {
    t.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
    return t.trimmed();
}

// A click on an option's indicator (its label may not reach the middle of
// the stretched button).
void ClickOption(QRadioButton* b) {
    // Half the height serves for both coordinates, as the indicator sits at the left end and is
    // about as wide as the button is high: a button 20 pixels high is clicked at (10, 10), however
    // wide it has been stretched.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->height() / 2, b->height() / 2));
}

// Leaves the field by Tab, answering the message a refusal shows; answers the
// message's text ("" when none came).
QString LeaveByTab(QLineEdit* field) {
    // The answerer has to exist before the key is sent: a modal box opened by the refusal runs
    // inside keyClick, and with nobody to press OK the call would not return.
    MessageBoxAnswerer ok(QMessageBox::Ok);
    QTest::keyClick(field, Qt::Key_Tab);
    // The message comes while the key is handled; a refused field then gets
    // the focus back.
    const bool refused = !ok.texts().isEmpty();
    // Waits until the focus agrees with the outcome: back in the field after a refusal, gone from
    // it after acceptance. The result of the wait is dropped, so a test that cares about the focus
    // checks it again itself, as parameterChecks does.
    WaitFor([&] { return refused == field->hasFocus(); });
    // If several boxes came, the first text is the one returned; the others are answered but not
    // reported.
    return refused ? ok.texts().first() : QString();
}

// What a run of merivo-solve left behind: its exit code and its standard output decoded as UTF-8.
// Error output is not collected.
struct Solved {
    int exitCode = -1;
    QString out;
};

// Solves a saved document with some of its members replaced on the command line. The sets are
// "name=value" texts: {"tproblem=0", "rvalue=15"} becomes --set tproblem=0 --set rvalue=15, then
// --json if asked for, and the document's path last.
Solved BatchSolve(const QString& doc, const QStringList& sets, bool json) {
    QStringList args;
    for (const QString& s : sets) args << QStringLiteral("--set") << s;
    if (json) args << QStringLiteral("--json");
    args << doc;
    QProcess p;
    p.start(QStringLiteral(MERIVO_BIN_DIR "/merivo-solve"), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

}  // namespace

// Drives the real main window with mouse and key events and then reads the definition, the
// solution or the file on disk to see what arrived. Each test starts its own Desktop, so documents
// do not carry over from one to the next; the shared defaults() and the application's report
// template do, and a test that changes one puts it back. A slot whose name ends in _data supplies
// the rows for the slot of the same name.
class DocumentWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Two documents take part: d, the one open at the start, for the plain size and for
    // minimising, and e, a solved sample, because its report log gives a widget whose size can be
    // followed through resizing and maximising.
    void opensOnPageOneAtItsDesignedSize() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        QVERIFY(d);
        QCOMPARE(d->CurrPage(), 1);
        // Pages count from 1 and tab indexes from 0, so page 1 is index 0 and page 5 is index 4.
        // The whole class mixes the two.
        QCOMPARE(d->tabs()->currentIndex(), 0);
        // The menu bar's access keys win (Ay&uda), and of two tabs with one
        // key the first keeps it: the others are shown without theirs.
        QStringList tabs;
        for (int i = 0; i < 5; ++i) tabs << d->tabs()->tabText(i);
        QCOMPARE(tabs, (QStringList{"&Principal", QString::fromUtf8("Paràmetres"), "&Restriccions individuals",
                                    "Restriccions colectives", "Resultat"}));
        QCOMPARE(d->tabs()->tabBar()->tabToolTip(4), QString::fromUtf8("Pàgina de resultats"));
        QMdiSubWindow* sub = m->SubWindowOf(d);
        // The design size is given in twips, 1440 to the inch, and has to be converted for the
        // screen in use: at 96 dots per inch a width of 7620 twips is 508 pixels.
        const QSize designed = TwipsToPixels(7620, 5750, d);
        QCOMPARE(sub->size(), designed);
        QVERIFY(sub->windowFlags() & Qt::WindowMaximizeButtonHint);
        // The whole tab strip fits the designed width.
        QVERIFY(d->tabs()->tabBar()->tabRect(4).right() <= d->tabs()->width());
        // Resized, it keeps the size and the pages grow with it; maximised
        // it fills the area, and restored it is back at its size.
        QVERIFY(m->OpenDocument(desk.SampleDocument()));
        DocumentWindow* e = m->ActiveDocument();
        QMdiSubWindow* esub = m->SubWindowOf(e);
        // Solving brings the result page to the front, so the log is laid out and its size can
        // serve as the baseline for the comparisons below.
        e->SolveProblem();
        e->WaitForSolve();
        const QSize report = e->reportLog()->size();
        esub->resize(designed + QSize(120, 90));
        QTRY_COMPARE(esub->size(), designed + QSize(120, 90));
        // The log must gain exactly what the window gained, 120 by 90 pixels. Any smaller growth
        // would mean that other parts of the page take a share of the extra space.
        QTRY_COMPARE(e->reportLog()->size(), report + QSize(120, 90));
        // Back to the designed size before maximising, because showNormal returns to the last
        // normal geometry; left at the enlarged size, the window would be restored to that and not
        // to the designed one.
        esub->resize(designed);
        esub->showMaximized();
        QTRY_COMPARE(esub->size(), m->MdiArea()->viewport()->size());
        QVERIFY(e->reportLog()->width() > report.width() && e->reportLog()->height() > report.height());
        esub->showNormal();
        QTRY_COMPARE(esub->size(), designed);
        QCOMPARE(e->reportLog()->size(), report);
        // Minimized and restored it keeps its pages.
        const QRect pages = d->tabs()->geometry();
        // A minimised subwindow shrinks to little more than its title bar. The tab widget's
        // rectangle, noted before, is compared after restoring to show that the pages did not stay
        // squeezed.
        sub->showMinimized();
        QTRY_VERIFY(sub->isMinimized());
        sub->showNormal();
        QTRY_COMPARE(sub->size(), designed);
        QCOMPARE(d->tabs()->geometry(), pages);
    }

    // Uses real clicks on the tab strip, since it is the change of page that stores the fields.
    // Three cases follow in order: a text typed but not left, a text that is refused, and the same
    // field once corrected.
    void tabsStoreThePageLeft() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        QTabBar* bar = d->tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QCOMPARE(d->CurrPage(), 2);
        auto* return_count = Child<QLineEdit>(d, "nreturns");
        // setText changes the text without focus leaving the field, so no check on leaving has
        // run. If 77 reaches the definition below, the change of page has taken it there.
        return_count->setText(QStringLiteral("77"));  // typed, not yet left
        // A click on the tab shown stores nothing.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QVERIFY(d->CurrData().parameters.return_count != 77);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(4).center());
        QCOMPARE(d->CurrPage(), 5);
        QCOMPARE(d->CurrData().parameters.return_count, int16_t(77));
        // Leaving page 5 (or 1) writes nothing and goes on.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QCOMPARE(d->CurrPage(), 1);
        // A click on another tab with a refused text in a field: the message,
        // once, and the page changes; the definition keeps its value.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        auto* last_date = Child<QLineEdit>(d, "ldata");
        // A copy, not a reference, so that it still holds the old date if the definition were
        // changed by the refused text.
        const Date before = d->CurrData().parameters.last_date;
        TypeInField(last_date, QStringLiteral("31/13/1999"));
        {
            // One answerer covers the whole block and its list of texts keeps growing: one entry
            // after the first refusal, two after the second. A new one for each click could not
            // show that no extra message came in between.
            MessageBoxAnswerer ok(QMessageBox::Ok);
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
            QTRY_COMPARE(ok.texts(), QStringList{QString::fromStdString(LoadResString(sid::kMsgLastDateNotDate))});
            // The retrying comparison stops as soon as the first message is there. Running the
            // posted events gives a late second message the chance to appear before the count is
            // checked.
            RunPostedEvents();
            QCOMPARE(ok.texts().size(), 1);
            QCOMPARE(d->CurrPage(), 3);
            QCOMPARE(d->tabs()->currentIndex(), 2);
            QCOMPARE(d->CurrData().parameters.last_date.day,
                     before.day);  // the refused text never reached the definition
            // Back on page 2 the text is still there, and leaving it again by
            // a tab's key shows the message again.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
            QCOMPARE(last_date->text(), QStringLiteral("31/13/1999"));
            QApplication::setActiveWindow(m);  // offscreen, the message box may leave none active
            // The field must hold the focus when Alt+R is pressed, otherwise there is no field to
            // leave and the second message would not be due.
            last_date->setFocus();
            QTRY_VERIFY(last_date->hasFocus());
            QTest::keyClick(last_date, Qt::Key_R, Qt::AltModifier);  // &Restriccions individuals
            QTRY_COMPARE(ok.texts().size(), 2);
            QCOMPARE(d->CurrPage(), 3);
        }
        // Once accepted, the value is taken as the page is left.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        // The field is not left with Tab here: the click on the tab has to do both things, check
        // the text and store the date.
        TypeInField(last_date, QStringLiteral("31/12/1999"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(4).center());
        QCOMPARE(d->CurrPage(), 5);
        QCOMPARE(d->CurrData().parameters.last_date.day, Date::FromYmd(1999, 12, 31).day);
    }

    // Every page by the keyboard: the tabs' own keys where the menu bar's do
    // not win, and the next and previous page from any control, grids too.
    void pagesByTheKeyboard() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        QApplication::setActiveWindow(m);
        auto* help = m->findChild<QMenu*>("mnuHelp");
        bool helpShown = false;
        QObject::connect(help, &QMenu::aboutToShow, [&] {
            helpShown = true;
            // aboutToShow is emitted before the menu is on screen, so closing it directly would be
            // too early. The zero timer closes it once the event loop runs again; an open menu
            // would keep the keyboard to itself and swallow the keys sent later.
            QTimer::singleShot(0, help, &QMenu::close);
        });
        d->ShowPage(3);
        auto* grid = Child<QTableView>(d, "DataGrid1");
        // The keys are tried from a grid because an item view has its own use for keys such as
        // Page Up, Page Down and Tab, and so is the likeliest control to swallow them.
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_U, Qt::AltModifier);  // Ay&uda, not Res&ultat
        QTRY_VERIFY(helpShown);
        QCOMPARE(d->CurrPage(), 3);
        QTRY_VERIFY(!help->isVisible());
        // Opening and closing the menu may have disturbed the activation. The window is made
        // active again first, since a widget in an inactive window does not get the keyboard
        // focus.
        QApplication::setActiveWindow(m);
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        // The steps form a chain that begins on page 3, each starting where the last one ended: 4,
        // 5, then round the end to 1, back round to 5, 4, 3, and by the access keys to 1 and 3.
        // Inserting or moving a step changes the pages expected after it. Shift+Tab reaches Qt
        // widgets as Key_Backtab, hence that key with Ctrl and Shift.
        const struct {
            QKeyCombination key;
            int page;
        } steps[] = {{Qt::CTRL | Qt::Key_Tab, 4},    {Qt::CTRL | Qt::Key_PageDown, 5},
                     {Qt::CTRL | Qt::Key_Tab, 1},    {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, 5},
                     {Qt::CTRL | Qt::Key_PageUp, 4}, {Qt::CTRL | Qt::Key_PageUp, 3},
                     {Qt::ALT | Qt::Key_P, 1},       {Qt::ALT | Qt::Key_R, 3}};
        for (const auto& s : steps) {
            // The key goes to whatever holds the focus after the previous change of page, so the
            // loop also shows that a change of page leaves the focus on some widget.
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f);
            QTest::keyClick(f, s.key.key(), s.key.keyboardModifiers());
            QTRY_COMPARE(d->CurrPage(), s.page);
            QCOMPARE(d->tabs()->currentIndex(), s.page - 1);
        }
    }

    // A screen reader checks an option through its toggle action, with no
    // click: the page follows the option's state.
    void problemTypeByTheAccessibleAction() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        d->ShowPage(2);
        auto* label = Child<QLabel>(d, "Label9");
        // Neighbouring types in the list differ, so the second and third toggles must each produce
        // a change. The list ends with 0, which is what the label check after the loop relies on.
        for (int type : {1, 4, 0}) {
            auto* option = Child<QRadioButton>(d, qPrintable(QStringLiteral("Tp%1").arg(type)));
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(option);
            QVERIFY(a && a->actionInterface());
            QVERIFY(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            QTRY_COMPARE(d->CurrData().parameters.problem_type, type);
        }
        QCOMPARE(label->text(), QStringLiteral("Risc (%)"));
        // Type 1 after type 0: the label has to follow from risk to return as well, again with no
        // mouse event involved.
        QAccessible::queryAccessibleInterface(Child<QRadioButton>(d, "Tp1"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_COMPARE(label->text(), QStringLiteral("Rendibilitat (%)"));
    }

    // A Catalan desktop: dates with four-digit years, numbers with the
    // comma, and "1.000" a thousand as the user writes it.
    void theUsersRegionalForms() {
        // The regional forms are handed to the Desktop as it is built, so the main window and its
        // first document are created with them already in place.
        Desktop desk(RegionalFromLocale(QLocale(QLocale::Catalan, QLocale::Spain)));
        // Set before Start, because the first document is made there and takes its date from the
        // defaults. 1 January 2000 shows leading zeros and a four-digit year at once.
        defaults().parameters.last_date = Date::FromYmd(2000, 1, 1);
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        d->ShowPage(2);
        QCOMPARE(Child<QLineEdit>(d, "ldata")->text(), QStringLiteral("01/01/2000"));
        QVERIFY(m->findChild<QLabel*>("Panel2")->text().contains(QString::number(QDate::currentDate().year())));
        auto* lambda = Child<QLineEdit>(d, "lambda");
        // In this locale the point groups thousands and the comma marks decimals, so "1.000" must
        // give 1000 and not 1, while "0,97" below gives 0.97.
        TypeInField(lambda, QStringLiteral("1.000"));
        QCOMPARE(LeaveByTab(lambda), QString());
        QCOMPARE(d->CurrData().parameters.lambda, 1000.0);
        TypeInField(lambda, QStringLiteral("0,97"));
        QCOMPARE(LeaveByTab(lambda), QString());
        QCOMPARE(d->CurrData().parameters.lambda, 0.97);
        // Two-digit years are still read.
        auto* last_date = Child<QLineEdit>(d, "ldata");
        // Shown with four digits but still accepted with two: "31/12/99" is taken as 1999, not
        // 2099.
        TypeInField(last_date, QStringLiteral("31/12/99"));
        QCOMPARE(LeaveByTab(last_date), QString());
        QCOMPARE(d->CurrData().parameters.last_date, Date::FromYmd(1999, 12, 31));
        // The defaults are shared by the tests in this program. The changed date would otherwise
        // turn up in the new documents of the tests that follow.
        defaults() = BuiltInDefaults();
    }

    void deactivationCopiesThePages() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* first = m->ActiveDocument();
        first->ShowPage(2);
        Child<QLineEdit>(first, "nreturns")->setText(QStringLiteral("88"));
        // Making a second document deactivates the first. The 88 was put in with setText and
        // neither the field nor the page was left, so the deactivation is what carries it into the
        // definition.
        DocumentWindow* second = m->NewDocument();
        QCOMPARE(m->ActiveDocument(), second);
        QCOMPARE(first->CurrData().parameters.return_count, int16_t(88));
    }

    // The option is the problem type to choose first and the field the line edit to type into. The
    // message is 0 for an accepted text, a string resource's number for a refusal, or -1 for the
    // one refusal whose text is spelled out in the test. The member names the entry of the result
    // map that must hold the value; refused rows leave it empty.
    void parameterChecks_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("message");  // 0: accepted
        QTest::addColumn<QString>("member");
        QTest::addColumn<double>("value");
        // 2 and 3 stand on either side of the lowest count accepted.
        QTest::newRow("returns 2") << 0 << "nreturns"
                                   << "2" << sid::kMsgReturnsCount << "" << 0.0;
        QTest::newRow("returns 3") << 0 << "nreturns"
                                   << "3" << 0 << "nreturns" << 3.0;
        QTest::newRow("returns 3.5") << 0 << "nreturns"
                                     << "3.5" << sid::kMsgReturnsCount << "" << 0.0;
        // The value would be a valid 3; it is the way of writing it that is refused. The same goes
        // for "1e3" in the next row, which would be 1000.
        QTest::newRow("returns 03") << 0 << "nreturns"
                                    << "03" << sid::kMsgReturnsCount << "" << 0.0;
        QTest::newRow("returns 1e3") << 0 << "nreturns"
                                     << "1e3" << sid::kMsgReturnsCount << "" << 0.0;
        // The member is a 16-bit signed integer with 32767 as its largest value, so 40000 must be
        // refused rather than wrapped to a negative count.
        QTest::newRow("returns over 16 bits") << 0 << "nreturns"
                                              << "40000" << sid::kMsgReturnsCount << "" << 0.0;
        QTest::newRow("lag 0") << 0 << "lag"
                               << "0" << sid::kMsgLag << "" << 0.0;
        QTest::newRow("lag 1") << 0 << "lag"
                               << "1" << 0 << "lag" << 1.0;
        QTest::newRow("lambda text") << 0 << "lambda"
                                     << "abc" << sid::kMsgLambdaNotReal << "" << 0.0;
        // Any real number is accepted for this field, negative and zero included; the only refusal
        // tested is for text that is no number.
        QTest::newRow("lambda negative") << 0 << "lambda"
                                         << "-2" << 0 << "lambda" << -2.0;
        QTest::newRow("lambda zero") << 0 << "lambda"
                                     << "0" << 0 << "lambda" << 0.0;
        QTest::newRow("risk") << 0 << "rvalue"
                              << "7.5" << 0 << "rvalue" << 7.5;
        QTest::newRow("risk text") << 0 << "rvalue"
                                   << "x" << sid::kMsgFixedValueNotReal << "" << 0.0;
        // Under option 4 the field rvalue holds the number of frontier points, so the value is
        // looked for in npunts. Under option 5 the same field fills tint.
        QTest::newRow("frontier points") << 4 << "rvalue"
                                         << "20" << 0 << "npunts" << 20.0;
        // 20.5 lies halfway between two integers and goes to the even one, 20. Rounding halves
        // upwards would give 21.
        QTest::newRow("frontier points round to even") << 4 << "rvalue"
                                                       << "20.5" << 0 << "npunts" << 20.0;
        QTest::newRow("frontier points text") << 4 << "rvalue"
                                              << "abc" << sid::kMsgFixedValueNotReal << "" << 0.0;
        QTest::newRow("frontier points over 16 bits") << 4 << "rvalue"
                                                      << "40000" << -1 << "" << 0.0;
        QTest::newRow("optimal point rate") << 5 << "rvalue"
                                            << "2.5" << 0 << "tint" << 2.5;
        QTest::newRow("date") << 0 << "ldata"
                              << "31/12/1999" << 0 << "ldata" << double(Date::FromYmd(1999, 12, 31).day);
        // Neither 31 nor 13 can be a month, so the text is no date in day-first or in month-first
        // order.
        QTest::newRow("date month 13") << 0 << "ldata"
                                       << "31/13/1999" << sid::kMsgLastDateNotDate << "" << 0.0;
    }
    // Types one text into one field of page 2, leaves it with Tab and checks both sides: what the
    // user is told and what the definition holds. For a refusal nothing may have changed in any of
    // the seven parameters, not just in the one belonging to the field.
    void parameterChecks() {
        QFETCH(int, option);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, message);
        QFETCH(QString, member);
        QFETCH(double, value);
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        d->ShowPage(2);
        // The option comes before the text because it decides which member the rvalue field stands
        // for. Clicking it afterwards would also refill the field.
        ClickOption(Child<QRadioButton>(d, qPrintable(QStringLiteral("Tp%1").arg(option))));
        QCOMPARE(d->CurrData().parameters.problem_type, option);
        Definition& c = d->CurrData();
        // Taken after the option is clicked, so that whatever the click itself changes is not put
        // down to the field. make_tuple copies the values; c stays a reference to the live
        // definition.
        const auto before =
            std::make_tuple(c.parameters.return_count, c.parameters.lag, c.parameters.lambda, c.parameters.fixed_value,
                            c.parameters.point_count, c.parameters.rate, c.parameters.last_date.day);
        auto* edit = Child<QLineEdit>(d, qPrintable(field));
        TypeInField(edit, text);
        const QString shown = LeaveByTab(edit);
        if (message) {
            // -1: the frontier points' own message.
            const QString points =
                QString::fromUtf8("El número de punts de la frontera ha de ser un enter fins a 32767");
            QCOMPARE(shown, message > 0 ? QString::fromStdString(LoadResString(message)) : points);
            QVERIFY2(edit->hasFocus(), "a refused field keeps the focus");
            QCOMPARE(std::make_tuple(c.parameters.return_count, c.parameters.lag, c.parameters.lambda,
                                     c.parameters.fixed_value, c.parameters.point_count, c.parameters.rate,
                                     c.parameters.last_date.day),
                     before);
            return;
        }
        QCOMPARE(shown, QString());
        QVERIFY(!edit->hasFocus());
        // Everything is brought to double so that one column of the data table can serve all
        // fields. The 16-bit counts and the day number are whole numbers that a double holds
        // exactly.
        const std::map<QString, double> got = {{"nreturns", c.parameters.return_count},
                                               {"lag", c.parameters.lag},
                                               {"lambda", c.parameters.lambda},
                                               {"rvalue", c.parameters.fixed_value},
                                               {"npunts", c.parameters.point_count},
                                               {"tint", c.parameters.rate},
                                               {"ldata", double(c.parameters.last_date.day)}};
        if (!member.isEmpty())
            QCOMPARE(got.at(member), value);
        else
            QCOMPARE(std::make_tuple(c.parameters.return_count, c.parameters.lag, c.parameters.lambda,
                                     c.parameters.fixed_value, c.parameters.point_count, c.parameters.rate,
                                     c.parameters.last_date.day),
                     before);
    }

    void problemTypesRelabelTheFixedValue() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        d->ShowPage(2);
        Definition& c = d->CurrData();
        auto* fixed_value = Child<QLineEdit>(d, "rvalue");
        auto* label = Child<QLabel>(d, "Label9");
        // Types 1 and 0 share one fixed value: switching between them changes the label from
        // return to risk, and the text in the field must come through untouched.
        ClickOption(Child<QRadioButton>(d, "Tp1"));
        QCOMPARE(label->text(), QStringLiteral("Rendibilitat (%)"));
        const QString fixed = fixed_value->text();
        ClickOption(Child<QRadioButton>(d, "Tp0"));
        QCOMPARE(label->text(), QStringLiteral("Risc (%)"));
        QCOMPARE(fixed_value->text(), fixed);
        // The types that take no value: the field is empty and disabled, and
        // whatever it held is not checked.
        fixed_value->setText(QStringLiteral("x"));
        ClickOption(Child<QRadioButton>(d, "Tp2"));
        QCOMPARE(fixed_value->text(), QString());
        QVERIFY(!fixed_value->isEnabled());
        ClickOption(Child<QRadioButton>(d, "Tp3"));
        QVERIFY(!fixed_value->isEnabled());
        QCOMPARE(label->text(), QStringLiteral("Rendibilitat (%)"));
        // Gathers the page while the field is disabled. No answerer is installed here, so a
        // complaint about the fixed value would stop the test in a modal box.
        d->get_data();
        ClickOption(Child<QRadioButton>(d, "Tp4"));
        QVERIFY(fixed_value->isEnabled());
        QCOMPARE(label->text(), QStringLiteral("Punts"));
        // Type 4 brings the field back with the point count of the definition, not with the "x"
        // typed before the types that take no value. Type 5 does the same with the rate.
        QCOMPARE(fixed_value->text(), QString::number(c.parameters.point_count));
        ClickOption(Child<QRadioButton>(d, "Tp5"));
        QCOMPARE(label->text(), QStringLiteral("Tipus interes (%)"));
        QCOMPARE(fixed_value->text(), QString::fromStdString(regional().FormatGeneral(c.parameters.rate)));
        // The smoothing list sets its member at once.
        auto* smoothing = Child<QComboBox>(d, "suavitzat");
        QCOMPARE(smoothing->itemText(1), QStringLiteral("linial"));
        smoothing->setFocus();
        // One step down from the first entry gives index 1, and the definition must have it
        // although neither the list nor the page has been left.
        QTest::keyClick(smoothing, Qt::Key_Down);
        QCOMPARE(c.parameters.smoothing, 1);
    }

    // Eight funds with four returns: a sample covariance from so few observations has a rank below
    // eight and is singular, so some portfolios seem to carry no risk. The test follows the
    // warning through the ratio label, the report and the status line, and then checks that a
    // shrinkage estimator makes it go away.
    void tooFewReturnsAreSaidAndAShrinkageEstimatorIsChosen() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->OpenDocument(desk.SampleDocument());
        QVERIFY(d);
        d->ShowPage(2);
        Definition& c = d->CurrData();
        QCOMPARE(c.selected_fund_count(), 8);
        // The ratio beside the count follows it.
        auto* return_count = Child<QLineEdit>(d, "nreturns");
        auto* ratio = Child<QLabel>(d, "returnsRatio");
        return_count->setFocus();
        QTRY_VERIFY(return_count->hasFocus());
        return_count->selectAll();
        QTest::keyClicks(return_count, "4");
        QTest::keyClick(return_count, Qt::Key_Tab);
        QCOMPARE(c.parameters.return_count, 4);
        // 4 returns over 8 funds is 0.5, shown with two decimals. The expected text is built with
        // the regional forms so that the decimal sign matches.
        QCOMPARE(ratio->text(), QString::fromStdString(regional().FormatFixed(0.5, 2)) + " per fons");
        ClickOption(Child<QRadioButton>(d, "Tp3"));

        // Solved all the same; the report and the status line say the risks are too low.
        d->SolveProblem();
        d->WaitForSolve();
        // The expected warning is made from the same string resource as the program's, with 4
        // returns and 8 funds filled in.
        const QString warning = QString::fromStdString(FillIn(LoadResString(sid::kWarnFewReturns), {"4", "8"}));
        QVERIFY(d->reportLog()->toPlainText().contains(warning));
        QCOMPARE(m->StatusText(), "Solved! " + warning);

        // A shrinkage estimator from the keyboard: no longer singular.
        d->ShowPage(2);
        auto* estimator = Child<QComboBox>(d, "estimator");
        QCOMPARE(estimator->currentIndex(), 0);
        estimator->setFocus();
        QTRY_VERIFY(estimator->hasFocus());
        // Three steps from index 0 lead to index 3, the entry stored as "oas". Reordering the list
        // would break this loop before anything else.
        for (int i = 0; i < 3; ++i) QTest::keyClick(estimator, Qt::Key_Down);
        QCOMPARE(c.parameters.estimator, std::string("oas"));
        d->SolveProblem();
        d->WaitForSolve();
        // The whole status text is compared, not just its beginning, so a warning still appended
        // to it would fail here.
        QCOMPARE(m->StatusText(), QString("Solved!"));
        const QString report = d->reportLog()->toPlainText();
        QVERIFY(!report.contains(warning));
        QVERIFY(report.contains(
            QString::fromUtf8("Estimador de la covariància: contracció OAS, intensitat de contracció ")));
    }

    void aRefusedFieldStopsTheClickOnExecutar() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->ActiveDocument();
        d->ShowPage(2);
        auto* lag = Child<QLineEdit>(d, "lag");
        TypeInField(lag, QStringLiteral("0"));
        // Set up before the click, because pressing the mouse moves the focus out of the field and
        // the box comes up during that very event.
        auto seen = AnswerMessageBox(QMessageBox::Ok);
        QTest::mouseClick(Child<QPushButton>(d, "Exec"), Qt::LeftButton);
        // If a solve had been started by mistake, waiting for it here would bring its result page
        // forward in time for the check below to notice.
        d->WaitForSolve();
        QVERIFY(WaitFor([&] { return seen->seen; }));
        QTRY_VERIFY(lag->hasFocus());
        QCOMPARE(d->CurrPage(), 2);  // no solve ran
        // -1 is the error count of an analysis that has not been solved; a successful solve leaves
        // 0, as enterOnExecutarSolves checks.
        QCOMPARE(d->Solution().problem.solution.error_count, -1);
    }

    void enterOnExecutarSolves() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->OpenDocument(desk.SampleDocument());
        d->ShowPage(2);
        auto* exec = Child<QPushButton>(d, "Exec");
        // Tab order reaches the button from the fields.
        auto* smoothing = Child<QComboBox>(d, "suavitzat");
        smoothing->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), smoothing);
        QTest::keyClick(smoothing, Qt::Key_Tab);
        auto* estimator = Child<QComboBox>(d, "estimator");
        // A plain comparison is enough here: the Tab key moves the focus before keyClick returns.
        // The three checks together fix the order from the smoothing list to the estimator and on
        // to the button.
        QCOMPARE(QApplication::focusWidget(), estimator);
        QTest::keyClick(estimator, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), exec);
        // Space works on any Qt push button, but Return does so by itself only on a default or
        // auto-default one, so this key is worth a test of its own.
        QTest::keyClick(exec, Qt::Key_Return);
        d->WaitForSolve();
        QCOMPARE(d->CurrPage(), 5);
        QCOMPARE(d->Solution().problem.solution.error_count, 0);
    }

    // Takes one result page through its states in a row: empty log, error list, chart, report and
    // error list again. The order matters, because each state must leave nothing behind that shows
    // in the next.
    void resultPageStates() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->OpenDocument(desk.SampleDocument());
        QVERIFY(d);
        // A fresh analysis shows an empty log.
        QVERIFY(d->reportLog()->toPlainText().isEmpty());
        d->ShowPage(5);
        QVERIFY(d->reportLog()->isVisible() && !d->frontierChart()->isVisible());
        // Two error lines: an empty first line, then one line each.
        d->Solution().problem.add_error("first");
        d->Solution().problem.add_error("second");
        d->ShowResults();
        QCOMPARE(d->reportLog()->toPlainText(), QStringLiteral("\nfirst\nsecond"));
        // A frontier of 10 then 5 points: 11 then 6 points on the chart.
        Definition& c = d->CurrData();
        c.parameters.problem_type = kProblemFrontier;
        // The smaller frontier comes second on purpose: if the points of the first were kept, the
        // chart would show more than the 6 expected.
        for (int n : {10, 5}) {
            c.parameters.point_count = static_cast<int16_t>(n);
            d->Reload();  // the pages show the definition changed behind them
            d->SolveProblem();
            d->WaitForSolve();
            QCOMPARE(d->CurrPage(), 5);
            QVERIFY(d->frontierChart()->isVisible() && !d->reportLog()->isVisible());
            QCOMPARE(d->frontierChart()->Points().size(), n + 1);
            QCOMPARE(d->frontierChart()->AxisX()->titleText(), QStringLiteral("Risc (%)"));
            QCOMPARE(d->frontierChart()->AxisY()->titleText(), QStringLiteral("Rendibilitat (%)"));
            QVERIFY(!d->frontierChart()->chart()->legend()->isVisible());
        }
        // Ctrl+C, Ctrl+Shift+C and Alt+C copy the chart; Shift+C does not.
        const struct {
            Qt::KeyboardModifiers mods;
            bool copies;
        } keys[] = {{Qt::ControlModifier, true},
                    {Qt::ControlModifier | Qt::ShiftModifier, true},
                    {Qt::AltModifier, true},
                    {Qt::ShiftModifier, false}};
        d->frontierChart()->setFocus();
        for (const auto& k : keys) {
            // Text on the clipboard first, so that an image left by the previous key cannot pass
            // for a copy made by this one.
            QApplication::clipboard()->setText(QStringLiteral("before"));
            QTest::keyClick(d->frontierChart(), Qt::Key_C, k.mods);
            QCOMPARE(QApplication::clipboard()->mimeData()->hasImage(), k.copies);
        }
        // A maximum-return solve after the frontier shows the report.
        c.parameters.problem_type = kProblemMaxReturn;
        d->Reload();
        d->SolveProblem();
        d->WaitForSolve();
        QVERIFY(d->reportLog()->isVisible() && !d->frontierChart()->isVisible());
        QVERIFY(d->reportLog()->toPlainText().contains(QString::fromUtf8("Informe d'optimització")));
        // An error list after the report has the log's own plain look, not
        // the look of the report's first line.
        d->Solution().Reset();
        d->Solution().problem.add_error("error PL en recerca emax");
        d->ShowResults();
        QCOMPARE(d->reportLog()->toPlainText(), QStringLiteral("\nerror PL en recerca emax"));
        // Goes through each run of equally formatted text in each paragraph, since a format
        // carried over from the report's heading could affect just a part of the list. QFontInfo
        // gives the font actually used, not the one asked for.
        for (QTextBlock b = d->reportLog()->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                QVERIFY(f.fontWeight() <= QFont::Normal);
                QCOMPARE(QFontInfo(f.font()).pointSize(), QFontInfo(d->reportLog()->font()).pointSize());
            }
    }

    // A fund whose minimum is above its maximum: after "Executar" the page
    // says first what the message said (the fund and its two bounds), and
    // the solver's own lines only below, as the detail.
    void aDefinitionWithNoPortfolioIsExplainedOnTheResultPage() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* d = m->OpenDocument(desk.SampleDocument());
        QVERIFY(d && ShowTab(d, 3));
        auto* grid = Child<QTableView>(d, "DataGrid1");
        const QString fund = Text(grid, 0, 1);
        // The maximum is lowered to 10 first and the minimum then raised to 50, which leaves
        // bounds that no weight can meet. The grid accepts this and explains it in the cell's
        // tooltip; the refusal comes with the solve.
        TypeInCell(grid, 0, 2, "10");
        TypeInCell(grid, 0, 0, "50");
        const QString reason = fund + QString::fromUtf8(": el pes mínim (50.0 %) és superior al pes màxim (10.0 %)");
        QCOMPARE(At(grid, 0, 0).data(Qt::ToolTipRole).toString(), reason);
        QVERIFY(ShowTab(d, 2));
        ClickOption(Child<QRadioButton>(d, "Tp3"));
        // Answers as many boxes as come and keeps their texts in order, so the explanation can be
        // read as the first one even when a warning follows.
        MessageBoxAnswerer ok(QMessageBox::Ok);
        QTest::mouseClick(Child<QPushButton>(d, "Exec"), Qt::LeftButton);
        d->WaitForSolve();
        QCOMPARE(d->CurrPage(), 5);
        const QStringList boxes = ok.texts();  // then the daily-variation warning, if any
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(boxes[0], QString::fromUtf8("error: les restriccions no es poden satisfer\n\n") + reason);
        QVERIFY(d->Solution().problem.solution.error_count > 0);
        QString detail;
        // Each of the solver's lines gets its newline in front, so the text joins directly onto
        // the heading of the detail section in the comparison below.
        for (size_t i = 0; i < ErrorLines(d->Solution().problem); ++i)
            detail += u'\n' + QString::fromStdString(d->Solution().problem.get_error(i));
        // The expected page is an empty line, the text of the message box, an empty line, the
        // detail heading and then the solver's lines. The whole text is compared, so the order
        // counts as well.
        QCOMPARE(d->reportLog()->toPlainText(),
                 u'\n' + boxes[0] + QString::fromUtf8("\n\nDetall del càlcul:") + detail);
        QVERIFY(d->reportLog()->isVisible());
    }

    // Each problem type set on page 2 and solved by "Executar" shows what the
    // batch solver answers for the same document.
    void everyProblemTypeAsTheBatchSolver_data() {
        // An empty fixed value marks the types that take none: nothing is typed for them, and the
        // field is disabled anyway.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("fixed risk") << 0 << "15";
        QTest::newRow("fixed return") << 1 << "12";
        QTest::newRow("maximum return") << 2 << "";
        QTest::newRow("minimum risk") << 3 << "";
        QTest::newRow("frontier") << 4 << "12";
        QTest::newRow("optimal point") << 5 << "3";
    }
    // Solves the same problem twice, by hand in the window and by merivo-solve with the matching
    // settings, and compares what is shown. The document on disk is not saved in between; the
    // changes reach the batch solver through its arguments.
    void everyProblemTypeAsTheBatchSolver() {
        QFETCH(int, type);
        QFETCH(QString, fixed);
        Desktop desk;
        MainWindow* m = desk.Start();
        const QString doc = desk.SampleDocument();
        DocumentWindow* d = m->OpenDocument(doc);
        QVERIFY(d);
        QTabBar* bar = d->tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        ClickOption(Child<QRadioButton>(d, qPrintable(QStringLiteral("Tp%1").arg(type))));
        QStringList sets{QStringLiteral("tproblem=%1").arg(type)};
        if (!fixed.isEmpty()) {
            TypeInField(Child<QLineEdit>(d, "rvalue"), fixed);
            // The page has one field for all types, but the batch solver needs the name of the
            // member itself: type 5 with "3" gives tproblem=5 and tint=3, while types 0 and 1 both
            // use rvalue.
            const char* member = type == 4 ? "npunts" : type == 5 ? "tint" : "rvalue";
            sets << QStringLiteral("%1=%2").arg(QString::fromLatin1(member), fixed);
        }
        MessageBoxAnswerer ok(QMessageBox::Ok);  // the daily-variation warning, if any
        QTest::mouseClick(Child<QPushButton>(d, "Exec"), Qt::LeftButton);
        d->WaitForSolve();
        QCOMPARE(d->CurrPage(), 5);
        // A frontier is compared point by point and so is asked for as JSON; for the other types
        // the printed report itself is the thing to compare.
        const Solved batch = BatchSolve(doc, sets, type == 4);
        // Exit codes 0 and 1 both go on to the comparison, which decides. Any other code fails
        // here with the solver's output as the message.
        QVERIFY2(batch.exitCode == 0 || batch.exitCode == 1, qPrintable(batch.out));
        if (type == 4) {
            const QJsonArray frontier = QJsonDocument::fromJson(batch.out.toUtf8()).object()["frontier"].toArray();
            const QList<QPointF> pts = d->frontierChart()->Points();
            QCOMPARE(pts.size(), frontier.size());
            // 12 points asked for give 13 on the chart. The fixed number also keeps two empty
            // lists from passing as equal.
            QCOMPARE(pts.size(), 13);
            for (qsizetype i = 0; i < pts.size(); ++i) {
                // QCOMPARE on doubles allows a tiny relative difference, so the chart and the JSON
                // must agree to about twelve digits, not bit for bit.
                QCOMPARE(pts[i].x(), frontier[i].toObject()["risc"].toDouble());
                QCOMPARE(pts[i].y(), frontier[i].toObject()["rend"].toDouble());
            }
            return;
        }
        QVERIFY(d->reportLog()->isVisible());
        QCOMPARE(Plain(d->resultPage()->ReportText()), Plain(batch.out));
    }

    // The question comes for a changed document only: its text and answers.
    // Cancel keeps the window; Yes saves the pages as they stand (a bound
    // still in its cell too) and closes only when the save succeeds; No
    // closes without writing.
    void closeQuestion() {
        Desktop desk;
        MainWindow* m = desk.Start();
        // Untouched: closed without a question.
        {
            // The QPointer turns null when the subwindow is destroyed, which tells a window really
            // closed from one merely hidden, and keeps the test from using a dangling pointer.
            QPointer<QMdiSubWindow> sub = m->SubWindowOf(m->ActiveDocument());
            auto none = AnswerMessageBox(QMessageBox::Cancel, 300);
            sub->close();
            // Waits for both: the window gone and the 300 ms of the watcher over. Stopping at the
            // first would leave a question that comes late unnoticed.
            QVERIFY(WaitFor([&] { return sub.isNull() && none->timedOut; }, 2000));
            QVERIFY(!none->seen);
        }
        const QString doc = desk.SampleDocument();
        DocumentWindow* d = m->OpenDocument(doc);
        QPointer<QMdiSubWindow> sub = m->SubWindowOf(d);
        const QByteArray before = [&] {
            QFile f(doc);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QVERIFY(ShowTab(d, 3));
        auto* grid = Child<QTableView>(d, "DataGrid1");
        TypeInCell(grid, 0, 0, "12.5");
        grid->setCurrentIndex(At(grid, 1, 2));
        QTest::keyClicks(grid, "4");
        QVERIFY(grid->indexWidget(At(grid, 1, 2)));
        // The 4 opened the editor on the grid and the 2 goes to the editor itself, so the cell
        // reads 42 but is not committed. Saving has to pick it up from there.
        QTest::keyClicks(grid->indexWidget(At(grid, 1, 2)), "2");  // still being typed
        auto seen = AnswerMessageBox(QMessageBox::Cancel);
        // close() returns once the question has been answered, so the results can be checked
        // straight away.
        sub->close();
        QVERIFY(seen->seen);
        QCOMPARE(seen->text, QStringLiteral("Desitges guardar els canvis efectuats en el document exemple?"));
        QCOMPARE(seen->title, QStringLiteral("Tarquel"));
        QCOMPARE(seen->icon, QMessageBox::Warning);
        QCOMPARE(seen->buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QVERIFY(sub && sub->isVisible());
        QCOMPARE(ReadBack(doc), before);

        // Yes with a failing write (the file's name is a folder's): the window
        // stays, its changes still unsaved.
        const QString folder = desk.TempPath(QStringLiteral("a-folder"));
        QVERIFY(QDir().mkpath(folder));
        // A folder cannot be opened for writing as a file, which makes the save fail without
        // depending on permissions or a full disk.
        d->CurrData().document_name = folder.toStdString();
        {
            MessageBoxAnswerer answers(QMessageBox::Yes);  // the question, then the write failure (OK)
            sub->close();
            // Exactly two boxes: the question and the report of the failed write. One would mean
            // that the failure was passed over in silence.
            QCOMPARE(answers.texts().size(), 2);
        }
        QVERIFY(sub && sub->isVisible());
        QVERIFY(d->IsModified());
        QVERIFY(QFileInfo(folder).isDir());

        // Yes saves both bounds and closes.
        d->CurrData().document_name = doc.toStdString();
        // With the proper name back, the same changes are saved. This also shows that the
        // cancelled and the failed attempt lost nothing of what was typed.
        auto yes = AnswerMessageBox(QMessageBox::Yes);
        sub->close();
        QVERIFY(yes->seen);
        QVERIFY(WaitFor([&] { return sub.isNull(); }, 2000));
        // A second definition is read from the file, so the checks below speak of what was written
        // and not of what the window held in memory.
        Definition saved{Definition::NoBind{}};
        const QByteArray bytes = ReadBack(doc);
        // The string_view points into bytes and owns nothing, so the array has to outlive the
        // call.
        QCOMPARE(ReadPIMText(saved, std::string_view(bytes.constData(), size_t(bytes.size()))), Answer::Yes);
        // The grid counts rows from 0 and takes percentages, the definition counts funds from 1
        // and holds fractions: 12.5 typed in row 0 is 0.125 for fund 1, and the unfinished 42 in
        // row 1 is 0.42 for fund 2.
        QCOMPARE(saved.fund_bounds(1).min, 0.125);
        QCOMPARE(saved.fund_bounds(2).max, 0.42);

        // Yes on a never-saved document asks for a name: cancelling keeps it.
        DocumentWindow* fresh = m->NewDocument();
        // The tick makes the new document a changed one; untouched it would close without a
        // question, as at the start of this test.
        ClickTick(Child<QTreeView>(fresh, "ListView1"), 0);
        QPointer<QMdiSubWindow> freshSub = m->SubWindowOf(fresh);
        // Two modal windows come one after the other, and the casts rely on that order: first the
        // message box, answered Yes, then the file dialog, which is dismissed.
        AnswersInTurn answers({[](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); },
                               [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
        freshSub->close();
        QVERIFY(answers.done());
        QCOMPARE(answers.titles().at(1), QStringLiteral("Guardar com"));
        QVERIFY(freshSub && freshSub->isVisible());
    }

    void closeWithNoWritesNothing() {
        Desktop desk;
        MainWindow* m = desk.Start();
        const QString doc = desk.SampleDocument();
        DocumentWindow* d = m->OpenDocument(doc);
        const QByteArray before = ReadBack(doc);
        // Without a change there would be no question to answer No to.
        ClickTick(Child<QTreeView>(d, "ListView1"), 0);
        QPointer<QMdiSubWindow> sub = m->SubWindowOf(d);
        auto no = AnswerMessageBox(QMessageBox::No);
        sub->close();
        QVERIFY(no->seen);
        QVERIFY(WaitFor([&] { return sub.isNull(); }, 2000));
        QCOMPARE(ReadBack(doc), before);
    }

    // What goes wrong ends with the engine's message and a working window.
    void failuresLeaveAWorkingWindow() {
        Desktop desk;
        MainWindow* m = desk.Start();
        // The number of windows at the start. A refused document must leave it as it is, and the
        // one document that does open below raises it by one.
        const int windows = m->Documents().size();
        // A damaged file: its message, and no window left behind.
        const QString damaged = desk.TempPath(QStringLiteral("damaged.PIM"));
        {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("\"PIM Format v.1.0.0\"\r\n3\r\n\"localmaster.db\"\r\nrubbish\r\n");
        }
        {
            MessageBoxAnswerer ok(QMessageBox::Ok);
            QVERIFY(!m->OpenDocument(damaged));
            QVERIFY(!ok.texts().isEmpty());
        }
        QCOMPARE(m->Documents().size(), windows);
        // A document whose database is missing.
        const QString doc = desk.SampleDocument();
        // With the database removed from beside the sample and the copy placed in a folder without
        // one, the application's own folder is the place left where the relative name can be
        // found.
        QFile::remove(desk.TempPath(QStringLiteral("localmaster.db")));
        const QString lonely = desk.TempPath(QStringLiteral("sub/exemple.PIM"));
        QDir().mkpath(desk.TempPath(QStringLiteral("sub")));
        QFile::copy(doc, lonely);
        // The application folder has localmaster.db: the relative name is
        // found there. A name found nowhere is refused.
        QVERIFY(m->OpenDocument(lonely));
        {
            // Made from the readable sample with just the database name changed, so a refusal can
            // be put down to the missing database and not to a fault in the document.
            Definition nowhere{Definition::NoBind{}};
            QFile f(doc);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QCOMPARE(ReadPIMText(nowhere, std::string_view(bytes.constData(), size_t(bytes.size()))), Answer::Yes);
            nowhere.connect_string = "nowhere.db";
            QCOMPARE(nowhere.SaveFile(desk.TempPath(QStringLiteral("nowhere.PIM")).toStdString()), Answer::Yes);
        }
        {
            MessageBoxAnswerer ok(QMessageBox::Ok);
            QVERIFY(!m->OpenDocument(desk.TempPath(QStringLiteral("nowhere.PIM"))));
            QVERIFY2(ok.texts().join(u'\n').contains(QStringLiteral("No es possible obrir la base de dades")),
                     qPrintable(ok.texts().join(u'|')));
        }
        QCOMPARE(m->Documents().size(), windows + 1);
        // A missing report template: the log says where and why, the window works on.
        DocumentWindow* d = m->Documents().last();
        const QString tpl = QString::fromStdString(AppDataFile("plantilla.rtf"));
        const QString aside = desk.TempPath(QStringLiteral("plantilla.rtf"));
        // The template belongs to the application's folder and not to this test's temporary one,
        // so moving it affects every solve that needs a report until it is back.
        QVERIFY(QFile::rename(tpl, aside));
        d->CurrData().parameters.problem_type = kProblemMinRisk;
        d->SolveProblem();
        d->WaitForSolve();
        // Put back before anything is checked: a failing QVERIFY leaves the function at once, and
        // the tests after this one would then find no template.
        QFile::rename(aside, tpl);
        QVERIFY(d->reportLog()->toPlainText().startsWith(QString::fromStdString(AppFolder())));
        // The same window and definition again, now with the template in place: the earlier
        // failure must not have left anything that blocks a report.
        d->SolveProblem();
        d->WaitForSolve();
        QVERIFY(d->reportLog()->toPlainText().contains(QString::fromUtf8("Informe d'optimització")));
    }
};

// The .moc file has to be included after the class, because the class with Q_OBJECT is declared in
// this source file and not in a header.
MERIVO_QTEST_MAIN(DocumentWindowTest)
#include "tst_document_window.moc"
