// What the results page prints, and the report's grids as a word processor
// and our own print lay them out: every covariance stands under its own
// fund's heading, with 50-character names, read back from the PDF's words.
#include <QAccessible>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextEdit>
#include <QtTest>

#include "analysis/analysis.h"
#include "document/document_window.h"
#include "document/result_page.h"
#include "model/definition.h"
#include "reporting/report.h"
#include "shell/main_window.h"
#include "support/funddb_fixture.h"
#include "support_qt/desktop.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;
using namespace merivo::qtest;

namespace {

constexpr int kFunds = 12, kReturns = 120;

// "F07 " and then words up to 50 characters: the first word names the fund
// wherever a heading or a row name wraps.
std::vector<std::string> LongNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= kFunds; ++i) {
        std::string n = QString::asprintf("F%02d Renda Variable Europea Creixement Sostenible Global", i).toStdString();
        names.push_back(n.substr(0, 50));
    }
    return names;
}

struct Word {
    QString text;
    double x0, y0, x1, y1;  // points; y counted down through the pages one after another
};

// The words of a PDF with their boxes (pdftotext -bbox), pages stacked.
std::vector<Word> PdfWords(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000)) return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<Word> words;
    static const QRegularExpression re(
        QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">|)re"
                       R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    double offset = -1, height = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) {
            offset += height + 1;
            height = m.captured(2).toDouble();
            continue;
        }
        words.push_back({m.captured(7), m.captured(3).toDouble(), m.captured(4).toDouble() + offset,
                         m.captured(5).toDouble(), m.captured(6).toDouble() + offset});
    }
    return words;
}

// Every figure of the covariance grid in the PDF: in the row of the fund whose
// name starts level with it, under the heading whose first word starts at its
// left edge nearest above it, and showing that pair's covariance. Returns
// the faults found ("" when none) and counts the figures.
QString CheckGrid(const std::vector<Word>& words, const Analysis& s, int& figures) {
    static const QRegularExpression fund(QStringLiteral("^F(\\d\\d)$"));
    static const QRegularExpression figure(QStringLiteral("^-?\\d[.,]\\d\\dE[-+]\\d\\d$"));
    double nameColumn = 1e9;
    for (const Word& w : words)
        if (fund.match(w.text).hasMatch()) nameColumn = std::min(nameColumn, w.x0);
    QStringList faults;
    figures = 0;
    for (const Word& f : words) {
        if (!figure.match(f.text).hasMatch()) continue;
        ++figures;
        const Word* row = nullptr;
        const Word* head = nullptr;
        for (const Word& w : words) {
            if (!fund.match(w.text).hasMatch()) continue;
            if (std::abs(w.x0 - nameColumn) < 2 && std::abs(w.y0 - f.y0) < 2) row = &w;
            if (w.x0 > nameColumn + 2 && std::abs(w.x0 - f.x0) < 2 && w.y1 <= f.y0 && (!head || w.y1 > head->y1))
                head = &w;
        }
        if (!row || !head) {
            faults << QStringLiteral("%1 at (%2, %3) has no %4")
                          .arg(f.text)
                          .arg(f.x0)
                          .arg(f.y0)
                          .arg(row ? "heading" : "row");
            continue;
        }
        const int r = fund.match(row->text).captured(1).toInt(), c = fund.match(head->text).captured(1).toInt();
        Marker m;
        m.code = kItemCovariance;
        m.index = (r - 1) * s.problem.fund_count + c;
        const QString want = QString::fromStdString(ItemText(m, s));
        if (f.text != want)
            faults << QStringLiteral("row F%1 under F%2 shows %3, not %4").arg(r).arg(c).arg(f.text, want);
    }
    return faults.mid(0, 8).join(u'\n');
}

struct LongNamesDesktop {
    test::TempFundDb db{
        test::RandomWalkFundData({{"Gestora de Noms Llargs", LongNames()}}, Date::FromYmd(2019, 1, 7), kReturns + 20)};
    Desktop desk;
    MainWindow* main = nullptr;
    DocumentWindow* doc = nullptr;

    // Solved as problem_type: the minimum-risk report, or a frontier.
    bool Solve(int problem_type) {
        main = desk.Start();
        doc = main->NewDocument();
        Definition& c = doc->CurrData();
        c.BindDatabase(SourceType::File, db.path());
        c.select_funds(std::vector<bool>(kFunds, true));
        c.parameters.problem_type = static_cast<ProblemType>(problem_type);
        c.parameters.point_count = 20;
        c.parameters.return_count = kReturns;
        c.parameters.lag = 1;
        Date last = Date::FromYmd(2019, 1, 7);
        for (int n = 1; n < kReturns + 20; last = last + 1)
            if (!(last + 1).IsWeekend()) ++n;
        c.parameters.last_date = last;
        doc->Reload();
        doc->SolveProblem();
        doc->WaitForSolve();
        return doc->Solution().problem.solution.error_count == 0;
    }

