/*
 * Shows an RTF report in a QTextDocument with its table rows as inline objects that this code
 * measures and paints itself. Fill splits the rows into cells, stores them in rows_, lets
 * FitFigures widen the columns, and inserts one object character per row whose format carries the
 * row's index. The document's layout then calls intrinsicSize and drawObject, which find the row
 * through RowOf. PlainText and TextCopy turn the objects back into text. Documents refer to rows
 * by index, so rows_ must keep its order while one of them is in use.
 */
#include "document/report_view.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPaintDevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include "lists/rtf_document.h"

namespace merivo {

namespace {

// One look of the report's runs as a font and a colour, looked up once.
struct RunLook {
    // The first six fields identify a look and are what Same compares; the others are derived from
    // them. index is the look's place in looks_, which cells carry as the key to their cached
    // metrics.
    int32_t font, halfPoints, color;
    bool bold, italic, underline;
    int index;
    QFont qfont;
    QColor qcolor;
    QTextCharFormat format;
    bool Same(const rtf::Run& r) const {
        return font == r.font && halfPoints == r.halfPoints && color == r.color && bold == r.bold &&
               italic == r.italic && underline == r.underline;
    }
};

QFont FontOf(const rtf::Document& doc, const rtf::Run& r) {
    QFont f;
    // A negative font number stands for the document's default font. When the table has no such
    // font, Qt's default family remains.
    if (const rtf::Font* ft = doc.FindFont(r.font < 0 ? doc.defaultFont : r.font)) {
        f.setFamilies({QString::fromStdString(ft->name)});
        // The family becomes a style hint, which guides the substitute when the named face is not
        // installed.
        if (ft->family == "swiss")
            f.setStyleHint(QFont::SansSerif);
        else if (ft->family == "roman")
            f.setStyleHint(QFont::Serif);
        else if (ft->family == "modern")
            f.setStyleHint(QFont::Monospace);
    }
    // RTF sizes are in half points: 19 gives 9.5 pt. The floor of 1 keeps the size positive, as
    // setPointSizeF requires.
    f.setPointSizeF(std::max(1, r.halfPoints) / 2.0);
    f.setBold(r.bold);
    f.setItalic(r.italic);
    f.setUnderline(r.underline);
    return f;
}

Qt::Alignment AlignOf(rtf::Align a) {
    switch (a) {
        case rtf::Align::Center: return Qt::AlignHCenter;
        case rtf::Align::Right: return Qt::AlignRight;
        // Alignments without a case of their own, such as justified text, are set to the left.
        default: return Qt::AlignLeft;
    }
}

// A cell's text wrapped at its width, laid out in layout; answers its height.
qreal WrapCell(QTextLayout& layout, const QList<QTextLayout::FormatRange>& formats, Qt::Alignment align, qreal width) {
    layout.setFormats(formats);
    QTextOption opt(align);
    // Breaks between words, and inside a word just when that word alone is wider than the line.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A narrow column can leave no room once its gaps are taken off; the floor of 1 keeps the
        // line width positive.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

}  // namespace

// With keep, the new rows are added behind the existing ones, so documents filled earlier keep
// valid indices. Without it, rows, looks and metrics are dropped together, because cells and
// metrics refer to looks by number.
void ReportRows::Fill(QTextDocument* doc, const rtf::Document& report, double dpi, bool keep) {
    if (!keep) {
        rows_.clear();
        looks_.clear();
        metrics_.clear();
    }
    const size_t firstRow = rows_.size();
    dpi_ = dpi;
    std::vector<RunLook> looks;
    // Finds or creates the look of a run. The reference points into looks, which a later call may
    // grow, so use it before asking for the next one.
    auto lookOf = [&](const rtf::Run& r) -> const RunLook& {
        for (const RunLook& l : looks)
            if (l.Same(r)) return l;
        const rtf::Color c = report.ColorAt(r.color);
        // The index is read before the font is added to looks_ below, so the two agree. An
        // automatic colour is kept as an invalid QColor, which later means the painter's own text
        // colour.
        looks.push_back({r.font, r.halfPoints, r.color, r.bold, r.italic, r.underline, static_cast<int>(looks_.size()),
                         FontOf(report, r), c.automatic ? QColor() : QColor(c.red, c.green, c.blue),
                         QTextCharFormat()});
        looks.back().format.setFont(looks.back().qfont);
        if (looks.back().qcolor.isValid()) looks.back().format.setForeground(looks.back().qcolor);
        looks_.push_back(looks.back().qfont);
        return looks.back();
    };

    // The text paragraphs as the reader gives them; each table row a single
    // object character in a paragraph of its own.
    rtf::Document shown;
    shown.fonts = report.fonts;
    shown.colors = report.colors;
    shown.defaultFont = report.defaultFont;
    shown.paperWidth = report.paperWidth;
    shown.marginLeft = report.marginLeft;
    shown.marginRight = report.marginRight;
    shown.defaultTab = report.defaultTab;
    shown.paragraphs.reserve(report.paragraphs.size());
    // One entry per paragraph of shown: -1 for text, or the index of a table's first row, with the
    // final row count as an end mark. Text, three rows, text and two rows give -1, 0, -1, 3, 5, so
    // the tables hold rows 0 to 2 and 3 to 4.
    std::vector<int> rowOf;
    rowOf.reserve(report.paragraphs.size());
    for (const rtf::Paragraph& p : report.paragraphs) {
        // A table paragraph without cell edges cannot be placed in columns and is shown as
        // ordinary text.
        if (!p.inTable || p.cellRight.empty()) {
            shown.paragraphs.push_back(p);
            rowOf.push_back(-1);
            continue;
        }
        Row row;
        row.gap = p.cellGap;
        row.header = p.headerRow;
        size_t k = 0;
        // Answers cell k, creating it on first use, or null beyond the last edge, where text is
        // dropped. It appends one cell at a time, so it must be called for every k in turn, even
        // for an empty cell.
        auto cell = [&]() -> Cell* {
            if (k >= p.cellRight.size()) return nullptr;
            if (row.cells.size() <= k) {
                Cell c;
                // Edges are measured from the row's left edge less the gap, so the first column's
                // text starts at 0. With rowLeft 100, gap 70 and edges 1100 and 2100, the cells
                // span -70 to 930 and 930 to 1930.
                c.left = (k == 0 ? p.rowLeft : p.cellRight[k - 1]) - p.rowLeft - p.cellGap;
                c.right = p.cellRight[k] - p.rowLeft - p.cellGap;
                c.align = AlignOf(k < p.cellAlign.size() ? p.cellAlign[k] : p.align);
                row.cells.push_back(std::move(c));
            }
            return &row.cells[k];
        };
        for (const rtf::Run& r : p.runs) {
            const RunLook& look = lookOf(r);
            const QString text = QString::fromStdString(r.text);
            qsizetype from = 0;
            // Tabs separate cells, while the end of a run does not: the next run goes on in the
            // same cell. The test includes the text's size so that a tab at the very end still
            // opens the cell after it.
            while (from <= text.size()) {
                qsizetype tab = text.indexOf(u'\t', from);
                const qsizetype end = tab < 0 ? text.size() : tab;
                if (Cell* c = cell(); c && end > from) {
                    if (c->text.isEmpty()) {
                        c->font = look.qfont;
                        c->look = look.index;
                        c->color = look.qcolor;
                    } else if (c->look != look.index || !c->formats.isEmpty()) {
                        // A cell of several looks keeps each run's.
                        if (c->formats.isEmpty()) {
                            // The second look arrives: the text so far gets a range with the first
                            // look before the new range is added. "Fund" followed by a bold " A"
                            // gives ranges at 0 with length 4 and at 4 with length 2.
                            QTextCharFormat first;
                            first.setFont(c->font);
                            if (c->color.isValid()) first.setForeground(c->color);
                            c->formats.append({0, static_cast<int>(c->text.size()), first});
                        }
                        c->formats.append(
                            {static_cast<int>(c->text.size()), static_cast<int>(end - from), look.format});
                    }
                    c->text += QStringView(text).mid(from, end - from);
                }
                if (tab < 0) break;
                ++k;
                from = tab + 1;
            }
        }
        // Creates the cells the text did not reach, so every row has one cell per edge. FitFigures
        // indexes the rows of a table by column and depends on this.
        for (size_t j = row.cells.size(); j < p.cellRight.size(); ++j) {
            k = j;
            cell();
        }
        // The paragraph's spacing moves into the row's height, because the rows of a table no
        // longer have paragraphs of their own.
        row.pad = p.spaceBefore + p.spaceAfter;
        // A table is one paragraph of the document, a line per row, so the
        // view lays out a few dozen paragraphs, not thousands.
        if (!rowOf.empty() && rowOf.back() >= 0) {
            rows_.push_back(std::move(row));
            continue;
        }
        rowOf.push_back(static_cast<int>(rows_.size()));
        rows_.push_back(std::move(row));
        rtf::Paragraph stand;
        stand.runs.push_back(rtf::Run{});
        stand.runs.back().text = "\xEF\xBF\xBC";  // U+FFFC, the object character
        shown.paragraphs.push_back(std::move(stand));
    }
    rowOf.push_back(static_cast<int>(rows_.size()));  // where the last table ends
    // Columns must have their final widths before any row is measured, since the measured height
    // is cached in the row.
    FitFigures(firstRow, report.TextWidth());
    FillTextDocument(doc, shown, dpi);
    // The handler has to be in place before the row objects go in, so that the layout can ask for
    // their sizes.
    Register(doc);
    if (rows_.size() == firstRow) return;

    QTextCursor cur(doc);
    cur.beginEditBlock();
    QTextBlock b = doc->begin();
    // Walks blocks and rowOf side by side, which relies on the document having one block for each
    // paragraph of shown. The end mark is not a paragraph and is left out.
    for (size_t i = 0; i + 1 < rowOf.size() && b.isValid(); ++i, b = b.next()) {
        if (rowOf[i] < 0) continue;
        int end = rowOf.back();
        for (size_t j = i + 1; j < rowOf.size(); ++j)
            if (rowOf[j] >= 0) {
                end = rowOf[j];
                break;
            }
        cur.setPosition(b.position());
        cur.setPosition(b.position() + 1, QTextCursor::KeepAnchor);
        static const QString kFirst(QChar::ObjectReplacementCharacter);
        static const QString kNext = QString(QChar::LineSeparator) + QChar(QChar::ObjectReplacementCharacter);
        for (int r = rowOf[i]; r < end; ++r) {
            QTextCharFormat f;
            f.setObjectType(kObjectType);
            // A different index per row also keeps neighbouring objects in separate fragments, so
            // a fragment's format identifies exactly one row.
            f.setProperty(kRowProperty, r);
            cur.insertText(r == rowOf[i] ? kFirst : kNext, f);
        }
    }
    cur.endEditBlock();
}

// The writer sized the columns for the report's face; where the face shown
// is wider, a column widens until its figures fit on one line, so no figure
// is ever broken or runs into the next. Then, while the table stays within
// the page, columns widen so that no word of a heading or a name breaks.
void ReportRows::FitFigures(size_t first, Twips pageWidth) {
    const double perTwip = dpi_ / 1440.0;
    // Pixels to twips with the margin, rounded up: at 96 dpi, 11 px are 165 twips, 171.6 with the
    // margin, and 172 as the result.
    auto twips = [&](qreal px) { return static_cast<Twips>(px / perTwip * 1.04) + 1; };  // 4 %: a printer's glyphs
    QHash<QString, Twips> longest;
    while (first < rows_.size()) {
        // One table: the rows of one set of cell edges.
        auto edges = [&](const Row& r) {
            std::vector<Twips> e;
            for (const Cell& c : r.cells) e.push_back(c.right);
            return e;
        };
        const std::vector<Twips> shape = edges(rows_[first]);
        // Consecutive rows with equal gap and edges are fitted together, even when text stood
        // between them, so repeated panels keep the same columns.
        size_t last = first + 1;
        while (last < rows_.size() && rows_[last].gap == rows_[first].gap && edges(rows_[last]) == shape) ++last;
        const Twips gap = rows_[first].gap;
        std::vector<Twips> figure(shape.size(), 0), word(shape.size(), 0);
        for (size_t i = first; i < last; ++i)
            for (size_t k = 0; k < rows_[i].cells.size(); ++k) {
                const Cell& c = rows_[i].cells[k];
                // Cells of several looks do not widen a column; they are wrapped to whatever width
                // results.
                if (c.text.isEmpty() || !c.formats.isEmpty()) continue;
                // Outside header rows, every column but the first must hold its whole text on one
                // line, with the gap on both sides.
                if (!rows_[i].header && k > 0) {
                    figure[k] = std::max(figure[k], twips(Advance(c, nullptr)) + 2 * gap);
                    continue;
                }
                // The names repeat in every panel: each is measured once.
                auto known = longest.constFind(c.text);
                if (known == longest.constEnd()) {
                    // A copy of the cell keeps its font and look, so each word is measured with
                    // the same metrics as the full text.
                    Cell w = c;
                    Twips most = 0;
                    for (const QString& part : c.text.split(u' ', Qt::SkipEmptyParts)) {
                        w.text = part;
                        most = std::max(most, twips(Advance(w, nullptr)));
                    }
                    known = longest.insert(c.text, most);
                }
                word[k] = std::max(word[k], *known + 2 * gap);
            }
        std::vector<Twips> width(shape.size());
        Twips total = 0;
        for (size_t k = 0; k < shape.size(); ++k) {
            const Cell& c = rows_[first].cells[k];
            // The width for figures is granted without regard to the page, so a table may become
            // wider than the page here.
            width[k] = std::max(c.right - c.left, figure[k]);
            total += width[k];
        }
        for (size_t k = 0; k < shape.size(); ++k) {
            // Words get what the page has left, from left to right. With a page of 9000 and a
            // total of 8800, a column lacking 300 gets 200 and the following ones nothing; a table
            // already too wide gets nothing at all.
            const Twips more = std::min(std::max(0, word[k] - width[k]), std::max(0, pageWidth - total));
            width[k] += more;
            total += more;
        }
        // The first column keeps its left edge and the others move right, each starting where the
        // previous one ends.
        Twips x = rows_[first].cells.front().left;
        for (size_t k = 0; k < shape.size(); ++k) {
            for (size_t i = first; i < last; ++i) {
                rows_[i].cells[k].left = x;
                rows_[i].cells[k].right = x + width[k];
            }
            x += width[k];
        }
        first = last;
    }
}

QString ReportRows::PlainText(const QTextDocument& doc) const {
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b != doc.begin()) out += u'\n';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            QString t = f.text();
            // The object character becomes the row's cells with tabs between them; an object whose
            // row is not found leaves nothing behind.
            if (f.charFormat().objectType() == kObjectType)
                t.replace(QChar::ObjectReplacementCharacter, RowText(f.charFormat()));
            out += t;
        }
    }
    // Done once at the end so that it also covers the text taken from the cells. The separators
    // between rows become line breaks.
    out.replace(QChar::LineSeparator, u'\n').replace(QChar::Nbsp, u' ');
    return out;
}

