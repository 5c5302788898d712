/*
 * Turns a solved analysis into result tables whose rows carry the texts to show and the numbers
 * behind them, and turns a table into copied or readable text. A builder starts the table with its
 * titles, lays out its columns, then fills the rows inside a wrapper that ends the table at the
 * first exception and marks it incomplete. Rows keep their label's number at values[0], so the
 * cell at index c has its number at c + 1. The text functions read only the table, and accept rows
 * and headings that stop early.
 */
#include "reporting/tables.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>

#include "analysis/analysis.h"
#include "analysis/smoothing_weights.h"
#include "core/regional.h"
#include "core/strings.h"

namespace merivo {
namespace {

// The first missing item ends the table (rows already added stay).
struct MissingItem {};

// Funds are counted from 1: fund 1 is series[0]. An index outside the list throws instead of
// giving a substitute, so a caller has to run inside Rows, which catches the exception.
const PriceSeries& SeriesAt(const Analysis& s, int i) {
    if (i < 1 || i > static_cast<int>(s.series.size())) throw MissingItem{};
    return s.series[static_cast<size_t>(i - 1)];
}

// The same lookup from 1 for the other lists. The return type follows v[0]: a const vector<bool>
// gives a bool by value, other vectors a reference into the analysis.
template <class V>
auto At(const V& v, int i) -> decltype(v[0]) {
    if (i < 1 || i > static_cast<int>(v.size())) throw MissingItem{};
    return v[static_cast<size_t>(i - 1)];
}

std::string Gen(double v) { return regional().FormatGeneral(v); }
std::string Fix4(double v) { return regional().FormatFixed(v, 4); }
std::string Fix3(double v) { return regional().FormatFixed(v, 3); }

// Goes behind labels that are texts, and in ReadableText stands for a value the row lacks. Being
// not finite, it sends that function to the cell's stored text.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The table starts with complete set to true, so a builder only has to clear it when something is
// missing.
ResultTable Begin(const Analysis& s, int code, int titleId) {
    ResultTable t;
    t.code = code;
    t.name = LoadResString(titleId);
    t.title = FileBaseName(s.document_name) + " - " + t.name;
    return t;
}

// format is kept as a bare pointer, so pass a literal or another string that outlives the table.
constexpr TableColumn Number(int decimals, bool percent = false, const char* format = "") {
    return TableColumn{ColumnKind::Number, decimals, percent, format};
}

struct OwnColumn {
    const char* heading;
    TableColumn column;
};

// A table's columns, laid out from one list: its own (the label first), then
// with perFund one per fund, headed by the fund's name. nc counts them all;
// the headings come from the series, so a missing series ends them.
void Lay(ResultTable& t, const Analysis& s, std::initializer_list<OwnColumn> own,
         std::optional<TableColumn> perFund = std::nullopt) {
    // nc follows the fund count even where fewer series exist. With one column of its own, 3 funds
    // and 2 series, nc is 4 but there are 3 headings; CopyText fills the gap.
    const int n = static_cast<int>(own.size());
    t.nc = n + (perFund ? s.problem.fund_count : 0);
    for (const OwnColumn& c : own) t.headings.push_back(c.heading);
    if (perFund)
        for (int k = 1; k <= s.problem.fund_count && k <= static_cast<int>(s.series.size()); ++k)
            t.headings.push_back(s.series[static_cast<size_t>(k - 1)].name);
    // The fund column's kind is put everywhere first and the table's own kinds then overwrite the
    // front. With 3 own columns and 2 funds, entries 0 to 2 are the own ones and 3 and 4 the
    // funds'. One entry is kept even when nc is 0 or less, so column 0 can be written below.
    t.columns.assign(static_cast<size_t>(std::max(t.nc, 1)), perFund.value_or(TableColumn{}));
    // Fewer columns than its own (a fund count below zero): the label's kind only.
    const size_t kinds = t.nc >= n ? own.size() : 1;
    // An initializer_list has no subscript, hence begin()[i]. The index stays inside columns,
    // because kinds is own.size() only when nc is at least that large.
    for (size_t i = 0; i < kinds; ++i) t.columns[i] = own.begin()[i].column;
}

// A row is added with its label and key before its cells are made, so the
// row at which a table ends keeps them and the cells made so far.
TableRow& AddRow(ResultTable& t, const std::string& label, int number, double labelValue) {
    // Starting values with the label's number is what shifts the cells' numbers one place behind
    // their texts. The reference returned holds only until the next row is added, since the vector
    // may move its rows then.
    t.rows.push_back({label, "p" + std::to_string(number), {}, {labelValue}, std::nullopt});
    return t.rows.back();
}
// Label, key and value all come from one number: 7 gives "7", "p7" and 7.
TableRow& AddRow(ResultTable& t, int index) { return AddRow(t, std::to_string(index), index, index); }

// Text and number are appended together; adding to one list alone would pair later cells with the
// wrong values.
void Put(TableRow& row, std::string text, double value) {
    row.cells.push_back(std::move(text));
    row.values.push_back(value);
}

// fill changes t through a reference, so what it added before throwing is still there to return.
// MissingItem needs its own handler because it does not derive from std::exception. An error
// thrown by the analysis or by the formatting ends the table in the same way.
template <class Fill>
ResultTable Rows(ResultTable t, Fill fill) {
    try {
        fill(t);
    } catch (const MissingItem&) {
        t.complete = false;
    } catch (const std::exception&) {
        t.complete = false;
    }
    return t;
}

}  // namespace

// Rows are numbered from 0 here, while the other tables start at 1: the first point has the label
// "0" and the key "p0".
ResultTable ShowFrontier(const Analysis& s) {
    ResultTable t = Begin(s, kFrontier, sid::kTableFrontier);
    Lay(t, s,
        {{"index", TableColumn{ColumnKind::Index}},
         {"risc", Number(4, true, "0.0###")},
         {"rend", Number(4, true, "0.0###")}},
        Number(2, true, "0.0###"));
    return Rows(std::move(t), [&](ResultTable& t) {
        if (s.problem.solution.frontier_points.empty()) throw MissingItem{};
        for (size_t i = 0; i < s.problem.solution.frontier_points.size(); ++i) {
            const Portfolio& p = s.problem.solution.frontier_points[i];
            TableRow& row = AddRow(t, static_cast<int>(i));
            Put(row, Fix4(p.annual_risk), p.annual_risk);
            Put(row, Fix4(p.annual_return), p.annual_return);
            for (int k = 1; k <= s.problem.fund_count; ++k) {
                // The factor makes percentages of the weights: 0.125 becomes 12.5, in the text and
                // in the value alike.
                const double w = At(p.weights, k) * 100;
                Put(row, Fix4(w), w);
            }
        }
    });
}

// The weights are computed before the layout, but a failure is acted on only after it, so a failed
// table still has its headings and columns, with no rows.
ResultTable ShowSmoothingWeights(const Analysis& s) {
    ResultTable t = Begin(s, kSmoothingWeights, sid::kTableSmoothingWeights);
    SmoothingWeights w;
    bool ok = true;
    try {
        w = SmoothingWeightTable(s.problem.parameters.smoothing, s.problem.parameters.lambda,
                                 s.problem.parameters.return_count);
    } catch (const std::exception&) {
        ok = false;
    }
    Lay(t, s, {{"index", TableColumn{ColumnKind::Index}}, {"pes", Number(6)}});
    if (!ok) {
        t.complete = false;
        return t;
    }
    return Rows(std::move(t), [&](ResultTable& t) {
        if (w.empty()) return;  // a smoothing type without weights: no rows
        for (int i = 1; i <= s.problem.parameters.return_count; ++i) {
            TableRow& row = AddRow(t, i);
            // Entry 0 of w is skipped, so return_count rows need return_count + 1 entries. With 5
            // entries, rows 1 to 4 are filled; row 5 has been added by then and stays without a
            // cell.
            if (static_cast<size_t>(i) >= w.size()) throw MissingItem{};
            const double v = w[static_cast<size_t>(i)][1];
            Put(row, Gen(v), v);
        }
    });
}

ResultTable ShowReturns(const Analysis& s) {
    ResultTable t = Begin(s, kReturns, sid::kTableReturns);
    Lay(t, s, {{"fons", TableColumn{ColumnKind::Text}}, {"rend (%)", Number(4, true)}});
    return Rows(std::move(t), [&](ResultTable& t) {
        for (int i = 1; i <= s.problem.fund_count; ++i) {
            // The name is looked up before AddRow runs, so a missing series adds no row, while a
            // missing expected return leaves a row with only its name.
            TableRow& row = AddRow(t, SeriesAt(s, i).name, i, kNoValue);
            const double v = s.problem.AnnualReturn(At(s.problem.statistics.expected_returns, i));
            Put(row, Gen(v), v);
        }
    });
}

ResultTable ShowCovCorr(const Analysis& s) {
    ResultTable t = Begin(s, kCovCorr, sid::kTableCovCorr);
    Lay(t, s, {{"Correlacions", TableColumn{ColumnKind::Text}}}, Number(2, true));
    return Rows(std::move(t), [&](ResultTable& t) {
        const size_t n = static_cast<size_t>(s.problem.fund_count);
        // Tested before the first row, so an incomplete matrix gives no rows at all. Three funds
        // need 9 entries, though the cells read only the diagonal and the half below it.
        if (s.problem.statistics.covariance.size() < n * n) throw MissingItem{};
        for (int i = 1; i <= s.problem.fund_count; ++i) {
            TableRow& row = AddRow(t, SeriesAt(s, i).name, i, kNoValue);
            for (int j = 1; j <= s.problem.fund_count; ++j) {
                double m = 0;
                if (j == i) {
                    // The diagonal shows the fund's annual risk, not its correlation with itself,
                    // which would be 100 in every row.
                    m = s.problem.AnnualRisk(s.problem.cov(size_t(i - 1), size_t(i - 1)) / s.problem.statistics.factor);
                } else {
                    // Both halves from the lower one, so the matrix is
                    // symmetric to the last bit: a 0 above the diagonal
                    // would read as a correlation.
                    const int a = std::max(i, j), b = std::min(i, j);
                    const size_t fa = size_t(a - 1), fb = size_t(b - 1);
                    // The correlation in percent: variances 4 and 9 with a covariance of 3 give d
                    // = 6 and m = 50. A scale common to the whole matrix cancels out, so the
                    // factor used on the diagonal is not needed here.
                    double d = std::sqrt(s.problem.cov(fa, fa) * s.problem.cov(fb, fb));
                    m = 100 * s.problem.cov(fa, fb) / d;
                }
                // A fund without variation has no correlation: the table ends there.
                if (!std::isfinite(m)) throw MissingItem{};
                Put(row, Gen(m), m);
            }
        }
    });
}

namespace {
// Return r runs from price day r to the day lag price days on (rounded half
// to even, as the returns are computed); the row stands for that later day.
std::optional<Date> ReturnDay(const Analysis& s, int r) {
    if (s.series.empty()) return std::nullopt;
    const PriceSeries& first = s.series.front();
    // With the default rounding mode a sum of 2.5 becomes 2 and 3.5 becomes 4. The range is tested
    // while the number is still a double, since converting one that does not fit an integer type
    // is undefined.
    const double later = std::nearbyint(r + static_cast<double>(s.problem.parameters.lag));
    if (later < 1 || later > static_cast<double>(first.dates.size())) return std::nullopt;
    return first.dates[static_cast<size_t>(later) - 1];
}
}  // namespace

ResultTable ShowLogReturns(const Analysis& s) {
    ResultTable t = Begin(s, kLogReturns, sid::kTableLogReturns);
    Lay(t, s, {{"index", TableColumn{ColumnKind::Index}}}, Number(6));
    return Rows(std::move(t), [&](ResultTable& t) {
        for (int r = 1; r <= s.problem.parameters.return_count; ++r) {
            TableRow& row = AddRow(t, r);
            // A day that cannot be found does not end the table: the row keeps its number as
            // label, and ReadableText shows that instead.
            row.day = ReturnDay(s, r);
            for (int j = 1; j <= s.problem.fund_count; ++j) {
                const double v = At(SeriesAt(s, j).returns, r);
                Put(row, Gen(v), v);
            }
        }
    });
}

namespace {
// The first series sets the days and their number for the whole table. cell receives the day
// counted from 1 and adds one cell per fund; a fund with a shorter list makes it throw, which
// leaves that row cut short.
template <class Cell>
ResultTable ByPriceDay(const Analysis& s, int code, int titleId, TableColumn column, Cell cell) {
    ResultTable t = Begin(s, code, titleId);
    Lay(t, s, {{"data", TableColumn{ColumnKind::Date}}}, column);
    return Rows(std::move(t), [&](ResultTable& t) {
        const PriceSeries& first = SeriesAt(s, 1);
        for (int d = 1; d <= first.price_count; ++d) {
            const Date day = At(first.dates, d);
            TableRow& row = AddRow(t, regional().FormatDate(day), d, day.day);
            row.cells.reserve(static_cast<size_t>(s.problem.fund_count));
            // One more than the cells, for the label's value.
            row.values.reserve(static_cast<size_t>(s.problem.fund_count) + 1);
            for (int j = 1; j <= s.problem.fund_count; ++j) cell(row, SeriesAt(s, j), d);
        }
    });
}
}  // namespace

ResultTable ShowPrices(const Analysis& s) {
    return ByPriceDay(s, kPrices, sid::kTablePrices, Number(4), [](TableRow& row, const PriceSeries& S, int d) {
        const double v = At(S.prices, d);
        Put(row, Gen(v), v);
    });
}

ResultTable ShowInterpolations(const Analysis& s) {
    return ByPriceDay(s, kInterpolations, sid::kTableInterpolations, TableColumn{ColumnKind::Flag},
                      [](TableRow& row, const PriceSeries& S, int d) {
                          const bool f = At(S.interpolated, d);
                          Put(row, f ? "True" : "False", f ? 1 : 0);
                      });
}

ResultTable ShowSolution(const Analysis& s) {
    ResultTable t = Begin(s, kSolution, sid::kTableSolution);
    Lay(t, s, {{"fons", TableColumn{ColumnKind::Text}}, {"pes (%)", Number(3, true, "0.0##")}});
    return Rows(std::move(t), [&](ResultTable& t) {
        for (int i = 1; i <= s.problem.fund_count; ++i) {
            TableRow& row = AddRow(t, SeriesAt(s, i).name, i, kNoValue);
            const double w = At(s.problem.solution.weights, i) * 100;
            // Only the text is rounded to three decimals; the value keeps full precision for
            // whoever reads the numbers.
            Put(row, Fix3(w), w);
        }
    });
}

// An unknown code throws to the caller, as this runs outside Rows and is not turned into an
// incomplete table.
ResultTable ShowTable(const Analysis& s, int code) {
    switch (code) {
        case kFrontier: return ShowFrontier(s);
        case kReturns: return ShowReturns(s);
        case kCovCorr: return ShowCovCorr(s);
        case kPrices: return ShowPrices(s);
        case kLogReturns: return ShowLogReturns(s);
        case kSolution: return ShowSolution(s);
        case kSmoothingWeights: return ShowSmoothingWeights(s);
        case kInterpolations: return ShowInterpolations(s);
    }
    throw std::invalid_argument("no such table: " + std::to_string(code));
}

// Names must match exactly, lower case included. A code found here is one that ShowTable accepts.
std::optional<int> TableCodeByName(const std::string& name) {
    static const std::pair<const char*, int> names[] = {
        {"frontier", kFrontier}, {"weights", kSmoothingWeights},     {"returns", kReturns},
        {"covcorr", kCovCorr},   {"logreturns", kLogReturns},        {"prices", kPrices},
        {"solution", kSolution}, {"interpolations", kInterpolations}};
    for (auto& [n, c] : names)
        if (name == n) return c;
    return std::nullopt;
}

std::string CopyText(const ResultTable& t, const std::vector<bool>& selected) {
    std::string out;
    for (int c = 1; c <= t.nc; ++c) {
        // A missing heading is written as an empty field, so the header keeps nc fields and lines
        // up with the rows.
        out += c <= static_cast<int>(t.headings.size()) ? t.headings[static_cast<size_t>(c - 1)] : "";
        out += c < t.nc ? "\t" : "\r\n";
    }
    for (size_t r = 0; r < t.rows.size(); ++r) {
        // A selection shorter than the rows leaves the rest unselected.
        if (r >= selected.size() || !selected[r]) continue;
        const TableRow& row = t.rows[r];
        out += row.label;
        // The label takes the first field, so nc - 1 cells follow. A row that was cut short is
        // filled up with tabs: nc 4 and one cell give the label, the cell and two empty fields.
        for (int c = 1; c <= t.nc - 1; ++c) {
            out += '\t';
            if (c <= static_cast<int>(row.cells.size())) out += row.cells[static_cast<size_t>(c - 1)];
        }
        out += "\r\n";
    }
    return out;
}

std::string CopyAllText(const ResultTable& t) { return CopyText(t, std::vector<bool>(t.rows.size(), true)); }

namespace {
const TableColumn* ColumnAt(const ResultTable& t, int column) {
    if (column < 0 || column >= static_cast<int>(t.columns.size())) return nullptr;
    return &t.columns[static_cast<size_t>(column)];
}
}  // namespace

bool IsNumberColumn(const ResultTable& t, int column) {
    const TableColumn* c = ColumnAt(t, column);
    return c && c->kind == ColumnKind::Number;
}

std::string ReadableHeading(const ResultTable& t, int column) {
    if (column < 0 || column >= static_cast<int>(t.headings.size())) return {};
    std::string h = t.headings[static_cast<size_t>(column)];
    // The stored heading is "index", but ReadableText puts dates in this column where it has them.
    if (column == 0 && t.code == kLogReturns) return "data";
    const TableColumn* c = ColumnAt(t, column);
    // "risc" becomes "risc (%)", while "rend (%)" already has its sign and stays.
    if (c && c->percent && h.find('%') == std::string::npos) h += " (%)";
    return h;
}

std::string ReadableText(const ResultTable& t, size_t row, int column) {
    if (row >= t.rows.size() || column < 0) return {};
    const TableRow& r = t.rows[row];
    if (column == 0) return r.day ? regional().FormatDate(*r.day) : r.label;
    // Column 0 is the label, so column 1 reads cells[0] and, two lines on, values[1].
    const size_t c = static_cast<size_t>(column - 1);
    if (c >= r.cells.size()) return {};
    const TableColumn* col = ColumnAt(t, column);
    const double v = c + 1 < r.values.size() ? r.values[c + 1] : kNoValue;
    if (!col || col->kind != ColumnKind::Number || !std::isfinite(v)) return r.cells[c];
    // Exactly the column's decimals, so the figures line up.
    std::string text = regional().FormatFixed(v, col->decimals);
    // Fills up a text that came with fewer decimals: "12.5" in a column of 4 has 1 after the mark
    // and gets three zeros, "12.5000". A text without a decimal mark is left as it is.
    const size_t point = text.rfind(regional().decimal);
    if (point != std::string::npos) {
        const size_t have = text.size() - point - regional().decimal.size();
        if (have < static_cast<size_t>(col->decimals)) text.append(static_cast<size_t>(col->decimals) - have, '0');
    }
    return text;
}

}  // namespace merivo
