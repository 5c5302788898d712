/*
 * Rebuilds a parsed RTF document inside a QTextDocument, one text block per paragraph and one
 * formatted insertion per run. FillTextDocument drives a single cursor through the paragraphs, and
 * the helpers before it translate lengths, font numbers, tab kinds and alignments into Qt's terms.
 * Lengths scale with the caller's dpi, so TextWidthPixels must be given the same dpi for its width
 * to fit the layout. Font sizes stay in points and do not depend on that dpi.
 */
#include "lists/rtf_document.h"

#include <algorithm>

#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include "core/regional.h"

namespace merivo {

namespace {

// A twip is 1/1440 inch: at 96 dpi, 720 twips give 720 * 96 / 1440 = 48 pixels. The result keeps
// its fraction.
double Px(Twips twips, double dpi) { return twips * dpi / 1440.0; }

// A negative number stands for the document's default font. A number the font table lacks gives an
// empty name, on which FillTextDocument sets no family.
QString FamilyOf(const rtf::Document& rtf, int32_t number) {
    const rtf::Font* f = rtf.FindFont(number < 0 ? rtf.defaultFont : number);
    if (!f) return {};
    return QString::fromStdString(f->name);
}

QFont::StyleHint HintOf(const rtf::Document& rtf, int32_t number) {
    const rtf::Font* f = rtf.FindFont(number < 0 ? rtf.defaultFont : number);
    if (!f) return QFont::AnyStyle;
    if (f->family == "roman") return QFont::Serif;
    if (f->family == "swiss") return QFont::SansSerif;
    if (f->family == "modern") return QFont::Monospace;
    if (f->family == "script") return QFont::Cursive;
    if (f->family == "decor") return QFont::Decorative;
    return QFont::AnyStyle;
}

QTextOption::TabType TabTypeOf(rtf::TabStop::Kind k) {
    switch (k) {
        case rtf::TabStop::Right: return QTextOption::RightTab;
        case rtf::TabStop::Center: return QTextOption::CenterTab;
        // A delimiter tab aligns on a character, which FillTextDocument passes along with the
        // stop.
        case rtf::TabStop::Decimal: return QTextOption::DelimiterTab;
        default: return QTextOption::LeftTab;
    }
}

Qt::Alignment AlignOf(rtf::Align a) {
    switch (a) {
        case rtf::Align::Center: return Qt::AlignHCenter;
        case rtf::Align::Right: return Qt::AlignRight;
        case rtf::Align::Justify: return Qt::AlignJustify;
        default: return Qt::AlignLeft;
    }
}

}  // namespace

int TextWidthPixels(const rtf::Document& rtf, double dpi) {
    return static_cast<int>(std::max(Px(rtf.TextWidth(), dpi), dpi));
}

void FillTextDocument(QTextDocument* doc, const rtf::Document& rtf, double dpi) {
    doc->clear();
    QTextOption opt = doc->defaultTextOption();
    // The floor of one pixel keeps the distance positive when the default tab is zero or negative.
    opt.setTabStopDistance(std::max(1.0, Px(rtf.defaultTab, dpi)));
    doc->setDefaultTextOption(opt);
    doc->setDocumentMargin(4);

    // Fonts are looked up once per number: a 250-fund report holds tens of
    // thousands of runs in a handful of looks.
    struct Look {
        QString family;
        QFont::StyleHint hint;
    };
    std::vector<std::pair<int32_t, Look>> looks;
    // The reference points into looks, and a later call may grow that vector, so use it before
    // asking for another font.
    auto lookOf = [&](int32_t font) -> const Look& {
        for (auto& [n, l] : looks)
            if (n == font) return l;
        looks.push_back({font, Look{FamilyOf(rtf, font), HintOf(rtf, font)}});
        return looks.back().second;
    };

    const std::string& sep = regional().decimal;
    // A tab's delimiter is one character, so a separator of any other length falls back to the
    // point.
    const QChar decimal = sep.size() == 1 ? QChar(sep[0]) : QChar(u'.');

    QTextCursor cur(doc);
    cur.beginEditBlock();
    bool first = true;
    for (const rtf::Paragraph& p : rtf.paragraphs) {
        QTextBlockFormat bf;
        bf.setAlignment(AlignOf(p.align));
        bf.setLeftMargin(Px(p.leftIndent, dpi));
        bf.setRightMargin(Px(p.rightIndent, dpi));
        bf.setTextIndent(Px(p.firstIndent, dpi));
        bf.setTopMargin(Px(p.spaceBefore, dpi));
        bf.setBottomMargin(Px(p.spaceAfter, dpi));
        if (!p.tabs.empty()) {
            QList<QTextOption::Tab> tabs;
            for (const rtf::TabStop& t : p.tabs) {
                // A bar tab draws a vertical line and stops no text; Qt has no such kind, so it is
                // dropped.
                if (t.kind == rtf::TabStop::Bar) continue;
                QTextOption::Tab tab(Px(t.position, dpi), TabTypeOf(t.kind),
                                     t.kind == rtf::TabStop::Decimal ? decimal : QChar());
                tabs.append(tab);
            }
            std::sort(tabs.begin(), tabs.end(),
                      [](const QTextOption::Tab& a, const QTextOption::Tab& b) { return a.position < b.position; });
            bf.setTabPositions(tabs);
        }
        // A cleared document already holds one empty block. The first paragraph takes it over;
        // inserting a block there would leave a blank line on top.
        if (first) {
            cur.setBlockFormat(bf);
            first = false;
        } else {
            cur.insertBlock(bf);
        }
        for (const rtf::Run& r : p.runs) {
            QTextCharFormat cf;
            const Look& look = lookOf(r.font);
            if (!look.family.isEmpty()) cf.setFontFamilies({look.family});
            cf.setFontStyleHint(look.hint);
            // Sizes come in half-points: 21 gives 10.5 points. The floor avoids a size of zero or
            // less, which Qt refuses.
            cf.setFontPointSize(std::max(1, r.halfPoints) / 2.0);
            cf.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
            cf.setFontItalic(r.italic);
            cf.setFontUnderline(r.underline);
            const rtf::Color c = rtf.ColorAt(r.color);
            // An automatic colour is left unset, so the text follows the widget's palette.
            if (!c.automatic) cf.setForeground(QColor(c.red, c.green, c.blue));
            QString text = QString::fromStdString(r.text);
            // A plain newline would make insertText start a new block; the line separator breaks
            // the line within the paragraph.
            text.replace(u'\n', QChar::LineSeparator);
            cur.insertText(text, cf);
        }
    }
    cur.endEditBlock();
}

}  // namespace merivo
