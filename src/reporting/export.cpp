#include "reporting/export.h"

#include <cmath>

#include "core/files.h"
#include "core/regional.h"
#include "reporting/xlsx_book.h"

namespace merivo {

namespace {

constexpr const char* kCouldNotWrite = "No s'ha pogut escriure el fitxer ";

ExportError WriteFailure(const std::string& path, const std::string& why) { return kCouldNotWrite + path + ": " + why; }

void AppendField(std::string& out, const std::string& field, char sep) {
    if (field.find_first_of(std::string{sep, '"', '\r', '\n'}) == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The user's short date form as a spreadsheet number format (four-digit
// years, as every date is shown).
std::string DateFormat() {
    const Regional& r = regional();
    const std::string y = "yyyy";
    const std::string& s = r.dateSep;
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
    const TableColumn text{};
    std::vector<int> styles;
    for (int c = 0; c < nc; ++c) {
        const TableColumn& col = c < static_cast<int>(t.columns.size()) ? t.columns[static_cast<size_t>(c)] : text;
        styles.push_back(book.NumberStyle(col.format));
    }
    const double none = std::nan("");
    for (const TableRow& row : t.rows) {
        book.BeginRow();
        for (int c = 0; c < nc; ++c) {
            const TableColumn& col = c < static_cast<int>(t.columns.size()) ? t.columns[static_cast<size_t>(c)] : text;
            const size_t ci = static_cast<size_t>(c);
            const double v = ci < row.values.size() ? row.values[ci] : none;
            if (c > 0 && ci - 1 >= row.cells.size()) break;  // the row ended here
            const std::string& s = c == 0 ? row.label : row.cells[ci - 1];
            WriteCell(book, c, col, styles[ci], s, v);
        }
    }
}

}  // namespace

char CsvSeparator() { return regional().decimal == "," ? ';' : ','; }

std::string CsvText(const ResultTable& t) {
    const char sep = CsvSeparator();
    std::string out = "\xEF\xBB\xBF";
    size_t cells = 0;
    for (const TableRow& r : t.rows) cells += r.cells.size() + 1;
    out.reserve(cells * 12 + 256);
    for (int c = 0; c < t.nc; ++c) {
        if (c > 0) out += sep;
        if (c < static_cast<int>(t.headings.size())) AppendField(out, t.headings[static_cast<size_t>(c)], sep);
    }
    out += "\r\n";
    for (const TableRow& r : t.rows) {
        AppendField(out, r.label, sep);
        for (int c = 1; c < t.nc; ++c) {
            out += sep;
            if (static_cast<size_t>(c - 1) < r.cells.size()) AppendField(out, r.cells[static_cast<size_t>(c - 1)], sep);
        }
        out += "\r\n";
    }
    return out;
}

ExportError WriteCsv(const std::string& path, const ResultTable& t) {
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
