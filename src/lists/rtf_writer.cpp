/*
 * Turns a QTextDocument into RTF for the clipboard and picks RTF out of clipboard data. The body
 * is written first, because fonts and colours receive their numbers as the text fragments name
 * them. TextDocumentToRtf then writes the header with the gathered tables and puts the body behind
 * it, so each number in the body finds its table entry.
 */
#include "lists/rtf_writer.h"

#include <cmath>
#include <vector>

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include "reporting/report.h"

namespace merivo {

namespace {

// RtfOf tries the names in this order; RichTextMimeData stores the same bytes under each.
const char* const kRtfFormats[] = {"text/rtf", "text/richtext", "application/rtf"};

// Rounds to the nearest twip: 48 pixels at 96 dpi give 48 * 1440 / 96 = 720. The dpi must not be
// zero, which TextDocumentToRtf sees to.
int Twips(double px, double dpi) { return static_cast<int>(std::lround(px * 1440.0 / dpi)); }

const char* FamilyWord(QFont::StyleHint hint) {
    switch (hint) {
        case QFont::Serif: return "froman";
        case QFont::SansSerif: return "fswiss";
        case QFont::Monospace: return "fmodern";
        case QFont::Cursive: return "fscript";
        case QFont::Decorative: return "fdecor";
        default: return "fnil";
    }
}

QString FamilyOf(const QTextCharFormat& cf, const QFont& fallback) {
    const QStringList families = cf.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
    return fallback.family();
}

// Font and colour tables, filled as the runs name them.
struct Tables {
    std::vector<std::pair<QString, QFont::StyleHint>> fonts;
    std::vector<QColor> colors;  // \cf1 is colors[0]

    // Returns the zero-based number written after \f. Only the name is compared, so a family keeps
    // the hint of its first use.
    int Font(const QString& family, QFont::StyleHint hint) {
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i].first == family) return static_cast<int>(i);
        fonts.emplace_back(family, hint);
        return static_cast<int>(fonts.size() - 1);
    }
    // Numbers start at 1 because entry 0 of the colour table is the automatic colour. rgb() leaves
    // transparency out, so colours differing only in alpha share an entry.
    int Color(const QColor& c) {
        for (size_t i = 0; i < colors.size(); ++i)
            if (colors[i].rgb() == c.rgb()) return static_cast<int>(i + 1);
        colors.push_back(c);
        return static_cast<int>(colors.size());
    }
};

std::string Escape(const QString& text) {
    QString t = text;
    // Line separators become newlines again, the reverse of what filling the text document does to
    // a run's newlines.
    t.replace(QChar::LineSeparator, u'\n');
    t.replace(QChar::Nbsp, u' ');
    return RtfEscape(t.toStdString());
}

void Paragraph(const QTextBlock& b, double dpi, const QTextDocument& doc, Tables& tables, std::string& body) {
    const QTextBlockFormat bf = b.blockFormat();
    // \pard resets the paragraph's properties, so only values that differ from the defaults need
    // writing. Left alignment is such a default and gets no word.
    body += "\\pard";
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
        body += "\\qc";
    else if (a & Qt::AlignRight)
        body += "\\qr";
    else if (a & Qt::AlignJustify)
        body += "\\qj";
    auto length = [&](const char* word, double px) {
        // Zero lengths are left out; negative ones are kept, so a first-line indent of -24 pixels
        // at 96 dpi gives \fi-360.
        if (const int tw = Twips(px, dpi)) body += "\\" + std::string(word) + std::to_string(tw);
    };
    length("li", bf.leftMargin());
    length("ri", bf.rightMargin());
    length("fi", bf.textIndent());
    length("sb", bf.topMargin());
    length("sa", bf.bottomMargin());
    for (const QTextOption::Tab& t : bf.tabPositions()) {
        // The word for the kind of stop has to stand before the \tx it applies to; a left stop has
        // none.
        if (t.type == QTextOption::RightTab)
            body += "\\tqr";
        else if (t.type == QTextOption::CenterTab)
            body += "\\tqc";
        else if (t.type == QTextOption::DelimiterTab)
            body += "\\tqdec";
        body += "\\tx" + std::to_string(Twips(t.position, dpi));
    }
    // The space ends the last control word and is not part of the text.
    body += ' ';
    const QFont base = doc.defaultFont();
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.isValid()) continue;
        const QTextCharFormat cf = f.charFormat();
        const int font = tables.Font(FamilyOf(cf, base), cf.font().styleHint());
        // A fragment without its own size takes the default font's. That is -1 when the font is
        // sized in pixels, and the floor of 2 half-points below then gives 1 point.
        const double points = cf.hasProperty(QTextFormat::FontPointSize) ? cf.fontPointSize() : base.pointSizeF();
        // Each fragment is a group of its own, so its bold, italic, underline and colour end at
        // the closing brace.
        body += "{\\f" + std::to_string(font) + "\\fs" + std::to_string(std::max(2L, std::lround(points * 2)));
        if (cf.fontWeight() >= QFont::DemiBold) body += "\\b";
        if (cf.fontItalic()) body += "\\i";
        if (cf.fontUnderline()) body += "\\ul";
        if (cf.hasProperty(QTextFormat::ForegroundBrush) && cf.foreground().style() != Qt::NoBrush)
            body += "\\cf" + std::to_string(tables.Color(cf.foreground().color()));
        body += ' ';
        body += Escape(f.text());
        body += '}';
    }
}

}  // namespace

std::string TextDocumentToRtf(const QTextDocument& doc, double dpi) {
    // Twips divides by the dpi, so a value that is not positive is replaced first.
    if (dpi <= 0) dpi = 96;
    Tables tables;
    std::string body;
    // Every paragraph ends with \par, the last one too: a reader takes a
    // paragraph's properties where it ends, not at the document's close.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        Paragraph(b, dpi, doc, tables, body);
        body += "\\par\r\n";
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    out += "\\deftab" + std::to_string(Twips(doc.defaultTextOption().tabStopDistance(), dpi));
    out += "\r\n{\\fonttbl";
    // \deff0 refers to font 0, so a document without any text still needs one font entry.
    if (tables.fonts.empty()) tables.Font(doc.defaultFont().family(), doc.defaultFont().styleHint());
    for (size_t i = 0; i < tables.fonts.size(); ++i)
        out += "{\\f" + std::to_string(i) + "\\" + FamilyWord(tables.fonts[i].second) + " " +
               Escape(tables.fonts[i].first) + ";}";
    // The lone semicolon is entry 0, the automatic colour, which makes colors[0] answer to \cf1.
    out += "}\r\n{\\colortbl;";
    for (const QColor& c : tables.colors)
        out += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) + "\\blue" +
               std::to_string(c.blue()) + ";";
    out += "}\r\n";
    out += body;
    out += "}";
    return out;
}

QMimeData* RichTextMimeData(const QTextDocument& doc, double dpi) {
    // The object has no parent; whoever receives it takes over its ownership.
    auto* data = new QMimeData;
    const QByteArray rtf = QByteArray::fromStdString(TextDocumentToRtf(doc, dpi));
    for (const char* f : kRtfFormats) data->setData(QString::fromLatin1(f), rtf);
    data->setHtml(doc.toHtml());
    data->setText(doc.toPlainText());
    return data;
}

std::string RtfOf(const QMimeData* data) {
    if (!data) return {};
    for (const char* f : kRtfFormats) {
        const QString format = QString::fromLatin1(f);
        // The first format present decides, even if its data is empty.
        if (data->hasFormat(format)) return data->data(format).toStdString();
    }
    return {};
}

}  // namespace merivo
