/*
 * Turns result tables into CSV text or an Excel workbook and puts the bytes at the caller's path
 * through ReplaceFile. CSV is built whole in memory from the tables' ready-made texts. A workbook
 * is first written to a temporary file, one sheet per table, then closed, read back and handed
 * over, so a failure while building it leaves the destination untouched. Both formats share one
 * row layout: the label is column 0 and cells[c - 1] is column c. Regional settings choose the CSV
 * separator and the spreadsheet's date format. Failures come back as a message with the path and
 * the reason, success as an empty result.
 */
#include "reporting/export.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <unistd.h>
#include <xlsxwriter.h>

#include "core/files.h"
#include "core/regional.h"

namespace merivo {

namespace {

constexpr const char* kCouldNotWrite = "No s'ha pogut escriure el fitxer ";

ExportError WriteFailure(const std::string& path, const std::string& why) {
    return kCouldNotWrite + path + ": " + why;
}

void AppendField(std::string& out, const std::string& field, char sep) {
    // Quotes only where needed: with a semicolon as separator, 3;5 is wrapped in quotes, and a
    // quote inside a field is doubled, so a"b becomes "a""b".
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

// Excel's sheet names: at most 31 characters, none of []:*?/\, unique.
std::string SheetName(const std::string& name, std::set<std::string>& used) {
    std::string clean;
    size_t chars = 0;
    for (size_t i = 0; i < name.size() && chars < 31;) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The UTF-8 lead byte gives the character's length, so an accented letter counts as one of
        // the 31. A stray continuation byte counts as one, which keeps the loop moving.
        const size_t len = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
        std::string ch = name.substr(i, len);
        if (ch.size() == 1 && std::string("[]:*?/\\").find(ch[0]) != std::string::npos) ch = "_";
        clean += ch;
        i += len;
        ++chars;
    }
    while (!clean.empty() && clean.front() == '\'') clean.erase(0, 1);
    while (!clean.empty() && clean.back() == '\'') clean.pop_back();
    // A name that was empty, or nothing but apostrophes, still needs some text.
    if (clean.empty()) clean = "Llista";
    std::string unique = clean;
    // Numbering starts at 2: a second table called Llista becomes Llista (2), a third Llista (3).
    for (int n = 2; used.count(unique); ++n) unique = clean.substr(0, 26) + " (" + std::to_string(n) + ")";
    used.insert(unique);
    return unique;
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

// A temporary file that goes with the scope.
struct TempFile {
    std::string path;
    TempFile() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "merivo-xlsx-XXXXXX").string();
        if (ec) pattern = "/tmp/merivo-xlsx-XXXXXX";
        // mkstemp creates the file and writes its real name over the X's in pattern. The
        // descriptor is closed at once because the workbook opens the file by name. If creation
        // fails, path stays empty, which the caller must check.
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            close(fd);
            path = pattern;
        }
    }
    ~TempFile() {
        if (!path.empty()) unlink(path.c_str());
    }
};

struct Workbook {
    lxw_workbook* wb = nullptr;
    lxw_format* heading = nullptr;
    lxw_format* date = nullptr;
    // One format object per distinct code, shared by all the sheets. The workbook owns the
    // formats, so these pointers must not be used after workbook_close.
    std::vector<std::pair<std::string, lxw_format*>> numberFormats;

    lxw_format* NumberFormat(const char* code) {
        // An empty code means no format, and the cell takes the default one.
        if (!*code) return nullptr;
        for (auto& [c, f] : numberFormats)
            if (c == code) return f;
        lxw_format* f = workbook_add_format(wb);
        format_set_num_format(f, code);
        numberFormats.emplace_back(code, f);
        return f;
    }
};

// One cell: the value where the column has a kind of number, else the text.
lxw_error WriteCell(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const TableColumn& col, const std::string& text,
                    double value, Workbook& book) {
    // NaN and infinity have no numeric cell in a sheet, so they fall through to the text, as Text
    // columns do.
    if (std::isfinite(value)) {
        switch (col.kind) {
            case ColumnKind::Number: return worksheet_write_number(ws, r, c, value, book.NumberFormat(col.format));
            case ColumnKind::Index: return worksheet_write_number(ws, r, c, value, nullptr);
            case ColumnKind::Date: return worksheet_write_number(ws, r, c, value, book.date);
            case ColumnKind::Flag: return worksheet_write_boolean(ws, r, c, value != 0, nullptr);
            case ColumnKind::Text: break;
        }
    }
    // A cell with neither value nor text is not written at all.
    if (text.empty()) return LXW_NO_ERROR;
    return worksheet_write_string(ws, r, c, text.c_str(), nullptr);
}

