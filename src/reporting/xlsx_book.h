#pragma once
// A spreadsheet workbook in the Office Open XML form (XLSX), written as it
// goes: cells go out row by row through a zip archive in memory, so only the
// compressed workbook is ever held. Numbers keep their exact value (the
// shortest text that reads back as the same double); texts are inline.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "reporting/zip_archive.h"

namespace merivo {

// A sheet name a spreadsheet takes: the characters []:*?/\ and control
// characters become "_", at most 31 characters (UTF-16 units, as counted by
// the spreadsheet; a longer name is cut after its last whole word that
// fits), no apostrophe at either end, never empty ("Llista" for an empty
// name) nor the reserved "History", and different from every one of taken,
// ignoring case (a " (2)", " (3)" ... is added, cutting the name if need
// be). cut, if given: whether part of the name was left out.
std::string ValidSheetName(std::string_view wanted, const std::vector<std::string>& taken, bool* cut = nullptr);

// A row or cell asked for where the book cannot put it: a row before any
// sheet, a cell outside a row, or a cell not to the right of the row's last
// one. Cells go out as they come, so this is a fault of the caller's code.
class XlsxOrderError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class XlsxBook {
public:
    // The cell styles there always are: none, a bold heading, a date in the
    // given number format ("dd/mm/yyyy").
    static constexpr int kPlain = 0, kHeading = 1, kDate = 2;

    // level: the zip compression level.
    explicit XlsxBook(const std::string& dateFormat, int level = 1);

    // The style of a number shown in a format ("0.0###"); "" is kPlain.
    int NumberStyle(const std::string& format);

    // A width (in characters) for the columns first ... last, 0-based.
    struct Width {
        int first = 0, last = 0;
        double chars = 0;
    };
    // A new sheet, named after name (made valid and unique), its first row
    // frozen. Rows and cells go to the last sheet begun. A name cut to fit
    // gets a note on the sheet's first cell with the name in full.
    void BeginSheet(std::string_view name, const std::vector<Width>& widths);
    void BeginRow();
    // Cells of the current row, left to right (0-based column; a column not
    // given stays empty; XlsxOrderError for one out of order). A number that
    // is not finite is written as its text by the caller: a spreadsheet has
    // no such numbers.
    void Number(int column, double v, int style = kPlain);
    void Boolean(int column, bool v);
    void Text(int column, std::string_view text, int style = kPlain);

    // The workbook's bytes, or empty with error() set. A workbook without a
    // sheet gets an empty one, "Sheet1".
    std::string Finish();
    const std::string& error() const { return error_.empty() ? zip_.error() : error_; }

    static constexpr int kMostRows = 1048576, kMostColumns = 16384;

private:
    void EndSheet();
    void WriteNote(const std::string& note);
    bool Cell(int column, int style, const char* type);
    void Flush(size_t above);
    void Fail(std::string why);
    const std::string& ColumnName(int column);

    ZipArchive zip_;
    std::vector<std::string> formats_;  // number formats; style kDate + 1 + i
    std::vector<std::string> sheets_;
    std::vector<std::string> notes_;  // per sheet: its first cell's note, or ""
    std::vector<std::string> columnNames_;
    std::string xml_;  // of the current sheet, not yet compressed
    std::string rowNumber_;
    int row_ = 0;  // 1-based, 0 before the first
    int lastColumn_ = -1;
    bool inSheet_ = false, inRow_ = false;
    std::string error_;
};

}  // namespace merivo
