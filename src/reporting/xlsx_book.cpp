/*
 * Writes an Office Open XML workbook into a zip archive, sheet by sheet, by appending markup to a
 * string that is passed on in pieces. Callers open a sheet, then a row, then write its cells from
 * left to right; a cell or row out of order throws, while exceeding a sheet's limits records an
 * error. After an error new sheets, rows and cells are ignored and Finish returns an empty string.
 * Sheet names, notes and number formats stay in memory until Finish, because the parts that list
 * them can be written only once all are known.
 */
#include "reporting/xlsx_book.h"

#include <charconv>
#include <cmath>

#include "core/cp1252.h"
#include "core/precondition.h"
#include "core/strings.h"

namespace merivo {

namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves as the namespace of the r: prefix and also as the stem of relationship types, to which
// "/worksheet" and the like are added, so it must not end in a slash.
constexpr const char* kRelations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// 24 bytes hold a 64-bit integer with its sign, which needs at most 20, so the result of to_chars
// needs no check.
void AppendInt(std::string& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "_x" four hex digits "_": how a spreadsheet writes a character XML cannot
// carry, so such a text of the user's own has its "_" written that way too.
bool LooksEscaped(std::string_view s, size_t i) {
    // The caller has already seen "_" at i. A full escape such as "_x000D_" is 7 characters long,
    // and testing that length first keeps the reads below inside the text.
    if (i + 7 > s.size() || s[i + 1] != 'x' || s[i + 6] != '_') return false;
    for (size_t k = 2; k < 6; ++k)
        if (!IsHex(s[i + k])) return false;
    return true;
}

// Writes exactly four digits, enough for code points up to FFFF: a carriage return, 0x0D, becomes
// "_x000D_".
void AppendEscapedChar(std::string& out, char32_t cp) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
    out += '_';
}

// A text as cell content: markup characters as entities, characters XML
// cannot hold (and a line's CR, which XML would drop) as "_xHHHH_", a byte
// that is not UTF-8 as the Windows-1252 character it is elsewhere.
void AppendCellText(std::string& out, std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        switch (c) {
            case '&':
                out += "&amp;";
                ++i;
                continue;
            case '<':
                out += "&lt;";
                ++i;
                continue;
            case '>':
                out += "&gt;";
                ++i;
                continue;
            case '"':
                out += "&quot;";
                ++i;
                continue;
            case '_':
                // The underscore's own escape keeps the rest literal: a user's "_x0041_" is
                // written "_x005F_x0041_" and reads back as typed, not as "A". Other underscores
                // stay plain.
                if (LooksEscaped(s, i))
                    out += "_x005F_";
                else
                    out += '_';
                ++i;
                continue;
            default: break;
        }
        const auto u = static_cast<unsigned char>(c);
        // The quick path for plain characters. Tab and line feed may stand in XML as they are; a
        // carriage return is left out here so that it reaches the escape below.
        if ((u >= 0x20 && u < 0x80) || c == '\t' || c == '\n') {
            out += c;
            ++i;
            continue;
        }
        size_t next = i;
        const char32_t cp = NextCodePoint(s, next);
        // Plain one-byte characters have been handled above, so apart from control characters a
        // single byte consumed here was not UTF-8, and its code point has to be encoded. Longer
        // sequences are valid and are copied unchanged.
        if (cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF)
            AppendEscapedChar(out, cp);
        else if (next - i == 1)
            AppendCodePoint(out, cp);
        else
            out.append(s.data() + i, next - i);
        i = next;
    }
}

// An attribute value made of valid texts (names, number formats).
void AppendAttribute(std::string& out, std::string_view s) {
    // Control characters are not escaped here as in AppendCellText, so they must not occur in s.
    // Sheet names meet this because ValidSheetName replaces them.
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

// Case folded the way the sheet names compare: ASCII and Latin-1 letters.
std::string Folded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        char32_t cp = NextCodePoint(s, i);
        // In both ranges the small letter lies 0x20 above the capital, so 0xC9 becomes 0xE9. 0xD7
        // is the multiplication sign, in the middle of the letters, and has no small form.
        if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) cp += 0x20;
        AppendCodePoint(out, cp);
    }
    return out;
}

