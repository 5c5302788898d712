#include "reporting/report_grid.h"

#include <algorithm>
#include <cctype>

#include "core/cp1252.h"
#include "core/strings.h"

namespace merivo {
namespace {

// Advance widths of the sans-serif core face (1/1000 em) for ASCII 32 ... 126,
// regular and bold; Arial and the faces that stand in for it share them.
constexpr int kRegular[95] = {
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // ' ' ... '/'
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // '0' ... '?'
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // '@' ... 'O'
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // 'P' ... '_'
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // '`' ... 'o'
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};  // 'p' ... '~'
constexpr int kBold[95] = {278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
                           556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
                           975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
                           667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
                           333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
                           611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};

// Space between cells: \trgaph is half of it.
constexpr Twips kGap = 60;
// A heading wider than its figures takes up to this much before it wraps.
constexpr Twips kHeadingWidth = 1000;

int32_t GlyphWidth(char32_t c, bool bold) {
    const int* w = bold ? kBold : kRegular;
    if (c >= 32 && c <= 126) return w[c - 32];
    if (c < 32) return 0;
    if (c >= 0x2E80) return 1000;  // CJK and beyond: a full em
    // Latin letters with marks and the rest of the European scripts: about
    // an upper-case letter, a little more than most of them need.
    return bold ? 722 : 667;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One control word at s[i] ("\" then letters, an optional signed number and
// one delimiting blank).
struct Word {
    std::string_view name;
    bool hasParam = false;
    long param = 0;
    size_t end = 0;  // past the delimiter
    size_t textEnd = 0;  // past the word and its number
};

Word ReadWord(std::string_view s, size_t i) {
    Word w;
    size_t j = i + 1;
    while (j < s.size() && IsLetter(s[j])) ++j;
    w.name = s.substr(i + 1, j - i - 1);
    bool neg = false;
    if (j + 1 < s.size() && s[j] == '-' && std::isdigit(static_cast<unsigned char>(s[j + 1]))) {
        neg = true;
        ++j;
    }
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
        w.hasParam = true;
        if (w.param < 100000000) w.param = w.param * 10 + (s[j] - '0');
        ++j;
    }
    if (neg) w.param = -w.param;
    w.textEnd = j;
    if (j < s.size() && s[j] == ' ') ++j;
    w.end = j;
    return w;
}

// Words that are text, not formatting: they end a paragraph's leading
// formatting.
bool IsTextWord(std::string_view w) {
    static constexpr std::string_view kText[] = {"u",       "tab",    "line",      "emdash",    "endash",  "bullet",
                                                 "lquote",  "rquote", "ldblquote", "rdblquote", "emspace", "enspace",
                                                 "qmspace", "cell",   "row",       "par",       "page",    "sect"};
    return std::find(std::begin(kText), std::end(kText), w) != std::end(kText);
}

// Walks a paragraph's leading formatting (its control words before the text),
// handing each word and its text to f; answers where the text starts.
template <class F>
size_t LeadingWords(std::string_view s, F&& f) {
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '\r' || s[i] == '\n') {
            ++i;
            continue;
        }
        if (s[i] != '\\' || i + 1 >= s.size() || !IsLetter(s[i + 1])) break;
        const Word w = ReadWord(s, i);
        if (IsTextWord(w.name)) break;
        f(w, s.substr(i, w.textEnd - i));
        i = w.end;
    }
    return i;
}

// Paragraph words that mean nothing inside a cell or would misplace it.
bool IsDroppedInCell(std::string_view w) {
    static constexpr std::string_view kDrop[] = {"pard",  "intbl", "tx",     "tb",   "tqr",  "tqc",
                                                 "tqdec", "tldot", "tlhyph", "tlul", "tlth", "tleq",
                                                 "li",    "ri",    "fi",     "lin",  "rin"};
    return std::find(std::begin(kDrop), std::end(kDrop), w) != std::end(kDrop);
}

// The character look words carry from one cell to the next.
bool IsCharWord(std::string_view w) {
    return w == "plain" || w == "b" || w == "i" || w == "ul" || w == "ulnone" || w == "f" || w == "fs" || w == "cf" ||
           w == "v";
}

struct Look {
    bool bold = false;
    int32_t halfPoints = 24;
    void Apply(const Word& w) {
        if (w.name == "plain")
            *this = Look{};
        else if (w.name == "b")
            bold = !w.hasParam || w.param != 0;
        else if (w.name == "fs" && w.param > 0)
            halfPoints = static_cast<int32_t>(std::min(w.param, 3276L));
    }
};

struct Cell {
    std::string rtf;  // the cell's text as written
    std::string carry;  // look words of the cells before it
    Twips width = 0;  // what its text needs
    Twips word = 0;  // what its longest word needs
};

struct Row {
    std::string prefix;  // the paragraph's formatting, fit for a cell
    std::vector<Cell> cells;
    std::vector<char> align;  // per tab stop: 'l', 'r' or 'c', the cell after it takes it
    std::vector<Twips> stops;  // and its position
    bool heading = false;
};

// Moves i to the next control word of s, past text and escapes; false at the end.
bool SkipToWord(std::string_view s, size_t& i) {
    while (i < s.size()) {
        if (s[i] != '\\' || i + 1 >= s.size())
            ++i;
        else if (!IsLetter(s[i + 1]))
            i += s[i + 1] == '\'' ? 4 : 2;
        else
            return true;
    }
    return false;
}

// Applies the look words of an RTF piece to look; appends them to carry.
void Scan(std::string_view s, Look& look, std::string* carry) {
    for (size_t i = 0; SkipToWord(s, i);) {
        const Word w = ReadWord(s, i);
        if (IsCharWord(w.name)) {
            look.Apply(w);
            if (carry) carry->append(s.substr(i, w.textEnd - i));
        }
        i = w.end;
    }
}

// The text a cell shows, for measuring: control words dropped, escapes
// decoded (what the writer and a template put in a cell; a group's words
// count as nothing).
std::string VisibleText(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '{' || c == '}' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) break;
        const char n = s[i + 1];
        if (n == '\\' || n == '{' || n == '}') {
            out += n;
            i += 2;
        } else if (n == '\'' && i + 3 < s.size()) {
            auto hex = [](char h) {
                return h >= '0' && h <= '9'   ? h - '0'
                       : h >= 'a' && h <= 'f' ? h - 'a' + 10
                       : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                              : 0;
            };
            AppendCodePoint(out, Cp1252ToUnicode(static_cast<unsigned char>(hex(s[i + 2]) * 16 + hex(s[i + 3]))));
            i += 4;
        } else if (IsLetter(n)) {
            const Word w = ReadWord(s, i);
            i = w.end;
            if (w.name == "u") {
                AppendCodePoint(out, static_cast<char32_t>(w.param < 0 ? w.param + 65536 : w.param) & 0xFFFF);
                if (i < s.size() && s[i] != '\\' && s[i] != '{' && s[i] != '}') ++i;  // its stand-in
            } else if (w.name == "tab" || w.name == "emspace" || w.name == "enspace") {
                out += ' ';
            }
        } else {
            i += 2;
        }
    }
    return out;
}