lxw_error WriteSheet(lxw_worksheet* ws, const ResultTable& t, Workbook& book) {
    const int nc = t.nc;
    for (int c = 0; c < nc; ++c) {
        const std::string h = c < static_cast<int>(t.headings.size()) ? t.headings[static_cast<size_t>(c)] : "";
        if (lxw_error e = worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), h.c_str(), book.heading)) return e;
    }
    worksheet_freeze_panes(ws, 1, 0);
    const TableColumn text{};
    // Stands for a missing value: not being finite, it makes WriteCell use the text.
    const double none = std::nan("");
    // Rows must be written in ascending order, because in constant-memory mode a finished row is
    // flushed and cannot be revisited. Row 0 holds the headings, so table row r lands on sheet row
    // r + 1.
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const TableRow& row = t.rows[r];
        const auto sr = static_cast<lxw_row_t>(r + 1);
        for (int c = 0; c < nc; ++c) {
            const TableColumn& col = c < static_cast<int>(t.columns.size()) ? t.columns[static_cast<size_t>(c)] : text;
            const size_t ci = static_cast<size_t>(c);
            const double v = ci < row.values.size() ? row.values[ci] : none;
            // values is indexed by column but cells is one behind, the label taking column 0. A
            // row with two cells fills columns 0 to 2 and stops at 3.
            if (c > 0 && ci - 1 >= row.cells.size()) break;  // the row ended here
            const std::string& s = c == 0 ? row.label : row.cells[ci - 1];
            if (lxw_error e = WriteCell(ws, sr, static_cast<lxw_col_t>(c), col, s, v, book)) return e;
        }
    }
    // The first column as wide as its dates or names; the rest as wide as a figure.
    const bool names = !t.columns.empty() && t.columns[0].kind == ColumnKind::Text;
    worksheet_set_column(ws, 0, 0, names ? 28 : 12, nullptr);
    if (nc > 1) worksheet_set_column(ws, 1, static_cast<lxw_col_t>(nc - 1), 14, nullptr);
    return LXW_NO_ERROR;
}

}  // namespace

// Where the decimal sign is a comma, a comma separator would clash with figures such as 3,5.
char CsvSeparator() { return regional().decimal == "," ? ';' : ','; }

std::string CsvText(const ResultTable& t) {
    const char sep = CsvSeparator();
    // The UTF-8 byte order mark, by which Excel recognises the encoding and shows accents
    // properly.
    std::string out = "\xEF\xBB\xBF";
    size_t cells = 0;
    for (const TableRow& r : t.rows) cells += r.cells.size() + 1;
    // An estimate of 12 bytes a cell: 1,000 rows of a label and four cells reserve 60,256 bytes.
    // Longer text simply makes the string grow.
    out.reserve(cells * 12 + 256);
    for (int c = 0; c < t.nc; ++c) {
        if (c > 0) out += sep;
        if (c < static_cast<int>(t.headings.size())) AppendField(out, t.headings[static_cast<size_t>(c)], sep);
    }
    out += "\r\n";
    for (const TableRow& r : t.rows) {
        AppendField(out, r.label, sep);
        // Runs to nc and not to the row's own length, so short rows are padded with empty fields
        // and cells beyond nc are left out.
        for (int c = 1; c < t.nc; ++c) {
            out += sep;
            if (static_cast<size_t>(c - 1) < r.cells.size()) AppendField(out, r.cells[static_cast<size_t>(c - 1)], sep);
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
    TempFile tmp;
    if (tmp.path.empty()) return WriteFailure(path, SystemErrorText(errno));
    // Rows go out as they are written, so a 3,000-day list never sits in
    // memory twice.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    Workbook book;
    book.wb = workbook_new_opt(tmp.path.c_str(), &options);
    if (!book.wb) return WriteFailure(path, "el llibre no s'ha pogut crear");
    book.heading = workbook_add_format(book.wb);
    format_set_bold(book.heading);
    book.date = workbook_add_format(book.wb);
    const std::string dateFormat = DateFormat();
    format_set_num_format(book.date, dateFormat.c_str());

    std::set<std::string> used;
    lxw_error failed = LXW_NO_ERROR;
    for (const ResultTable* t : tables) {
        if (!t) continue;
        lxw_worksheet* ws = workbook_add_worksheet(book.wb, SheetName(t->name, used).c_str());
        failed = ws ? WriteSheet(ws, *t, book) : LXW_ERROR_SHEETNAME_ALREADY_USED;
        if (failed) break;
    }
    // SheetName records each name it gives, so an empty set means that no table was passed or that
    // all were null.
    if (used.empty() && !failed) workbook_add_worksheet(book.wb, nullptr);  // a workbook needs one sheet
    // Runs after a failed sheet too, since closing also frees the workbook. The sheet's error,
    // being the earlier one, is preferred in the message.
    const lxw_error closed = workbook_close(book.wb);
    if (failed || closed) return WriteFailure(path, lxw_strerror(failed ? failed : closed));

    std::ifstream in(tmp.path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set without end-of-file, and is reported as
    // an input/output error.
    if (!in.good() && !in.eof()) return WriteFailure(path, SystemErrorText(EIO));
    if (int e = ReplaceFile(path, bytes)) return WriteFailure(path, SystemErrorText(e));
    return {};
}

}  // namespace merivo