// A spreadsheet's column width for a width in characters of the default
// font (7 pixels a digit, 5 of padding).
double ColumnWidth(double chars) {
    if (chars <= 0) return 0;
    // 10 characters make 70 + 5 = 75 pixels, and 75 / 7 cut down to a 256th gives 10.7109375.
    // Below one character the padding is blended in at 12 pixels per unit, which meets the other
    // formula at 1, where both give 12.
    const double pixels = chars < 1 ? std::floor(chars * 12 + 0.5) : std::floor(chars * 7 + 0.5) + 5;
    return std::floor(pixels / 7 * 256) / 256;
}

// A sheet name's characters, each with its length in UTF-16 units: what the
// spreadsheet counts.
struct NameChar {
    std::string utf8;
    size_t units = 1;
};

bool Forbidden(char32_t cp) {
    // The test for cp < 0x80 must come before the cast: cut to one byte, U+013A would turn into
    // 0x3A, a colon, and be refused.
    return cp < 0x20 || cp == 0x7F || cp == 0xFFFE || cp == 0xFFFF ||
           (cp < 0x80 && std::string_view("[]:*?/\\").find(static_cast<char>(cp)) != std::string_view::npos);
}

bool Apostrophe(const NameChar& c) { return c.utf8 == "'"; }
bool Space(const NameChar& c) { return c.utf8 == " "; }

// At most units UTF-16 units of chars, cut after a whole word where a word
// fits (a single word too long is cut between characters), without the
// blanks and apostrophes the cut leaves at its end. cut: whether any
// character was left out.
std::string Fit(const std::vector<NameChar>& chars, size_t units, bool& cut) {
    size_t n = 0, used = 0;
    while (n < chars.size() && used + chars[n].units <= units) used += chars[n++].units;
    cut = n < chars.size();
    // The limit fell inside a word, so go back to where it starts. "Alpha Beta Gamma" with 8 units
    // stops after "Alpha Be", returns to the space and ends as "Alpha". If the first word alone is
    // too long, word reaches 0 and the cut stays where it was.
    if (cut && !Space(chars[n])) {
        size_t word = n;
        while (word > 0 && !Space(chars[word - 1])) --word;
        if (word > 0) n = word;
    }
    // Only a shortened text is trimmed; one that fits keeps its blanks.
    if (cut)
        while (n > 0 && (Space(chars[n - 1]) || Apostrophe(chars[n - 1]))) --n;
    std::string out;
    for (size_t i = 0; i < n; ++i) out += chars[i].utf8;
    return out;
}

}  // namespace

// Replaces forbidden characters with "_", strips apostrophes at both ends, cuts to 31 UTF-16 units
// and then adds a number until the name differs from those in taken. cut may be null; otherwise it
// tells whether characters were lost, be it to the limit or to make room for the number.
std::string ValidSheetName(std::string_view wanted, const std::vector<std::string>& taken, bool* cut) {
    constexpr size_t kMostUnits = 31;
    std::vector<NameChar> chars;
    for (size_t i = 0; i < wanted.size();) {
        const char32_t cp = NextCodePoint(wanted, i);
        // Starts as the replacement and gets the real character only if that is allowed.
        // Characters from 0x10000 up take two UTF-16 units.
        NameChar c{"_", cp >= 0x10000 ? 2u : 1u};
        if (!Forbidden(cp)) {
            c.utf8.clear();
            AppendCodePoint(c.utf8, cp);
        }
        chars.push_back(std::move(c));
    }
    while (!chars.empty() && Apostrophe(chars.front())) chars.erase(chars.begin());
    while (!chars.empty() && Apostrophe(chars.back())) chars.pop_back();
    bool shortened = false;
    std::string base = Fit(chars, kMostUnits, shortened);
    // Reached for an empty name or one made of apostrophes alone.
    if (base.empty()) base = "Llista";
    const auto used = [&](const std::string& name) {
        const std::string f = Folded(name);
        // Excel reserves the name History in any case, so it counts as taken even when no such
        // sheet exists.
        if (f == "history") return true;
        for (const std::string& t : taken)
            if (Folded(t) == f) return true;
        return false;
    };
    std::string name = base;
    // Each try is cut afresh from the full name, not from the previous try, so numbers do not pile
    // up: "Fons", "Fons (2)", "Fons (3)". The suffix " (2)" takes 4 of the 31 units and leaves 27
    // for the name.
    for (int n = 2; used(name); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        bool less = false;
        std::string fitted = Fit(chars, kMostUnits - suffix.size(), less);
        if (fitted.empty()) fitted = base;
        shortened = shortened || less;
        name = fitted + suffix;
    }
    if (cut) *cut = shortened;
    return name;
}

