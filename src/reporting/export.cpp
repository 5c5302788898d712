#include "reporting/export.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/files.h"
#include "core/regional.h"
#include "reporting/xlsx_book.h"

namespace merivo {

namespace {

constexpr const char* kCouldNotWrite = "No s'ha pogut escriure el fitxer ";

ExportError WriteFailure(const std::string& path, const std::string& why) { return kCouldNotWrite + path + ": " + why; }

// A text a spreadsheet would take for a formula (it starts with "=", "+",
// "-" or "@", or with a tab or CR that some skip before one) is kept a text
// by a leading apostrophe (inert): a fund's name must never run as a formula
// where the CSV is opened.
void AppendField(std::string& out, std::string_view field, char sep, bool inert = false) {
    const bool mark =
        inert && !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
    if (field.find_first_of(std::string{sep, '"', '\r', '\n'}) == std::string_view::npos) {
        if (mark) out += '\'';
        out += field;
        return;
    }
    out += '"';
    if (mark) out += '\'';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// A column's kind; a text past those the table lays out.
const TableColumn& ColumnOf(const ResultTable& t, int c) {
    static const TableColumn text{};
    return c >= 0 && c < static_cast<int>(t.columns.size()) ? t.columns[static_cast<size_t>(c)] : text;
}

// A number as the shortest text that reads back as the same double, in the
// user's form; the list's own text (rounded for the eye, or a word for a
// number that is not finite) where there is no such number.
void AppendCell(std::string& out, const TableColumn& col, const std::string& text, double value, char sep) {
    if (col.kind != ColumnKind::Number || !std::isfinite(value))
        return AppendField(out, text, sep, col.kind == ColumnKind::Text);
    char buf[32];
    const std::string_view number(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf));
    // Digits, signs and an exponent: never quoted, as the separator is
    // chosen to differ from the decimal separator.
    const size_t point = number.find('.');
    out += number.substr(0, point);
    if (point == std::string_view::npos) return;
    out += regional().decimal;
    out += number.substr(point + 1);
}

// The user's short date form as a spreadsheet number format (four-digit
// years, as every date is shown).
std::string DateFormat() {
    const Regional& r = regional();
    const std::string y = "yyyy";
    const std::string& s = r.dateSep;
    // With a slash as separator the three orders give mm/dd/yyyy, yyyy/mm/dd and dd/mm/yyyy; the
    // last is returned after the switch.
    switch (r.dateOrder) {
        case DateOrder::MDY: return "mm" + s + "dd" + s + y;
        case DateOrder::YMD: return y + s + "mm" + s + "dd";
        case DateOrder::DMY: break;
    }
    return "dd" + s + "mm" + s + y;
}

// One cell: the value where the column has a kind of number, else the text
// (also for a number a spreadsheet cannot hold: NaN, infinities).
void WriteCell(XlsxBook& book, int c, const TableColumn& col, int style, const std::string& text, double value) {
    if (std::isfinite(value)) {
        switch (col.kind) {
            case ColumnKind::Number: return book.Number(c, value, style);
            case ColumnKind::Index: return book.Number(c, value);
            case ColumnKind::Date: return book.Number(c, value, XlsxBook::kDate);
            case ColumnKind::Flag: return book.Boolean(c, value != 0);
            case ColumnKind::Text: break;
        }
    }
    if (!text.empty()) book.Text(c, text);
}

void WriteSheet(XlsxBook& book, const ResultTable& t) {
    const int nc = t.nc;
    // The first column as wide as its dates or names; the rest as wide as a figure.
    const bool names = !t.columns.empty() && t.columns[0].kind == ColumnKind::Text;
    std::vector<XlsxBook::Width> widths{{0, 0, names ? 28.0 : 12.0}};
    if (nc > 1) widths.push_back({1, nc - 1, 14});
    book.BeginSheet(t.name, widths);
    book.BeginRow();
    for (int c = 0; c < nc; ++c) {
        if (c < static_cast<int>(t.headings.size()) && !t.headings[static_cast<size_t>(c)].empty())
            book.Text(c, t.headings[static_cast<size_t>(c)], XlsxBook::kHeading);
    }
    std::vector<int> styles;
    for (int c = 0; c < nc; ++c) styles.push_back(book.NumberStyle(ColumnOf(t, c).format));
    const double none = std::nan("");
    for (const TableRow& row : t.rows) {
        book.BeginRow();
        for (int c = 0; c < nc; ++c) {
            const TableColumn& col = ColumnOf(t, c);
            const size_t ci = static_cast<size_t>(c);
            const double v = ci < row.values.size() ? row.values[ci] : none;
            if (c > 0 && ci - 1 >= row.cells.size()) break;  // the row ended here
            const std::string& s = c == 0 ? row.label : row.cells[ci - 1];
            WriteCell(book, c, col, styles[ci], s, v);
        }
    }
}

}  // namespace

// Where the decimal sign is a comma, a comma separator would clash with figures such as 3,5.
char CsvSeparator() { return regional().decimal == "," ? ';' : ','; }

std::string CsvText(const ResultTable& t) {
    const char sep = CsvSeparator();
    std::string out = "\xEF\xBB\xBF";
    size_t cells = 0;
    for (const TableRow& r : t.rows) cells += r.cells.size() + 1;
    out.reserve(cells * 12 + 256);
    for (int c = 0; c < t.nc; ++c) {
        if (c > 0) out += sep;
        if (c < static_cast<int>(t.headings.size())) AppendField(out, t.headings[static_cast<size_t>(c)], sep, true);
    }
    out += "\r\n";
    const double none = std::nan("");
    for (const TableRow& r : t.rows) {
        AppendCell(out, ColumnOf(t, 0), r.label, r.values.empty() ? none : r.values[0], sep);
        for (int c = 1; c < t.nc; ++c) {
            out += sep;
            const size_t ci = static_cast<size_t>(c);
            if (ci - 1 < r.cells.size())
                AppendCell(out, ColumnOf(t, c), r.cells[ci - 1], ci < r.values.size() ? r.values[ci] : none, sep);
        }
        out += "\r\n";
    }
    return out;
}

ExportError WriteCsv(const std::string& path, const ResultTable& t) {
    // ReplaceFile returns 0 on success, otherwise a system error code that becomes the reason in
    // the message.
    if (int e = ReplaceFile(path, CsvText(t))) return WriteFailure(path, SystemErrorText(e));
    return {};
}

ExportError WriteXlsx(const std::string& path, const std::vector<const ResultTable*>& tables) {
    // The workbook is built compressed in memory (a tenth of its XML), then
    // put in place as every saved file is.
    XlsxBook book(DateFormat());
    for (const ResultTable* t : tables)
        if (t) WriteSheet(book, *t);
    const std::string bytes = book.Finish();
    if (bytes.empty()) return WriteFailure(path, book.error());
    if (int e = ReplaceFile(path, bytes)) return WriteFailure(path, SystemErrorText(e));
    return {};
}

}  // namespace merivo
