/*
 * Turns what the active document shows into a file the user names in a save dialog.
 * ExportActiveDocument offers kinds according to whether a chart is in view, settles the target's
 * suffix, and by that suffix calls ExportLists, ExportChart or ExportReport. Charts and reports
 * are built whole in memory and written through Put; the lists go out through WriteXlsx. Errors
 * travel back as strings, empty for success, and the command shows them. Between exports the
 * folder last used is kept in g_lastFolder.
 */
#include "shell/export_commands.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QImage>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <QTextDocument>
#include <QTextEdit>

#include "analysis/analysis.h"
#include "core/files.h"
#include "core/host.h"
#include "core/strings.h"
#include "document/document_window.h"
#include "document/result_page.h"
#include "model/definition.h"
#include "reporting/export.h"
#include "reporting/tables.h"
#include "lists/result_lists.h"
#include "lists/rtf_writer.h"
#include "widgets/busy_pointer.h"
#include "widgets/file_dialog.h"
#include "widgets/twips.h"
#include "shell/command_errors.h"
#include "shell/main_window.h"

namespace merivo {

namespace {

// ReplaceFile's error number, 0 for success, becomes the message's ending; callers pass the string
// on, so empty means written.
std::string Put(const QString& path, const QByteArray& bytes) {
    const std::string p = QFile::encodeName(path).toStdString();
    if (int e = ReplaceFile(p, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
        return "No s'ha pogut escriure el fitxer " + path.toStdString() + ": " + SystemErrorText(e);
    return {};
}

QString Suffix(const QString& path) { return QFileInfo(path).suffix().toLower(); }

// The widget drawn into target, its shape kept. A graphics view (every Qt
// chart is one) draws its scene, so SVG and PDF keep lines and text as such.
void Paint(QWidget& w, QPainter& p, const QRectF& target) {
    if (auto* view = qobject_cast<QGraphicsView*>(&w)) {
        view->render(&p, target, view->viewport()->rect(), Qt::KeepAspectRatio);
        return;
    }
    // The smaller ratio makes the whole widget fit: 400 x 300 into 800 x 450 gives min(2, 1.5) =
    // 1.5, so it is drawn 600 x 450. The max(1, ...) keeps a widget of zero size from dividing by
    // zero.
    const double scale = std::min(target.width() / std::max(1, w.width()), target.height() / std::max(1, w.height()));
    p.save();
    p.translate(target.topLeft());
    p.scale(scale, scale);
    w.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.restore();
}

// A PDF page in landscape for a chart, the page's own form for a report.
QByteArray PdfOf(const std::function<void(QPdfWriter&)>& draw, QPageLayout::Orientation o) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buf);
        pdf.setCreator(QString::fromLatin1(kAppTitle));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(o);
        // Set before draw runs, since pdf.width() and pdf.height(), the area ExportChart fills,
        // are counted in dots at this resolution.
        pdf.setResolution(300);
        draw(pdf);
    }
    return bytes;
}

struct Kind {
    const char* suffix;
    const char* filter;
};
constexpr Kind kPng{"png", "Imatge PNG (*.png)"};
constexpr Kind kSvg{"svg", "Imatge SVG (*.svg)"};
constexpr Kind kPdf{"pdf", "Document PDF (*.pdf)"};
constexpr Kind kRtf{"rtf", "Document RTF (*.rtf)"};
constexpr Kind kXlsx{"xlsx", "Tots els llistats, llibre XLSX (*.xlsx)"};

// Set as soon as a name is chosen, even if the writing then fails; empty until then, which starts
// the dialog in the documents folder.
QString g_lastFolder;

}  // namespace

QWidget* ShownChart(DocumentWindow& d) {
    auto* page = d.findChild<ResultPage*>();
    if (!page) return nullptr;
    // The view the page's stack shows: visible within the page, whether or
    // not the page is the tab in front.
    QGraphicsView* best = nullptr;
    for (QGraphicsView* v : page->findChildren<QGraphicsView*>())
        if (v->isVisibleTo(page) && (!best || v->width() * v->height() > best->width() * best->height())) best = v;
    return best;
}

std::string ExportChart(QWidget& chart, const QString& path) {
    const QString ext = Suffix(path);
    // A chart with no area yet would give an empty picture, so it is drawn at 800 x 600.
    const QSize size = chart.size().isEmpty() ? QSize(800, 600) : chart.size();
    QByteArray bytes;
    if (ext == QLatin1String(kSvg.suffix)) {
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buf);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(), size));
        svg.setTitle(chart.accessibleName());
        // QSvgGenerator completes its output when the painter ends. Declared last, p is destroyed
        // first, while svg and buf still exist, so bytes is complete when Put reads it.
        QPainter p(&svg);
        Paint(chart, p, QRectF(QPointF(), size));
    } else if (ext == QLatin1String(kPdf.suffix)) {
        bytes = PdfOf(
            [&](QPdfWriter& pdf) {
                QPainter p(&pdf);
                Paint(chart, p, QRectF(QPointF(), QSizeF(pdf.width(), pdf.height())));
            },
            QPageLayout::Landscape);
    } else {
        // At a ratio of 1.5 an 800 x 600 chart gets 1200 x 900 pixels, while the ratio set on the
        // image lets Paint go on working in 800 x 600 units.
        const double dpr = std::max(1.0, chart.devicePixelRatioF());
        QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            Paint(chart, p, QRectF(QPointF(), size));
        }
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    return Put(path, bytes);
}

