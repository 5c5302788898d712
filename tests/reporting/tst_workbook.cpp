// Workbooks the program writes, opened by a real spreadsheet (LibreOffice
// Calc, headless): sheet names the spreadsheet would refuse or that had to
// be cut (and their notes), texts with
// markup and control characters, extreme and missing numbers, dates and
// flags, every cell read back.
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <limits>

#include "analysis/analysis.h"
#include "core/regional.h"
#include "reporting/export.h"
#include "reporting/tables.h"
#include "support/price_lists.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/spreadsheet.h"

using namespace merivo;
using qtest::CsvFields;

namespace {

// Funds whose names a workbook has to escape, over four days, with prices
// a spreadsheet has to take exactly or as texts.
void FillAwkward(Analysis& s) {
    const double inf = std::numeric_limits<double>::infinity();
    test::FillPrices(s,
                     {
                         {"Renda & <fixa> \"curta\"", {-1.5e-300, 1e300, 0.1, -123456.789}},
                         {"tab\tctl\x01 i\x1F fi", {std::numeric_limits<double>::denorm_min(), -0.0, 1.0 / 3, 42}},
                         {"_x0041_ literal, \xE2\x82\xAC", {std::nan(""), inf, -inf, 1.7976931348623157e308}},
                         {"  espais  ", {2.2250738585072014e-308, -9.87654321e-9, 1, 2}},
                     },
                     Date::FromYmd(1999, 12, 30));
}

}  // namespace

class WorkbookTest : public QObject {
    Q_OBJECT

private slots:
    void init() { SetRegional(Regional{}); }

    void everySheetAndCellReadsBack() {
        if (!qtest::HaveCalc()) QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed");
        Analysis s;
        FillAwkward(s);
        const ResultTable prices = ShowPrices(s);
        const ResultTable flags = ShowInterpolations(s);
        QCOMPARE(prices.rows.size(), size_t(4));
        // The same prices under names a spreadsheet would refuse or confuse.
        struct Named {
            const char* name;
            const char* sheet;
            bool cut = false;  // and given in full in a note
        };
        const Named names[] = {
            {"Preus", "Preus"},
            {"Preus: 1/2 [a]*?\\", "Preus_ 1_2 _a____"},
            {"preus", "preus (2)"},
            {"PREUS", "PREUS (3)"},
            {"Preus dels fons en cada dia de la s\xC3\xA8rie", "Preus dels fons en cada dia de", true},
            {"Matriu volatilitats i correlacions", "Matriu volatilitats i", true},
            {"\xC4\xBFlista \xC5\x9B", "\xC4\xBFlista \xC5\x9B"},  // letters past U+00FF
            {"'History'", "History (2)"},
        };
        std::vector<ResultTable> tables;
        for (const Named& n : names) {
            tables.push_back(prices);
            tables.back().name = n.name;
        }
        std::vector<const ResultTable*> sheets;
        for (const ResultTable& t : tables) sheets.push_back(&t);
        sheets.push_back(&flags);

        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("llibre.xlsx"));
        QCOMPARE(QString::fromStdString(WriteXlsx(book.toStdString(), sheets)), QString());
        const QStringList files = qtest::CalcToCsv(dir, book, QString(), -1, true);
        QMap<QString, QString> bySheet;
        for (const QString& f : files) bySheet[QFileInfo(f).completeBaseName().mid(7)] = f;  // after "llibre-"
        QStringList want;
        for (const Named& n : names) want << QString::fromUtf8(n.sheet);
        want << QString::fromStdString(flags.name);
        want.sort();
        QCOMPARE(bySheet.keys(), want);

        for (const Named& n : names) {
            const QString sheet = QString::fromUtf8(n.sheet);
            const QStringList lines = qtest::Lines(bySheet[sheet]);
            QCOMPARE(lines.size(), 5);
            QStringList headings;
            for (const std::string& h : prices.headings) headings << QString::fromStdString(h);
            QCOMPARE(CsvFields(lines[0]), headings);
            for (size_t r = 0; r < prices.rows.size(); ++r) {
                const TableRow& row = prices.rows[r];
                const QString& line = lines[int(r) + 1];
                const QStringList c = CsvFields(line);
                QCOMPARE(c.size(), prices.nc);
                // A date, shown in the spreadsheet's own month/day/year form.
                QCOMPARE(QDate::fromString(c[0], QStringLiteral("MM/dd/yyyy")),
                         QDate::fromString(QString::fromStdString(row.label), QStringLiteral("dd/MM/yyyy")));
                for (int k = 1; k < prices.nc; ++k) {
                    const double want = row.values[size_t(k)];
                    const QString where = QStringLiteral("%1 row %2 column %3: %4").arg(sheet).arg(r).arg(k).arg(c[k]);
                    if (!std::isfinite(want)) {
                        // The list's own text, as a text.
                        const QString text = QString::fromStdString(row.cells[size_t(k - 1)]);
                        QCOMPARE(c[k], text);
                        QVERIFY2(line.contains(u'"' + text + u'"'), qPrintable(where));
                        continue;
                    }
                    bool ok = false;
                    const double got = c[k].toDouble(&ok);
                    QVERIFY2(ok && !line.contains(u'"' + c[k] + u'"'), qPrintable(where));
                    // The spreadsheet shows 15 digits; the exact value is the workbook's.
                    QVERIFY2(std::abs(got - want) <= 1e-14 * std::abs(want), qPrintable(where));
                }
            }
        }

        // The sheets whose names were cut carry the name in full in a note
        // on their first cell; the others carry none.
        QMap<QString, QStringList> notes;
        for (const QString& sheet : want) notes[sheet];
        QFile flat(qtest::CalcToFlatOds(dir, book));
        QVERIFY(flat.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&flat);
        QString sheet;
        int cell = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            if (xml.qualifiedName() == u"table:table") {
                sheet = xml.attributes().value(QStringLiteral("table:name")).toString();
                cell = 0;
            } else if (xml.qualifiedName() == u"table:table-cell") {
                ++cell;
            } else if (xml.qualifiedName() == u"office:annotation") {
                QString text;
                while (!(xml.isEndElement() && xml.qualifiedName() == u"office:annotation") && !xml.atEnd()) {
                    xml.readNext();
                    if (xml.isStartElement() && xml.qualifiedName() == u"text:p") text += xml.readElementText();
                }
                notes[sheet] << QStringLiteral("cell %1: %2").arg(cell).arg(text);
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QMap<QString, QStringList> wantNotes;
        for (const QString& sheet : want) wantNotes[sheet];
        for (const Named& n : names)
            if (n.cut)
                wantNotes[QString::fromUtf8(n.sheet)]
                    << QStringLiteral("cell 1: Nom complet del full: ") + QString::fromUtf8(n.name);
        QCOMPARE(notes, wantNotes);

        // Flags as the spreadsheet's own truth values.
        const QStringList lines = qtest::Lines(bySheet[QString::fromStdString(flags.name)]);
        QCOMPARE(lines.size(), 5);
        for (size_t r = 0; r < flags.rows.size(); ++r) {
            const QStringList c = CsvFields(lines[int(r) + 1]);
            for (int k = 1; k < flags.nc; ++k)
                QCOMPARE(c[k], flags.rows[r].values[size_t(k)] != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        }
    }
};

MERIVO_QTEST_MAIN(WorkbookTest)
#include "tst_workbook.moc"