    // File > Imprimir into a PDF file, the dialog accepted.
    bool Print(const QString& pdf) {
        QPrinter* printer = main->Printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        auto a = AnswerNext<QPrintDialog>([](QPrintDialog* dlg) { dlg->accept(); });
        main->Action("mnuFilePrint")->trigger();
        return a->seen && QFileInfo(pdf).size() > 0;
    }
};

}  // namespace

class ReportPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        for (const char* tool : {"pdftotext", "pdftoppm", "soffice"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing (.ci/deps.sh installs it)").arg(tool)));
    }

    void longNamesStandOverTheirFiguresInOurPrintAndInAWordProcessor() {
        LongNamesDesktop t;
        QVERIFY(t.Solve(kProblemMinRisk));
        const Analysis& s = t.doc->Solution();
        // A screen reader reads the figures, not the view's row objects.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t.doc->reportLog());
        QVERIFY(a && a->textInterface());
        const QString read = a->textInterface()->text(0, a->textInterface()->characterCount());
        QCOMPARE(read, t.doc->resultPage()->ReportText());
        QVERIFY(!read.contains(QChar::ObjectReplacementCharacter));
        Marker m;
        m.code = kItemCovariance;
        m.index = 1;  // the first row's first figure
        QVERIFY2(read.contains(QString::fromStdString(s.get_series(0).name) + u'\t' +
                               QString::fromStdString(ItemText(m, s))),
                 qPrintable(read.left(2000)));
        // Our own layout, as printed.
        const QString printed = t.desk.TempPath(QStringLiteral("printed.pdf"));
        QVERIFY(t.Print(printed));
        int figures = 0;
        QString faults = CheckGrid(PdfWords(printed), s, figures);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        QCOMPARE(figures, kFunds * kFunds);

        // The same report opened by a word processor.
        const QString rtf = t.desk.TempPath(QStringLiteral("informe.rtf"));
        {
            QFile f(rtf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(t.doc->reportLog()->property("rtfText").toString().toUtf8());
        }
        QProcess lo;
        lo.setProcessEnvironment([&] {
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            e.insert(QStringLiteral("HOME"), t.desk.TempPath(QStringLiteral("lo")));
            return e;
        }());
        // A profile of its own: two word processors on one profile hand the
        // job to the first, which may be another test's, and write nothing.
        lo.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") + t.desk.TempPath(QStringLiteral("lo/profile")),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                  QStringLiteral("--outdir"), t.desk.TempPath(QStringLiteral(".")), rtf});
        QVERIFY(lo.waitForFinished(120000));
        const QString converted = t.desk.TempPath(QStringLiteral("informe.pdf"));
        QVERIFY2(QFileInfo(converted).size() > 0, lo.readAllStandardError().constData());
        faults = CheckGrid(PdfWords(converted), s, figures);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        QCOMPARE(figures, kFunds * kFunds);
    }

    void aFrontierPrintsItsChart() {
        LongNamesDesktop t;
        QVERIFY(t.Solve(kProblemFrontier));
        QVERIFY(t.doc->resultPage()->ShowsChart());
        const QString pdf = t.desk.TempPath(QStringLiteral("frontera.pdf"));
        QVERIFY(t.Print(pdf));
        // The chart's axis titles are on the page...
        bool risk = false, ret = false;
        for (const Word& w : PdfWords(pdf)) {
            risk = risk || w.text == QStringLiteral("Risc");
            ret = ret || w.text == QStringLiteral("Rendibilitat");
        }
        QVERIFY(risk && ret);
        // ...and so is its picture: axes, grid and the coloured curve.
        QProcess p;
        p.start(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-singlefile"), pdf,
                 t.desk.TempPath(QStringLiteral("page"))});
        QVERIFY(p.waitForFinished(60000));
        QImage page(t.desk.TempPath(QStringLiteral("page.png")));
        QVERIFY(!page.isNull());
        int inked = 0, curve = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb px = page.pixel(x, y);
                inked += qGray(px) < 200;
                curve += qBlue(px) > qRed(px) + 60;
            }
        QVERIFY2(inked > 500 && curve > 100, qPrintable(QStringLiteral("%1 %2").arg(inked).arg(curve)));
    }
};

MERIVO_QTEST_MAIN(ReportPrint)
#include "tst_report_print.moc"