// Builds an independent document, owned by the caller, in which the rows are ordinary text; the
// document passed in stays unchanged.
std::unique_ptr<QTextDocument> ReportRows::TextCopy(const QTextDocument& doc) const {
    std::unique_ptr<QTextDocument> copy(doc.clone());
    QTextCursor cur(copy.get());
    cur.beginEditBlock();
    // From the end, so the positions still to visit stay where they were.
    for (QTextBlock b = copy->lastBlock(); b.isValid(); b = b.previous()) {
        // Positions are collected first and edited afterwards, because inserting text would upset
        // the walk over the block's fragments.
        std::vector<std::pair<int, QTextCharFormat>> objects;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().objectType() != kObjectType) continue;
            const QString t = f.text();
            for (int i = 0; i < t.size(); ++i)
                if (t[i] == QChar::ObjectReplacementCharacter) objects.push_back({f.position() + i, f.charFormat()});
        }
        if (objects.empty()) continue;
        // The row's cells at tab stops on their left edges.
        if (const Row* row = RowOf(objects.front().second)) {
            QList<QTextOption::Tab> tabs;
            // Tab stops belong to the block, so the first row's edges serve the whole table. The
            // first cell starts at the margin and needs none. A left edge of 930 with a gap of 70
            // gives 1000 twips, or 66.7 px at 96 dpi.
            for (size_t k = 1; k < row->cells.size(); ++k)
                tabs.append(QTextOption::Tab((row->cells[k].left + row->gap) * dpi_ / 1440.0, QTextOption::LeftTab));
            QTextBlockFormat bf = b.blockFormat();
            bf.setTabPositions(tabs);
            cur.setPosition(b.position());
            cur.setBlockFormat(bf);
        }
        // Last object first: a row's text is longer or shorter than the one character it replaces
        // and would shift the positions behind it.
        for (auto o = objects.rbegin(); o != objects.rend(); ++o) {
            const Row* row = RowOf(o->second);
            cur.setPosition(o->first);
            cur.setPosition(o->first + 1, QTextCursor::KeepAnchor);
            // A fresh format drops the object type, so the layout treats the result as text. The
            // whole row takes the font and colour of its first cell.
            QTextCharFormat plain;
            if (row && !row->cells.empty()) {
                plain.setFont(row->cells.front().font);
                if (row->cells.front().color.isValid()) plain.setForeground(row->cells.front().color);
            }
            cur.insertText(RowText(o->second), plain);
        }
    }
    cur.endEditBlock();
    return copy;
}