// The date format takes index 0 of formats_, which is what makes kDate the date's style.
XlsxBook::XlsxBook(const std::string& dateFormat, int level) : zip_(level) { formats_.push_back(dateFormat); }

// Gives the same style for the same format, adding it on first use. A style is kDate plus the
// format's index, and Finish writes the cell formats in that order after two fixed ones, so
// formats_ must never be reordered or shortened once a style has been handed out.
int XlsxBook::NumberStyle(const std::string& format) {
    if (format.empty()) return kPlain;
    // Starts after the date's entry, so a number format that happens to equal it still gets a
    // style of its own.
    for (size_t i = 1; i < formats_.size(); ++i)
        if (formats_[i] == format) return kDate + static_cast<int>(i);
    formats_.push_back(format);
    return kDate + static_cast<int>(formats_.size()) - 1;
}

// Keeps the first reason and drops later ones.
void XlsxBook::Fail(std::string why) {
    if (error().empty()) error_ = std::move(why);
}

// Column 0 is "A". Names are built once and kept, as each cell needs one. The reference may become
// invalid when a later call adds names.
const std::string& XlsxBook::ColumnName(int column) {
    while (static_cast<int>(columnNames_.size()) <= column) {
        std::string name;
        // Letters act as digits from 1 to 26 with no zero, hence the n - 1. Column 26 starts as n
        // = 27: 26 % 26 gives "A", n becomes 1 and gives another "A", so "AA" follows "Z".
        for (int n = static_cast<int>(columnNames_.size()) + 1; n > 0; n = (n - 1) / 26)
            name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
        columnNames_.push_back(std::move(name));
    }
    return columnNames_[static_cast<size_t>(column)];
}

// Passes the gathered text to the open zip part once it holds at least above bytes; clearing it
// then keeps memory bounded for long sheets.
void XlsxBook::Flush(size_t above) {
    if (xml_.size() < above) return;
    zip_.Write(xml_);
    xml_.clear();
}

void XlsxBook::BeginSheet(std::string_view name, const std::vector<Width>& widths) {
    // The previous sheet has to be finished first, since its closing text and its note go to the
    // archive before the new part begins.
    EndSheet();
    if (!error().empty()) return;
    bool cut = false;
    // sheets_ still holds only the earlier names here, so the new one is compared with those.
    // notes_ grows in step with it, with an empty entry for a sheet whose name was not cut, so one
    // index serves both.
    sheets_.push_back(ValidSheetName(name, sheets_, &cut));
    notes_.push_back(cut ? "Nom complet del full: " + std::string(name) : std::string());
    zip_.Begin("xl/worksheets/sheet" + std::to_string(sheets_.size()) + ".xml");
    inSheet_ = true;
    row_ = 0;
    xml_ = kXmlHead;
    xml_ += "<worksheet xmlns=\"";
    xml_ += kMain;
    xml_ += "\" xmlns:r=\"";
    xml_ += kRelations;
    xml_ += "\"><sheetViews><sheetView";
    // Only the first sheet is marked as selected; marking several would open them as a group,
    // where an edit goes to all of them.
    if (sheets_.size() == 1) xml_ += " tabSelected=\"1\"";
    xml_ +=
        " workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
        "<selection pane=\"bottomLeft\"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!widths.empty()) {
        xml_ += "<cols>";
        for (const Width& w : widths) {
            // Ranges outside the sheet are skipped. Columns count from 0 here and from 1 in the
            // file, so first 0 and last 2 are written as min 1 and max 3.
            if (w.first < 0 || w.last < w.first || w.last >= kMostColumns) continue;
            char buf[32];
            // to_chars writes a point as decimal mark whatever the locale, as XML numbers require.
            const auto r = std::to_chars(buf, buf + sizeof buf, ColumnWidth(w.chars));
            xml_ += "<col min=\"";
            AppendInt(xml_, w.first + 1);
            xml_ += "\" max=\"";
            AppendInt(xml_, w.last + 1);
            xml_ += "\" width=\"";
            xml_.append(buf, r.ptr);
            xml_ += "\" customWidth=\"1\"/>";
        }
        xml_ += "</cols>";
    }
    xml_ += "<sheetData>";
}