std::string ExportReport(QTextEdit& log, const QString& path) {
    if (Suffix(path) == QLatin1String(kPdf.suffix)) {
        return Put(path, PdfOf([&](QPdfWriter& pdf) { log.document()->print(&pdf); }, QPageLayout::Portrait));
    }
    // The report's own RTF; an error list written out from what it shows.
    const QVariant rtf = log.property("rtfText");
    // A missing and an empty rtfText property both lead to converting the document itself.
    const std::string text = rtf.isValid() && !rtf.toString().isEmpty()
                                 ? rtf.toString().toStdString()
                                 : TextDocumentToRtf(*log.document(), LogicalDpiX(&log));
    return Put(path, QByteArray::fromStdString(text));
}

std::string ExportLists(const Analysis& s, const QString& path) {
    std::vector<ResultTable> tables;
    for (const ListItem& item : kListItems) {
        ResultTable t = ShowTable(s, item.code);
        if (!t.rows.empty()) tables.push_back(std::move(t));
    }
    // Pointers are taken only once tables has stopped growing: a push_back that reallocates would
    // leave earlier ones dangling.
    std::vector<const ResultTable*> sheets;
    for (const ResultTable& t : tables) sheets.push_back(&t);
    return WriteXlsx(QFile::encodeName(path).toStdString(), sheets);
}

QAction* AddExportItem(MainWindow& main, QMenu& file) {
    auto* a = new QAction(QStringLiteral("E&xportar..."), &main);
    a->setObjectName(QStringLiteral("mnuFileExport"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    QObject::connect(a, &QAction::triggered, &main,
                     [&main] { RunCommand("exportar", [&] { ExportActiveDocument(main); }); });
    // After Print, where the other ways out of the program are.
    QAction* print = main.PrintAction();
    const QList<QAction*> items = file.actions();
    // indexOf gives -1 when Print is not in this menu. The item is inserted before whatever
    // follows Print; with Print absent or last there is nothing to insert before, so it is
    // appended.
    const qsizetype at = print ? items.indexOf(print) : -1;
    if (at >= 0 && at + 1 < items.size())
        file.insertAction(items[at + 1], a);
    else
        file.addAction(a);
    return a;
}

void ExportActiveDocument(MainWindow& main) {
    DocumentWindow* d = main.ActiveDocument();
    if (!d || !d->reportLog() || d->Solving()) return;  // the analysis is being rebuilt
    QWidget* chart = ShownChart(*d);
    // The first kind gives the default suffix. filters is built below in the same order, so an
    // index into one is an index into the other.
    std::vector<Kind> kinds = chart ? std::vector<Kind>{kPng, kSvg, kPdf} : std::vector<Kind>{kPdf, kRtf};
    if (d->Solution().problem.solution.error_count >= 0) kinds.push_back(kXlsx);

    SingleFileDialog dlg(&main, QStringLiteral("Exportar"));
    dlg.setObjectName(QStringLiteral("ExportDialog"));
    // Qt asks for this option before the dialog's other properties are set.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const Kind& k : kinds) filters << QString::fromUtf8(k.filter);
    dlg.setNameFilters(filters);
    dlg.setDefaultSuffix(QString::fromLatin1(kinds.front().suffix));
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&](const QString& f) {
        const qsizetype i = filters.indexOf(f);
        if (i >= 0) dlg.setDefaultSuffix(QString::fromLatin1(kinds[static_cast<size_t>(i)].suffix));
    });
    dlg.setDirectory(g_lastFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                            : g_lastFolder);
    dlg.selectFile(QString::fromStdString(FileBaseName(d->CurrData().document_name)));
    if (dlg.exec() != QDialog::Accepted) return;
    const QString path = dlg.ChosenFile();
    if (path.isEmpty()) return;
    g_lastFolder = QFileInfo(path).absolutePath();

    // The kind the name says; a name that says none gets the chosen filter's.
    QString target = path;
    const QString named = Suffix(path);
    // A suffix counts only if it is among the kinds on offer: "cartera.v2" under the XLSX filter
    // becomes "cartera.v2.xlsx", and "a.rtf" with a chart in view and the PNG filter becomes
    // "a.rtf.png". "a.png" typed under the SVG filter stays a PNG.
    if (std::none_of(kinds.begin(), kinds.end(), [&](const Kind& k) { return named == QLatin1String(k.suffix); })) {
        const qsizetype i = std::max<qsizetype>(filters.indexOf(dlg.selectedNameFilter()), 0);
        target += u'.' + QString::fromLatin1(kinds[static_cast<size_t>(i)].suffix);
    }
    std::string error;
    {
        BusyPointer busy;
        // The workbook is tested first because it can be chosen with a chart or a report in view;
        // ExportChart would treat its suffix as unknown and write a PNG under that name.
        if (Suffix(target) == QLatin1String(kXlsx.suffix))
            error = ExportLists(d->Solution(), target);
        else if (chart)
            error = ExportChart(*chart, target);
        else
            error = ExportReport(*d->reportLog(), target);
    }
    if (!error.empty()) host().Message(error, kAppTitle, Icon::Exclamation, Buttons::OK);
}

}  // namespace merivo