// The handler belongs to a document's layout, so every document that shows rows needs this call.
void ReportRows::Register(QTextDocument* doc) { doc->documentLayout()->registerHandler(kObjectType, this); }

// Answers null for other objects and for an index that is missing or outside rows_, so a format
// left from an earlier filling cannot read past the end.
const ReportRows::Row* ReportRows::RowOf(const QTextFormat& f) const {
    if (f.objectType() != kObjectType) return nullptr;
    bool ok = false;
    const int i = f.property(kRowProperty).toInt(&ok);
    if (!ok || i < 0 || static_cast<size_t>(i) >= rows_.size()) return nullptr;
    return &rows_[static_cast<size_t>(i)];
}

QString ReportRows::RowText(const QTextFormat& f) const {
    const Row* row = RowOf(f);
    if (!row) return {};
    QStringList cells;
    for (const Cell& c : row->cells) cells << c.text;
    return cells.join(u'\t');
}

double ReportRows::Scale(QTextDocument* doc) const {
    QPaintDevice* dev = doc->documentLayout()->paintDevice();
    // Pixels per twip, with 1440 twips to the inch. The layout's paint device decides, so the same
    // row comes out at 96 px per inch on such a screen and at 600 on a printer of that resolution.
    return (dev ? dev->logicalDpiX() : dpi_) / 1440.0;
}

