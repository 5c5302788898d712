#pragma once
// The eight result tables of a solved analysis object (title, headings, rows)
// and their tab-separated Copy text. The result list window shows them; the
// batch solver prints them.
#include <optional>
#include <string>
#include <vector>

namespace merivo {

class classMyData2;

struct TableRow {
    std::string label;
    std::string key;  // "p" + row number
    std::vector<std::string> cells;
};

struct ResultTable {
    int code = 0;       // list kind, 1 ... 8
    std::string title;  // FileBaseName(nomdoc copy) + " - " + table title
    int nc = 0;         // number of columns, label included
    std::vector<std::string> headings;
    std::vector<TableRow> rows;
    // False when the table ended at its first missing item: the rows so far
    // stay and the window is not displayed by the table itself.
    bool complete = true;
};

// List kinds.
enum TableCode : int {
    kFrontier = 1, kReturns = 2, kCovCorr = 3, kPrices = 4,
    kLogReturns = 5, kSolution = 6, kWeights = 7, kInterpolations = 8
};

ResultTable ShowCorba(const classMyData2& s);
ResultTable ShowWeights(const classMyData2& s);
ResultTable ShowE(const classMyData2& s);
ResultTable ShowCV(const classMyData2& s);
ResultTable ShowLogReturns(const classMyData2& s);
ResultTable ShowPreus(const classMyData2& s);
ResultTable ShowW(const classMyData2& s);
ResultTable ShowItpl(const classMyData2& s);
ResultTable ShowTable(const classMyData2& s, int code);

// The batch solver's names: frontier, weights, returns, covcorr, logreturns,
// prices, solution, interpolations.
std::optional<int> TableCodeByName(const std::string& name);

// Header line, then the selected rows in list order; tabs and CRLF.
// selected empty = no row selected.
std::string CopyText(const ResultTable& t, const std::vector<bool>& selected);
std::string CopyAllText(const ResultTable& t);

}  // namespace merivo