void XlsxBook::BeginRow() {
    if (!error().empty()) return;
    if (!inSheet_) throw XlsxOrderError("XlsxBook: a row before any sheet");
    if (inRow_) xml_ += "</row>";
    // Text is handed over between rows, once 262,144 bytes have gathered.
    Flush(1 << 18);
    if (row_ >= kMostRows) return Fail("el llistat passa de 1.048.576 files, el màxim d'un full");
    ++row_;
    // The row number is kept as text because each cell's reference repeats it.
    rowNumber_.clear();
    AppendInt(rowNumber_, row_);
    xml_ += "<row r=\"";
    xml_ += rowNumber_;
    xml_ += "\">";
    inRow_ = true;
    // One before the first column, so that column 0 passes the order test in Cell.
    lastColumn_ = -1;
}

// Checks and opens a cell, leaving its element open: on true the caller must add the content and
// "</c>", on false it must add nothing. type is the cell type of the format, empty for a number.
bool XlsxBook::Cell(int column, int style, const char* type) {
    if (!error().empty()) return false;
    if (!inRow_) throw XlsxOrderError("XlsxBook: a cell before the sheet's first row");
    // Too many columns comes from the size of the data, so it is recorded as an error; the wrong
    // order tested next is a mistake in the calling code and throws.
    if (column >= kMostColumns) {
        Fail("el llistat passa de 16.384 columnes, el màxim d'un full");
        return false;
    }
    // Columns must rise within a row, but gaps are fine, since each cell carries its own
    // reference. The message counts columns from 1.
    if (column < 0 || column <= lastColumn_)
        throw XlsxOrderError("XlsxBook: row " + rowNumber_ + ", column " + std::to_string(column + 1) +
                             " written after column " + std::to_string(lastColumn_ + 1));
    // A style the book does not have would leave the workbook pointing at a
    // cell format it lacks.
    MERIVO_REQUIRE(style >= 0 && style < kDate + static_cast<int>(formats_.size()), "one of the book's styles",
                   "style ", style, " of 0..", kDate + static_cast<int>(formats_.size()) - 1);
    lastColumn_ = column;
    xml_ += "<c r=\"";
    xml_ += ColumnName(column);
    xml_ += rowNumber_;
    xml_ += '"';
    // A cell without an "s" attribute takes cell format 0, so kPlain can be left out.
    if (style != kPlain) {
        xml_ += " s=\"";
        AppendInt(xml_, style);
        xml_ += '"';
    }
    if (*type) {
        xml_ += " t=\"";
        xml_ += type;
        xml_ += '"';
    }
    xml_ += '>';
    return true;
}

void XlsxBook::Number(int column, double v, int style) {
    // A sheet has no number for NaN or infinity, so such a cell is left out. The test comes before
    // Cell, so nothing has been opened and the column is still free.
    if (!std::isfinite(v) || !Cell(column, style, "")) return;
    char buf[32];
    // Gives the shortest text that reads back as the same double, so no precision is lost; at most
    // 24 characters, which fits the buffer.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    xml_ += "<v>";
    xml_.append(buf, r.ptr);
    xml_ += "</v></c>";
}

void XlsxBook::Boolean(int column, bool v) {
    if (!Cell(column, kPlain, "b")) return;
    xml_ += v ? "<v>1</v></c>" : "<v>0</v></c>";
}