Row SplitRow(std::string_view s, bool heading) {
    Row row;
    row.heading = heading;
    Look look;
    char pending = 'l';
    size_t i = LeadingWords(s, [&](const Word& w, std::string_view text) {
        look.Apply(w);
        if (!IsDroppedInCell(w.name)) row.prefix.append(text);
        if (w.name == "tqr" || w.name == "tqdec")
            pending = 'r';
        else if (w.name == "tqc")
            pending = 'c';
        else if (w.name == "tx") {
            row.align.push_back(pending);
            row.stops.push_back(static_cast<Twips>(w.param));
            pending = 'l';
        }
    });
    // Cells: the text between tabs ("\tab", and the writer's "\tab\|").
    std::string carry;
    size_t start = i;
    auto push = [&](size_t end) {
        Cell c;
        c.rtf.assign(s.substr(start, end - start));
        c.carry = carry;
        Look cellLook = look;
        Scan(c.rtf, cellLook, &carry);
        std::string text = VisibleText(c.rtf);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        const bool bold = cellLook.bold || look.bold;
        c.width = text.empty() ? 0 : EstimatedTextWidth(text, cellLook.halfPoints, bold);
        for (size_t b = 0, e; b < text.size(); b = e + 1) {
            e = std::min(text.find(' ', b), text.size());
            c.word = std::max(c.word,
                              EstimatedTextWidth(std::string_view(text).substr(b, e - b), cellLook.halfPoints, bold));
        }
        look = cellLook;
        row.cells.push_back(std::move(c));
    };
    while (SkipToWord(s, i)) {
        const Word w = ReadWord(s, i);
        if (w.name == "tab") {
            push(i);
            i = w.end;
            if (s.substr(i, 2) == "\\|") i += 2;
            start = i;
            continue;
        }
        i = w.end;
    }
    push(s.size());
    while (!row.cells.empty() && row.cells.back().width == 0 &&
           row.cells.back().rtf.find_first_not_of(" \r\n") == std::string::npos)
        row.cells.pop_back();
    return row;
}