ReportRows::Metrics& ReportRows::MetricsOf(const Cell& c, QPaintDevice* dev) {
    // Part of the key beside the device and the look, so metrics are not reused after a device's
    // resolution has changed.
    const int dpi = dev ? dev->logicalDpiX() : 0;
    for (Metrics& m : metrics_)
        if (m.dev == dev && m.look == c.look && m.dpi == dpi) return m;
    Metrics m;
    m.dev = dev;
    m.dpi = dpi;
    m.look = c.look;
    m.fm = std::make_unique<QFontMetricsF>(dev ? QFontMetricsF(c.font, dev) : QFontMetricsF(c.font));
    m.height = m.fm->height();
    m.ascent = m.fm->ascent();
    m.ascii.resize(128);
    // Advances of the ASCII characters are looked up once, which makes measuring the many figures
    // a matter of adding table entries.
    for (char16_t ch = 0; ch < 128; ++ch) m.ascii[ch] = m.fm->horizontalAdvance(QChar(ch));
    metrics_.push_back(std::move(m));
    return metrics_.back();
}

// Adds up the advances of single characters in the cell's own font, without kerning. It does not
// consider formats, so cells of several looks must be measured by wrapping.
qreal ReportRows::Advance(const Cell& c, QPaintDevice* dev) {
    const Metrics& m = MetricsOf(c, dev);
    qreal w = 0;
    for (QChar ch : c.text) w += ch.unicode() < 128 ? m.ascii[ch.unicode()] : m.fm->horizontalAdvance(ch);
    return w;
}

