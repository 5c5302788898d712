#pragma once
// The result tables written out for a spreadsheet: CSV in the user's regional
// form, and XLSX workbooks with one sheet per table. Both replace the target
// file only once the new one is complete (ReplaceFile), so a failed export
// leaves the previous file as it was.
#include <string>
#include <vector>

#include "reporting/tables.h"

namespace merivo {

// The CSV field separator that goes with the user's decimal separator: ";"
// where the decimal separator is a comma, "," otherwise.
char CsvSeparator();

// The heading line and every row, CR LF line ends, UTF-8 with a byte order
// mark so that spreadsheets read accented fund names right: numbers in full
// (the shortest text that reads back as the same value; the list rounds
// some), with the user's decimal separator; dates, indexes and flags as the
// list writes them. A name that a spreadsheet would run as a formula starts
// with an apostrophe. A field holding the separator, a quote or a line break
// is quoted.
std::string CsvText(const ResultTable& t);

// The outcome of an export: empty when written, else what went wrong, in
// words for the user.
using ExportError = std::string;

ExportError WriteCsv(const std::string& path, const ResultTable& t);

// One sheet per table, named after it: a bold, frozen heading row, then the
// rows with numbers as numbers (the list's number format where it has one),
// dates as dates in the user's order, flags as booleans and names as text.
ExportError WriteXlsx(const std::string& path, const std::vector<const ResultTable*>& tables);

}  // namespace merivo
