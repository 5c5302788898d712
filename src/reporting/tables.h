#pragma once
// The eight result tables of a solved analysis object (title, headings, rows)
// and their tab-separated Copy text. The result list window shows them; the
// batch solver prints them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/date.h"

namespace merivo {

class Analysis;

struct TableRow {
    std::string label;
    std::string key;  // "p" + row number
    std::vector<std::string> cells;
    // The numbers behind the label (index 0) and the cells (index c): a
    // number, a row index, a date's day number, a flag's 0 or 1; NaN for a
    // text. Exports write these, so a spreadsheet gets numbers and dates.
    std::vector<double> values;
    // The day a log-return row stands for (the day of its later price).
    std::optional<Date> day;
};

// What a column holds, for the readable view and the exports.
enum class ColumnKind : uint8_t { Text, Index, Date, Number, Flag };
struct TableColumn {
    ColumnKind kind = ColumnKind::Text;
    int decimals = 0;  // a number column's fixed decimals in the readable view
    bool percent = false;  // its values are percentages
    // The number format of the list's own texts ("0.0###"), "" for the
    // general number text.
    const char* format = "";
};

struct ResultTable {
    int code = 0;  // list kind, 1 ... 8
    std::string title;  // FileBaseName(document_name copy) + " - " + table title
    std::string name;  // the table title alone
    // The columns, label included, as tables.cpp lays each table out: nc
    // counts them; the headings stop early where a fund's series is missing.
    int nc = 0;
    std::vector<std::string> headings;
    std::vector<TableColumn> columns;  // nc entries (at least 1), 0 the label
    std::vector<TableRow> rows;
    // False when the table ended at its first missing item: the rows so far
    // stay and the window is not displayed by the table itself.
    bool complete = true;
};

// List kinds.
enum TableCode : int {
    kFrontier = 1,
    kReturns = 2,
    kCovCorr = 3,
    kPrices = 4,
    kLogReturns = 5,
    kSolution = 6,
    kSmoothingWeights = 7,
    kInterpolations = 8
};

ResultTable ShowFrontier(const Analysis& s);  // the frontier's points and their weights
ResultTable ShowSmoothingWeights(const Analysis& s);  // the weight of each return, not a portfolio's
ResultTable ShowReturns(const Analysis& s);  // each fund's expected return
ResultTable ShowCovCorr(const Analysis& s);  // volatilities and correlations
ResultTable ShowLogReturns(const Analysis& s);
ResultTable ShowPrices(const Analysis& s);
ResultTable ShowSolution(const Analysis& s);  // the solved portfolio's weight per fund
ResultTable ShowInterpolations(const Analysis& s);
ResultTable ShowTable(const Analysis& s, int code);

// The batch solver's names: frontier, weights, returns, covcorr, logreturns,
// prices, solution, interpolations.
std::optional<int> TableCodeByName(const std::string& name);

// Header line, then the selected rows in list order; tabs and CRLF.
// selected empty = no row selected.
std::string CopyText(const ResultTable& t, const std::vector<bool>& selected);
std::string CopyAllText(const ResultTable& t);

// The readable view of a table: numbers with their column's fixed decimals,
// percent columns marked "(%)" in their headings, the log-returns' first
// column their days. Copy and the exports keep the full texts.
std::string ReadableHeading(const ResultTable& t, int column);
std::string ReadableText(const ResultTable& t, size_t row, int column);
bool IsNumberColumn(const ResultTable& t, int column);

}  // namespace merivo