qreal ReportRows::CellHeight(const Cell& c, QPaintDevice* dev, qreal width) {
    if (c.text.isEmpty()) return 0;
    // A text that fits needs no layout and is one line high. drawObject makes the same decision
    // with the same width; if the two differed, the space reserved would not match what is
    // painted.
    if (c.formats.size() <= 1 && Advance(c, dev) <= width) return MetricsOf(c, dev).height;
    QTextLayout layout(c.text, c.font, dev);
    return WrapCell(layout, c.formats, c.align, width);
}

QSizeF ReportRows::intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) {
    const Row* found = RowOf(format);
    if (!found || found->cells.empty()) return {};
    // RowOf answers a const row, so its index is recovered to reach the one whose cached height
    // may be updated.
    Row& row = rows_[static_cast<size_t>(found - rows_.data())];
    const double scale = Scale(doc);
    QPaintDevice* dev = doc->documentLayout()->paintDevice();
    const int dpi = dev ? dev->logicalDpiX() : 0;
    // The tallest cell sets the height, measured again when the device or its resolution changes.
    // The text width leaves out both gaps: a cell from 930 to 1930 with a gap of 70 has 860 twips,
    // 57.3 px at 96 dpi.
    if (row.sizedFor != dev || row.sizedDpi != dpi) {
        qreal h = 0;
        for (const Cell& c : row.cells) h = std::max(h, CellHeight(c, dev, (c.right - c.left - 2 * row.gap) * scale));
        row.sizedFor = dev;
        row.sizedDpi = dpi;
        row.height = h;
    }
    // The object reaches to the last cell's right edge. pad is in twips and is scaled here, while
    // the cached height is already in pixels.
    return QSizeF(std::max(0, row.cells.back().right) * scale, row.height + row.pad * scale);
}