void XlsxBook::Text(int column, std::string_view text, int style) {
    // The text is stored in the cell itself, which avoids a shared string table that would have to
    // be held until the end.
    if (!Cell(column, style, "inlineStr")) return;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // Without the preserve mark a reader may drop blanks at either end of the text.
    const bool keepSpaces = !text.empty() && (space(text.front()) || space(text.back()));
    xml_ += keepSpaces ? "<is><t xml:space=\"preserve\">" : "<is><t>";
    AppendCellText(xml_, text);
    xml_ += "</t></is></c>";
}

// Does nothing when no sheet is open, so BeginSheet and Finish can call it freely. It does not
// look at the error, so a sheet that failed half way is closed too.
void XlsxBook::EndSheet() {
    if (!inSheet_) return;
    if (inRow_) xml_ += "</row>";
    const std::string& note = notes_.back();
    // rId1 is resolved through the relationships that WriteNote writes for this sheet, where it
    // must remain the drawing's id.
    xml_ += note.empty() ? "</sheetData></worksheet>" : "</sheetData><legacyDrawing r:id=\"rId1\"/></worksheet>";
    // The rest of the sheet must be written before WriteNote begins further parts of the archive.
    zip_.Write(xml_);
    xml_.clear();
    xml_.shrink_to_fit();
    inSheet_ = inRow_ = false;
    if (!note.empty()) WriteNote(note);
}

// The note on the first cell of the last sheet: the comment, and the
// drawing that shows it (the spreadsheet shows a comment only through one).
void XlsxBook::WriteNote(const std::string& note) {
    // The sheet's number, counted from 1, names all its parts, so that sheet2, comments2 and
    // vmlDrawing2 belong together.
    const std::string n = std::to_string(sheets_.size());
    std::string x = kXmlHead;
    x += "<comments xmlns=\"";
    x += kMain;
    x += "\"><authors><author>Tarquel</author></authors><commentList><comment ref=\"A1\" authorId=\"0\">"
         "<text><t xml:space=\"preserve\">";
    AppendCellText(x, note);
    x += "</t></text></comment></commentList></comments>";
    zip_.Begin("xl/comments" + n + ".xml");
    zip_.Write(x);

    x = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" "
        "data=\"";
    x += n;
    x += "\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
         "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" "
         "o:connecttype=\"rect\"/></v:shapetype><v:shape id=\"_x0000_s";
    // Shape ids come in blocks of 1024 per sheet, matching the idmap number above: sheet 2 uses
    // 2049, so shapes of different sheets do not clash.
    AppendInt(x, static_cast<long long>(sheets_.size()) * 1024 + 1);
    x += "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:180pt;"
         "height:40pt;z-index:1;visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\">"
         "<v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" color=\"black\" obscured=\"t\"/>"
         "<v:path o:connecttype=\"none\"/><v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\">"
         "</div></v:textbox><x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/>"
         "<x:Anchor>1, 15, 0, 2, 4, 15, 3, 16</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>0</x:Row>"
         "<x:Column>0</x:Column></x:ClientData></v:shape></xml>";
    zip_.Begin("xl/drawings/vmlDrawing" + n + ".vml");
    zip_.Write(x);

    x = kXmlHead;
    // Targets are relative to xl/worksheets. The sheet's text refers only to rId1, the drawing;
    // the comments are found through their relationship type.
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"";
    x += kRelations;
    x += "/vmlDrawing\" Target=\"../drawings/vmlDrawing" + n + ".vml\"/><Relationship Id=\"rId2\" Type=\"";
    x += kRelations;
    x += "/comments\" Target=\"../comments" + n + ".xml\"/></Relationships>";
    zip_.Begin("xl/worksheets/_rels/sheet" + n + ".xml.rels");
    zip_.Write(x);
}