// The paragraphs of a filled chunk, without their line end and "\par".
std::vector<std::string_view> Paragraphs(std::string_view chunk) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos < chunk.size()) {
        size_t p = chunk.find("\n\\par", pos);
        size_t end = p == std::string_view::npos ? chunk.size() : p;
        std::string_view para = chunk.substr(pos, end - pos);
        if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
        out.push_back(para);
        if (p == std::string_view::npos) break;
        pos = p + 5;
    }
    return out;
}

long FirstParam(const std::string& tpl, std::string_view word, long fallback) {
    const std::string key = "\\" + std::string(word);
    for (size_t p = tpl.find(key); p != std::string::npos; p = tpl.find(key, p + 1)) {
        const Word w = ReadWord(tpl, p);
        if (w.name == word && w.hasParam) return w.param;
    }
    return fallback;
}

}  // namespace

Twips EstimatedTextWidth(std::string_view utf8, int32_t halfPoints, bool bold) {
    int64_t units = 0;
    const std::string s(utf8);
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t at = pos;
        const char32_t c = NextCodePoint(s, pos);
        if (pos <= at) pos = at + 1;
        units += GlyphWidth(c, bold);
    }
    // An em is halfPoints x 10 twips; 12 % more for a face a little wider.
    return static_cast<Twips>(units * halfPoints * 10 * 112 / 100000 + 1);
}

std::string TabStopWords(std::string_view chunk) {
    std::string out;
    LeadingWords(chunk, [&](const Word& w, std::string_view text) {
        if (w.name.substr(0, 1) == "t" && IsDroppedInCell(w.name)) out.append(text);
    });
    return out;
}

Twips TemplateTextWidth(const std::string& tpl) {
    const long paper = FirstParam(tpl, "paperw", 12240);
    const long left = FirstParam(tpl, "margl", 1800), right = FirstParam(tpl, "margr", 1800);
    return static_cast<Twips>(std::clamp(paper - left - right, 1440L, 1000000L));
}

