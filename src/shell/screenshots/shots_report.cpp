// The report with long fund names, and what printing a frontier puts on paper.
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTextEdit>

#include "analysis/analysis.h"
#include "document/document_window.h"
#include "document/result_page.h"
#include "optimiser/problem_types.h"
#include "shell/main_window.h"
#include "shell/screenshots/shots.h"

namespace merivo::shots {
namespace {

// Names as long as fund names get (up to 50 characters).
const char* const kLongNames[] = {
    "Accions Globals Mercats Emergents Dividend Alt",
    "Euro Dividend Aristòcrates Europa Classe A (EUR)",
    "Renda Fixa Curta Termini Govern Zona Euro",
    "Tecnologia Creixement Global Innovació Disruptiva",
    "Mixt Prudent Sostenible ISR Classe Institucional",
    "Infraestructures Cotitzades Globals Cobert EUR",
    "Salut i Biotecnologia Mundial Classe Acumulació",
    "Petites Empreses Europees Valor Oportunitats",
    "Bons Corporatius Grau d'Inversió Curta Durada",
    "Matèries Primeres i Energia Transició Climàtica",
    "Immobiliari Cotitzat Europa i Amèrica del Nord",
    "Consum Discrecional Marques Globals Premium",
    "Renda Variable Japó Cobertura de Divisa EUR",
    "Deute Emergent Moneda Local Classe Distribució",
    "Finances i Assegurances Europa Classe B",
    "Aigua i Recursos Naturals Sostenibles Globals",
    "Renda Variable Estats Units Gran Capitalització",
    "Monetari Euro Liquiditat Diària Institucional",
    "Robòtica, Automatització i Intel·ligència Artificial",
    "Retorn Absolut Multiestratègia Volatilitat Baixa",
};

// Prints the page of doc to a PDF and writes as name.png its first page, or
// the first that holds the text showing.
bool PrintPage(Context& ctx, DocumentWindow* doc, const QString& name, const QString& showing = QString()) {
    // The PDF is only a step towards the picture: it lies in the temporary folder under the shot's
    // name and is removed again once the page has been drawn from it.
    const QString pdf = QDir::temp().filePath(name + QStringLiteral(".pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    doc->resultPage()->Print(&printer, false);
    const QString base = QDir(ctx.folder).filePath(name);
    int page = 1;
    // Each turn asks pdftotext for the text of page k alone. With the text on page 3, k = 1 and k
    // = 2 find nothing and k = 3 sets page to 3. An empty showing skips the loop, and a run that
    // fails, takes over a minute or finds nothing by page 49 leaves page at 1.
    for (int k = 1; !showing.isEmpty() && k < 50; ++k) {
        QProcess t;
        t.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(k), QStringLiteral("-l"),
                                              QString::number(k), pdf, QStringLiteral("-")});
        if (!t.waitForFinished(60000) || t.exitCode() != 0) break;
        if (QString::fromUtf8(t.readAllStandardOutput()).contains(showing)) {
            page = k;
            break;
        }
    }
    QProcess p;
    // -singlefile keeps pdftoppm from adding a page number to the name, so the picture is exactly
    // base plus ".png", the name tested below. -f and -l both carry page, so one page is drawn.
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"),
                                         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                         QString::number(page), QStringLiteral("-singlefile"), pdf, base});
    const bool ok = p.waitForFinished(60000) && p.exitCode() == 0 && QFile::exists(base + QStringLiteral(".png"));
    QFile::remove(pdf);
    return ok;
}

}  // namespace

// The sample's minimum-risk report with its funds under long names: the
// grids of coefficients and covariances, their headings wrapped in their
// columns, every figure under its fund.
MERIVO_SHOT(32, "report_long_names") {
    if (!ctx.sample) return false;
    ctx.sample->SolveProblem();
    ctx.sample->WaitForSolve();
    Analysis& s = ctx.sample->Solution();
    // A failed solve or a frontier has no such report. Leaving here is harmless to later shots, as
    // no name has been changed yet.
    if (s.problem.solution.error_count != 0 || GivesFrontier(s.problem.parameters.problem_type)) return false;
    // The names are changed in the sample's own solution, reached by reference, so the old ones
    // are kept by index and must be put back before the shot ends.
    std::vector<std::string> kept;
    for (size_t i = 0; i < s.series.size(); ++i) {
        kept.push_back(s.series[i].name);
        // The twenty names go round again when there are more series: series 20 gets name 0.
        s.series[i].name = kLongNames[i % std::size(kLongNames)];
    }
    ctx.sample->ShowResults();
    QMdiSubWindow* sub = ctx.main->SubWindowOf(ctx.sample);
    ctx.main->MdiArea()->setActiveSubWindow(sub);
    sub->raise();
    const QSize size = sub->size();
    // The width stays and the height grows to at least 720: a window 600 high becomes 720, one 900
    // high stays so.
    sub->resize(size.width(), std::max(size.height(), 720));
    QTextEdit* log = ctx.sample->reportLog();
    // Down to the coefficient grid.
    log->setTextCursor(log->document()->find(QStringLiteral("Coeficients de cada")));
    // cursorRect() counts from the top of the visible part, so the bar's value is added to get the
    // place in the whole text; the 8 leaves a small gap above. With the cursor at 300 and the bar
    // at 100, the bar goes to 392.
    log->verticalScrollBar()->setValue(log->cursorRect().top() + log->verticalScrollBar()->value() - 8);
    ctx.Settle();
    bool ok = ctx.Grab(sub);
    log->setTextCursor(log->document()->find(QStringLiteral("Matriu de covari")));
    log->verticalScrollBar()->setValue(log->cursorRect().top() + log->verticalScrollBar()->value() - 8);
    ctx.Settle();
    // The call stands before "&& ok" so that this picture is still taken when the one before it
    // failed. The print below does the same.
    ok = ctx.Grab(sub, QStringLiteral("report_long_names_covariances")) && ok;
    ok = PrintPage(ctx, ctx.sample, QStringLiteral("print_report_long_names"), QStringLiteral("Matriu")) && ok;
    // The names go back before the last ShowResults(), so that the report is shown again with the
    // real ones.
    for (size_t i = 0; i < kept.size(); ++i) s.series[i].name = kept[i];
    sub->resize(size);
    ctx.sample->ShowResults();
    return ok;
}

// File > Imprimir on a frontier: the chart on the page.
MERIVO_SHOT(42, "print_frontier") {
    // No text is looked for here, so the first printed page is the one written.
    return ctx.WithFrontier(40, [&] { return PrintPage(ctx, ctx.sample, QStringLiteral("print_frontier")); });
}

}  // namespace merivo::shots
