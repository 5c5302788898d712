// Window texts from the string table, on real widgets.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

#include "widgets/form_texts.h"
#include "support_qt/qt_test_main.h"

using merivo::LoadFormTexts;

// A widget's "tag", its tooltip or a menu's caption can hold a number, which LoadFormTexts
// replaces with the text of that number. The tests build small forms with numbers in these places,
// load the texts once and compare. What is not a number, or has no text, has to stay as it was
// designed.
class FormTexts : public QObject {
    Q_OBJECT
private slots:
    // Two readings of the same text. The strict one takes the whole text as a number or refuses
    // it; the leading one takes the digits in front and gives 0 when there are none. "1134abc" is
    // thus refused by the first and 1134 for the second.
    void conversions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("strict");  // -1: refused
        QTest::addColumn<int>("leading");
        QTest::newRow("plain") << "1077" << 1077 << 1077;
        QTest::newRow("blanks around") << "  1077 " << 1077 << 1077;
        QTest::newRow("trailing letters") << "1134abc" << -1 << 1134;
        QTest::newRow("empty") << "" << -1 << 0;
        QTest::newRow("text") << "abc" << -1 << 0;
        // A tie is rounded to the even neighbour, so 1076.5 becomes 1076 and not 1077. The leading
        // reading gets the same number by stopping at the point.
        QTest::newRow("half to even") << "1076.5" << 1076 << 1076;
        // The strict reading knows exponents, 1e3 being 1000; the leading one stops at the "e" and
        // gives 1.
        QTest::newRow("exponent") << "1e3" << 1000 << 1;
        // Only the strict reading has a range: an id has to fit into 16 bits.
        QTest::newRow("outside 16 bits") << "70000" << -1 << 70000;
        QTest::newRow("designed separator") << "-" << -1 << 0;
    }
    void conversions() {
        QFETCH(QString, text);
        QFETCH(int, strict);
        QFETCH(int, leading);
        auto s = merivo::StrictId(text);
        // StrictId gives an empty optional for a refused text, which -1 stands for in the table.
        QCOMPARE(s.value_or(-1), strict);
        QCOMPARE(merivo::LeadingNumber(text), leading);
    }

    void controlsTakeTheirTexts() {
        QWidget form;
        // The form itself takes part: its tag gives the window title.
        form.setProperty("tag", "1178");
        auto* label = new QLabel("designed", &form);
        label->setProperty("tag", "1077");
        label->setToolTip("1128");
        // With neither tag nor tooltip, it must keep its text and must not be given a tooltip.
        auto* bare = new QLabel("keeps", &form);
        auto* lettered = new QLabel("label keeps", &form);
        // The same tag as on the button lenient below, with the opposite result: a label needs a
        // strict number and keeps its text, while a button takes the leading 1134.
        lettered->setProperty("tag", "1134abc");
        auto* button = new QPushButton("designed", &form);
        button->setProperty("tag", "1197");
        button->setToolTip("1134");
        auto* lenient = new QPushButton("designed", &form);
        lenient->setProperty("tag", "1134abc");
        auto* edit = new QLineEdit("typed", &form);
        // A line edit's text belongs to the user, so the tag must not replace it; its tooltip is
        // loaded like the others.
        edit->setProperty("tag", "1077");
        edit->setToolTip("1128");
        auto* absent = new QPushButton("designed", &form);
        // No text is found for this number, and the button keeps its caption instead of losing it.
        absent->setProperty("tag", "999");
        auto* fontId = new QGroupBox("designed", &form);
        // This number leaves the title alone, while 1076 on the group box below replaces it.
        fontId->setProperty("tag", "20");
        auto* frame = new QGroupBox("designed", &form);
        frame->setProperty("tag", "1076");

        LoadFormTexts(&form);

        QCOMPARE(form.windowTitle(), QString::fromUtf8("Investigació del suavitzat"));
        QCOMPARE(label->text(), QString::fromUtf8("Última data"));
        QCOMPARE(label->toolTip(), QString::fromUtf8("última data del históric"));
        QCOMPARE(bare->text(), QString("keeps"));
        QVERIFY(bare->toolTip().isEmpty());
        QCOMPARE(lettered->text(), QString("label keeps"));
        QCOMPARE(button->text(), QString("Executar"));
        QCOMPARE(button->toolTip(), QString::fromUtf8("insertar nova restricció linial"));
        QCOMPARE(lenient->text(), QString::fromUtf8("insertar nova restricció linial"));
        QCOMPARE(edit->text(), QString("typed"));
        QCOMPARE(edit->toolTip(), QString::fromUtf8("última data del históric"));
        QCOMPARE(absent->text(), QString("designed"));
        QCOMPARE(fontId->title(), QString("designed"));
        QCOMPARE(frame->title(), QString::fromUtf8("Paràmetres optimització"));
    }

    void menusToolbarsTabsAndHeadings() {
        QMainWindow form;
        // Menus and their actions have no tag: the caption is itself the number.
        QMenu* file = form.menuBar()->addMenu("1000");
        QAction* newDoc = file->addAction("1001");
        // Text and tooltip have separate numbers, because the menu's text carries an access key,
        // "&Nuevo", and the tooltip must not.
        newDoc->setToolTip("1037");
        QAction* sep = file->addSeparator();
        QMenu* sub = file->addMenu("1160");
        QAction* jet = sub->addAction("1161");
        QAction* plain = file->addAction("Plain");
        QToolBar* bar = form.addToolBar("tools");
        // The action sits in the menu and on the toolbar at once. It gets its text through the
        // menu; DB, which is on the toolbar alone, keeps its own.
        bar->addAction(newDoc);
        QAction* db = bar->addAction("DB");
        db->setToolTip("Conectar-se a una base de dades");

        auto* tabs = new QTabWidget;
        form.setCentralWidget(tabs);
        // Differs from the form's font, so that it shows which widgets take the form's font and
        // which keep theirs.
        QFont designed("Serif", 17);
        tabs->setFont(designed);
        auto* page = new QWidget;
        tabs->addTab(page, "1");
        // The number for a tab is in its data, not in its caption: "1110" gives "&Principal", and
        // the "1" shown until then is not looked up.
        tabs->tabBar()->setTabData(0, "1110");
        tabs->setTabToolTip(0, "1145");
        auto* inPage = new QLabel("x", page);
        inPage->setProperty("tag", "1080");
        inPage->setFont(designed);
        auto* view = new QTableView(page);
        // Two columns without headings of their own, which Qt numbers "1" and "2".
        QStandardItemModel model(0, 2);
        view->setModel(&model);
        // One entry for each column, in order. "nope" is no number, so the second column stays at
        // its default heading "2".
        view->setProperty("columnTags", QStringList{"1087", "nope"});

        LoadFormTexts(&form);

        QCOMPARE(file->title(), QString("&Archivo"));
        QCOMPARE(newDoc->text(), QString("&Nuevo"));
        QCOMPARE(newDoc->toolTip(), QString("Nuevo"));
        QVERIFY(sep->isSeparator());
        QCOMPARE(sub->title(), QString::fromUtf8("&Conexió a una nova DB"));
        QCOMPARE(jet->text(), QString("Tipus Jet"));
        QCOMPARE(plain->text(), QString("Plain"));
        QCOMPARE(db->text(), QString("DB"));  // toolbar captions are never changed
        QCOMPARE(db->toolTip(), QString("Conectar-se a una base de dades"));
        QCOMPARE(tabs->tabText(0), QString("&Principal"));
        QCOMPARE(tabs->tabToolTip(0), QString::fromUtf8("Pàgina principal"));
        QCOMPARE(inPage->text(), QString("Lambda"));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("min (%)"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("2"));
        // The tab strip keeps its own font; the labels take the window's.
        QCOMPARE(tabs->font(), designed);
        QCOMPARE(inPage->font(), form.font());
    }
};

MERIVO_QTEST_MAIN(FormTexts)
#include "tst_form_texts.moc"