std::string XlsxBook::Finish() {
    // A workbook needs at least one sheet, so an empty book gets a blank one.
    if (sheets_.empty()) BeginSheet("Sheet1", {});
    EndSheet();
    if (!error().empty()) return {};
    const auto part = [&](const char* name, const std::string& xml) {
        zip_.Begin(name);
        zip_.Write(xml);
    };

    std::string x = kXmlHead;
    // Extensions give the default types. Sheets, comments, workbook and styles all end in .xml, so
    // they need an override each, or they would count as plain XML.
    x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    for (size_t i = 1; i <= sheets_.size(); ++i) {
        x += "<Override PartName=\"/xl/worksheets/sheet";
        AppendInt(x, static_cast<long long>(i));
        x += ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        // Only a sheet with a note has a comments part; naming one that is not in the archive
        // would make the package inconsistent.
        if (notes_[i - 1].empty()) continue;
        x += "<Override PartName=\"/xl/comments";
        AppendInt(x, static_cast<long long>(i));
        x += ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>";
    }
    x += "</Types>";
    part("[Content_Types].xml", x);

    x = kXmlHead;
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"";
    x += kRelations;
    x += "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    part("_rels/.rels", x);

    x = kXmlHead;
    x += "<workbook xmlns=\"";
    x += kMain;
    x += "\" xmlns:r=\"";
    x += kRelations;
    x += "\"><bookViews><workbookView/></bookViews><sheets>";
    // The ids given here must agree with the loop over the relationships below: sheet i is rId i
    // in both.
    for (size_t i = 1; i <= sheets_.size(); ++i) {
        x += "<sheet name=\"";
        AppendAttribute(x, sheets_[i - 1]);
        x += "\" sheetId=\"";
        AppendInt(x, static_cast<long long>(i));
        x += "\" r:id=\"rId";
        AppendInt(x, static_cast<long long>(i));
        x += "\"/>";
    }
    x += "</sheets></workbook>";
    part("xl/workbook.xml", x);

    x = kXmlHead;
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // One pass more than there are sheets, the last for the styles: 3 sheets take rId1 to rId3 and
    // the styles rId4.
    for (size_t i = 1; i <= sheets_.size() + 1; ++i) {
        const bool styles = i > sheets_.size();
        x += "<Relationship Id=\"rId";
        AppendInt(x, static_cast<long long>(i));
        x += "\" Type=\"";
        x += kRelations;
        x += styles ? "/styles\" Target=\"styles.xml\"/>" : "/worksheet\" Target=\"worksheets/sheet";
        if (!styles) {
            AppendInt(x, static_cast<long long>(i));
            x += ".xml\"/>";
        }
    }
    x += "</Relationships>";
    part("xl/_rels/workbook.xml.rels", x);

    // Custom number formats are numbered from 164; the date's is the first.
    x = kXmlHead;
    x += "<styleSheet xmlns=\"";
    x += kMain;
    x += "\"><numFmts count=\"";
    AppendInt(x, static_cast<long long>(formats_.size()));
    x += "\">";
    for (size_t i = 0; i < formats_.size(); ++i) {
        x += "<numFmt numFmtId=\"";
        AppendInt(x, 164 + static_cast<long long>(i));
        x += "\" formatCode=\"";
        AppendAttribute(x, formats_[i]);
        x += "\"/>";
    }
    // Font 1 is the bold one. The first two fills are reserved by spreadsheets for none and
    // gray125, so both are present though the cells use only fill 0.
    x += "</numFmts><fonts count=\"2\">"
         "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
         "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"";
    // Plain and bold come first, then one entry per number format. With the date and two number
    // formats the count is 5, and the date is cell format 2, so kPlain must be 0 and kDate 2.
    AppendInt(x, 2 + static_cast<long long>(formats_.size()));
    x += "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>";
    for (size_t i = 0; i < formats_.size(); ++i) {
        x += "<xf numFmtId=\"";
        // The same 164 + i as in the list of formats above, which ties style kDate + i to
        // formats_[i].
        AppendInt(x, 164 + static_cast<long long>(i));
        x += "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    }
    x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
    part("xl/styles.xml", x);

    // The error is asked for again after the archive is closed, so a failure during the last parts
    // gives an empty string, not a damaged file.
    std::string bytes = zip_.Finish();
    return error().empty() ? bytes : std::string();
}

}  // namespace merivo