std::string LayOutGrid(const std::vector<std::string>& chunks, Twips textWidth) {
    // The first paragraph heads the grid when it stands alone in its chunk
    // (a repeated one is rows like the others).
    std::vector<Row> rows;
    for (size_t k = 0; k < chunks.size(); ++k) {
        const std::vector<std::string_view> paras = Paragraphs(chunks[k]);
        for (std::string_view p : paras) rows.push_back(SplitRow(p, k == 0 && paras.size() == 1 && chunks.size() > 1));
    }

    size_t ncols = 0;
    for (const Row& r : rows) ncols = std::max(ncols, r.cells.size());
    if (ncols == 0) {
        std::string out;
        for (const std::string& c : chunks) out += c;
        return out;
    }
    // Each column as wide as its widest figure; a heading takes more only up
    // to kHeadingWidth (or its longest word) and wraps past it.
    std::vector<Twips> body(ncols, 0), head(ncols, 0), word(ncols, 0);
    for (const Row& r : rows)
        for (size_t j = 0; j < r.cells.size(); ++j) {
            Twips& w = r.heading ? head[j] : body[j];
            w = std::max(w, r.cells[j].width);
            word[j] = std::max(word[j], r.cells[j].word);
        }
    std::vector<Twips> width(ncols);
    for (size_t j = 1; j < ncols; ++j) {
        const Twips cap = std::max(body[j], kHeadingWidth);
        // ... and never narrower than a word of it (up to a quarter page).
        const Twips fit = std::max({body[j], std::min(head[j], cap), std::min(word[j], textWidth / 4), 240});
        width[j] = std::min(fit, textWidth * 2 / 3 - 2 * kGap) + 2 * kGap;
    }
    // The names take what the other columns leave when all fit beside them,
    // else a third of the page (a longer word up to half).
    Twips others = 0;
    for (size_t j = 1; j < ncols; ++j) others += width[j];
    const Twips names = std::max(body[0], head[0]) + 2 * kGap;
    const Twips third = std::max(textWidth / 3, std::min(word[0], textWidth / 2)) + 2 * kGap;
    width[0] =
        others + third <= textWidth ? std::min(names, std::max(third, textWidth - others)) : std::min(names, third);

    // A table whose columns the template's stops all describe keeps them
    // where they are wider: a cell starts at its left stop, or ends at its
    // right one.
    Twips total = 0;
    for (Twips w : width) total += w;
    if (total <= textWidth && rows.front().stops.size() + 1 == ncols) {
        const Row& r = rows.front();
        std::vector<Twips> edge(ncols);  // right edges, from the text's left
        Twips x = -kGap;
        for (size_t j = 0; j < ncols; ++j) edge[j] = x += width[j];
        for (size_t j = 1; j < ncols && j - 1 < r.stops.size(); ++j) {
            const Twips stop = r.stops[j - 1];
            const Twips shift = r.align[j - 1] == 'r' ? stop + kGap - edge[j] : stop - kGap - edge[j - 1];
            if (shift <= 0 || edge.back() + shift > textWidth) continue;
            for (size_t k = r.align[j - 1] == 'r' ? j : j - 1; k < ncols; ++k) edge[k] += shift;
        }
        for (size_t j = 0; j < ncols; ++j) width[j] = edge[j] - (j == 0 ? -kGap : edge[j - 1]);
    }

    std::string out;
    size_t first = 1;
    while (first < ncols || first == 1) {
        // One panel: the name column and as many columns as fit beside it.
        size_t last = first;
        Twips used = width[0] + (first < ncols ? width[first] : 0);
        while (last + 1 < ncols && used + width[last + 1] <= textWidth) used += width[++last];
        if (first > 1) out += "\\pard\\plain\\sa120\\fs8\\par\n";
        for (const Row& r : rows) {
            out += "\\trowd\\trgaph" + std::to_string(kGap) + "\\trleft-" + std::to_string(kGap);
            if (r.heading) out += "\\trhdr";
            Twips x = -kGap;
            std::vector<size_t> cols{0};
            for (size_t j = first; j <= last && j < ncols; ++j) cols.push_back(j);
            for (size_t j : cols) out += "\\cellx" + std::to_string(x += width[j]);
            // The cells' paragraphs inherit the first one's formatting; a
            // cell after a gap (the columns of another panel) takes the looks
            // those columns set.
            size_t prev = 0;
            for (size_t j : cols) {
                if (j == 0)
                    out += "\\pard\\intbl" + r.prefix;
                else if (j != prev + 1 && j < r.cells.size() && !r.cells[j].carry.empty())
                    out += r.prefix + r.cells[j].carry;
                // A cell after a right-aligned tab stop is right-aligned.
                const char a = j == 0 ? 'l' : j - 1 < r.align.size() ? r.align[j - 1] : 'l';
                out += a == 'r' ? "\\qr" : a == 'c' ? "\\qc" : "\\ql";
                if (j < r.cells.size()) out += " " + r.cells[j].rtf;
                out += "\\cell";
                prev = j;
            }
            out += "\\row\n";
        }
        if (last + 1 >= ncols) break;
        first = last + 1;
    }
    return out;
}

}  // namespace merivo