void ReportRows::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int, const QTextFormat& format) {
    const Row* row = RowOf(format);
    if (!row) return;
    const double scale = Scale(doc);
    QPaintDevice* dev = doc->documentLayout()->paintDevice();
    painter->save();
    // Read before a cell changes the pen; cells without a colour of their own are painted with it.
    const QColor text = painter->pen().color();
    for (const Cell& c : row->cells) {
        if (c.text.isEmpty()) continue;
        const qreal x = rect.left() + (c.left + row->gap) * scale;
        const qreal w = (c.right - c.left - 2 * row->gap) * scale;
        // A cell of several looks is given a width just over the limit, which sends it to the
        // wrapping branch.
        const qreal one = c.formats.size() <= 1 ? Advance(c, dev) : w + 1;
        if (one <= w) {
            painter->setFont(c.font);
            painter->setPen(c.color.isValid() ? c.color : text);
            qreal at = x;
            // With 100 px available and a text of 60, right alignment starts 40 px in and centring
            // 20 px in.
            if (c.align & Qt::AlignRight)
                at = x + w - one;
            else if (c.align & Qt::AlignHCenter)
                at = x + (w - one) / 2;
            // drawText takes the baseline, so the ascent is added to reach it from the row's top.
            // Nothing is shifted for pad, which therefore stays below the text.
            painter->drawText(QPointF(at, rect.top() + MetricsOf(c, dev).ascent), c.text);
            continue;
        }
        QTextLayout layout(c.text, c.font, dev);
        // Alignment is applied inside the layout here, so the cell is drawn from its left text
        // edge. The pen gives the colour to text whose format sets none.
        WrapCell(layout, c.formats, c.align, w);
        painter->setPen(c.color.isValid() ? c.color : text);
        layout.draw(painter, QPointF(x, rect.top()));
    }
    painter->restore();
}

}  // namespace merivo
