// File > Exportar over real solves of the sample document in the real
// windows: the report as PDF (its text in the file) and RTF, the chart the
// result page shows as PNG, SVG and PDF (a picture, not a blank page), and
// every list of the solve as one workbook that a real spreadsheet opens.
#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include "analysis/analysis.h"
#include "document/document_window.h"
#include "reporting/tables.h"
#include "reporting/xlsx_book.h"
#include "lists/result_lists.h"
#include "shell/export_commands.h"
#include "shell/main_window.h"
#include "support_qt/desktop.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/qt_test_main.h"
#include "support_qt/spreadsheet.h"

using namespace merivo;
using namespace merivo::qtest;

namespace {

void Solve(DocumentWindow* doc, int problem_type) {
    doc->ShowPage(2);
    auto* option = doc->findChild<QRadioButton*>(QStringLiteral("Tp%1").arg(problem_type));
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    QVERIFY(option->isChecked());
    QTest::mouseClick(doc->findChild<QPushButton*>(QStringLiteral("Exec")), Qt::LeftButton);
    doc->WaitForSolve();
    QCOMPARE(doc->CurrPage(), 5);
}

QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The share of a picture's pixels that are not its background (the colour
// of its top left corner), and whether some are dark (lines and text).
struct Ink {
    double share = 0;
    bool dark = false;
};
Ink InkOf(const QImage& img) {
    Ink ink;
    if (img.isNull()) return ink;
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    const QRgb bg = rgb.pixel(0, 0);
    qint64 n = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            if (p == bg) continue;
            ++n;
            if (qGray(p) < 100) ink.dark = true;
        }
    ink.share = double(n) / (double(rgb.width()) * rgb.height());
    return ink;
}

// What a file shows, as a person opening it would see it.
QImage Picture(const QString& path) {
    const QString ext = QFileInfo(path).suffix();
    if (ext == u"png") return QImage(path);
    if (ext == u"svg") {
        QSvgRenderer svg(path);
        QImage img(svg.defaultSize().isEmpty() ? QSize(800, 600) : svg.defaultSize(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        svg.render(&p);
        return img;
    }
    // PDF: its first page drawn by poppler.
    const QString base = path + QStringLiteral("-page");
    Run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), path, base});
    return QImage(base + QStringLiteral(".png"));
}

}  // namespace

class ExportTest : public QObject {
    Q_OBJECT

private slots:
    void reportAsPdfAndRtf() {
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* doc = m->OpenDocument(desk.SampleDocument());
        QVERIFY(doc);
        Solve(doc, 3);
        QVERIFY(!ShownChart(*doc));  // the report is shown
        QTemporaryDir dir;

        const QString pdf = dir.filePath(QStringLiteral("informe.pdf"));
        QCOMPARE(QString::fromStdString(ExportReport(*doc->reportLog(), pdf)), QString());
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString text = Run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        // Every fund of the solution is named in the printed report.
        const Analysis& s = doc->Solution();
        QVERIFY(s.problem.fund_count > 0);
        for (const PriceSeries& S : s.series)
            QVERIFY2(text.contains(QString::fromStdString(S.name)), qPrintable(QString::fromStdString(S.name)));

        const QString rtf = dir.filePath(QStringLiteral("informe.rtf"));
        QCOMPARE(QString::fromStdString(ExportReport(*doc->reportLog(), rtf)), QString());
        QFile f(rtf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), doc->reportLog()->property("rtfText").toString());
    }

    void chartAsAPicture_data() {
        QTest::addColumn<QString>("name");
        for (const char* n : {"frontera.png", "frontera.svg", "frontera.pdf"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    void chartAsAPicture() {
        QFETCH(QString, name);
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* doc = m->OpenDocument(desk.SampleDocument());
        QVERIFY(doc);
        Solve(doc, 4);
        QWidget* chart = ShownChart(*doc);
        QVERIFY(chart && qobject_cast<QGraphicsView*>(chart));
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QCOMPARE(QString::fromStdString(ExportChart(*chart, path)), QString());
        if (name.endsWith(u"pdf") && QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed");
        const Ink ink = InkOf(Picture(path));
        // Axes, ticks, labels and the frontier: a few percent of the picture.
        QVERIFY2(ink.share > 0.01 && ink.dark, qPrintable(QString::number(ink.share)));

        // The file cannot be replaced: the message, and the picture stays.
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        const QByteArray before = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!ExportChart(*chart, path).empty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // File > Exportar with the workbook chosen: one sheet per list the solve
    // filled, read back by a real spreadsheet.
    void fileMenuWritesEveryListAsAWorkbook() {
        if (!HaveCalc()) QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed");
        Desktop desk;
        MainWindow* m = desk.Start();
        DocumentWindow* doc = m->OpenDocument(desk.SampleDocument());
        QVERIFY(doc);
        Solve(doc, 4);
        QTemporaryDir dir;
        const QString filter = QStringLiteral("Tots els llistats, llibre XLSX (*.xlsx)");
        auto seen = AnswerNext<QFileDialog>([&](QFileDialog* d) {
            QVERIFY(d->nameFilters().contains(filter));
            QVERIFY(d->nameFilters().contains(QStringLiteral("Imatge SVG (*.svg)")));  // the chart is shown
            d->selectNameFilter(filter);
            emit d->filterSelected(filter);
            d->setDirectory(dir.path());
            auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("llistats"));  // the kind's extension is added
            static_cast<QDialog*>(d)->accept();
        });
        m->Action("mnuFileExport")->trigger();
        QVERIFY(seen->seen);
        const QString book = dir.filePath(QStringLiteral("llistats.xlsx"));
        QVERIFY(QFileInfo::exists(book));

        QStringList want;
        for (const ListItem& item : kListItems) {
            const ResultTable t = ShowTable(doc->Solution(), item.code);
            if (!t.rows.empty()) want << QString::fromStdString(ValidSheetName(t.name, {}));
        }
        QVERIFY(want.contains(QStringLiteral("Frontera eficient")));
        QTemporaryDir out;
        const QStringList files = CalcToCsv(out, book, QString(), -1);
        QStringList sheets;
        for (const QString& f : files)
            sheets << QFileInfo(f).completeBaseName().mid(QStringLiteral("llistats-").size());
        want.sort();
        sheets.sort();
        QCOMPARE(sheets, want);
        // The frontier's sheet: a heading row and one row per point.
        for (const QString& f : files)
            if (f.endsWith(QStringLiteral("-Frontera eficient.csv")))
                QCOMPARE(Lines(f).size(), doc->Solution().problem.parameters.point_count + 2);
    }
};

MERIVO_QTEST_MAIN(ExportTest)
#include "tst_export.moc"
