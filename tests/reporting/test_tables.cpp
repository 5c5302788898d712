// The result tables, their Copy text, their readable view and their CSV and
// XLSX files, on hand-filled analysis objects.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "analysis/analysis.h"
#include "core/regional.h"
#include "reporting/export.h"
#include "reporting/tables.h"

using namespace merivo;

namespace {

// Checks result tables by filling an Analysis by hand, building a ResultTable from it with one of
// the Show functions, and comparing headings, rows, cells and exported text with literals.
// FillThree supplies the common data, and the tests then bend single fields to reach a particular
// case. Number, date and separator formats come from one shared Regional setting, which several
// tests change. SetUp therefore puts the defaults back before each test, so that the expected
// strings hold whatever ran before. The last tests go on from tables to CSV text and to files
// written in a temporary folder.
struct Fixture : ::testing::Test {
    void SetUp() override { SetRegional(Regional{}); }
};

// Three funds A, B, C; lag 5 so conversions are easy to check.
void FillThree(Analysis& s) {
    // Titles use this path without its folder and extension, hence the "prova - ..." that the
    // frontier test expects.
    s.document_name = "/home/ana/carteres/prova.PIM";
    s.problem.fund_count = 3;
    // With this lag, figures per period are scaled by 260 / 5 = 52: an expected return of 0.001
    // shows as 0.001 * 52 * 100 = 5.2, and a volatility grows by the square root of 52.
    s.problem.parameters.lag = 5;
    s.problem.parameters.return_count = 2;
    s.problem.statistics.factor = 1;
    for (const char* n : {"A", "B", "C"}) {
        PriceSeries S;
        S.name = n;
        S.price_count = 3;
        S.dates = {Date::FromYmd(2000, 1, 3), Date::FromYmd(2000, 1, 4), Date::FromYmd(2000, 1, 5)};
        S.prices = {10, 10.5, 11};
        // The middle day is interpolated for each fund, so one row of the interpolations table
        // reads True in all its cells.
        S.interpolated = {false, true, false};
        S.return_count = 2;
        S.returns = {0.01, -0.02};
        s.series.push_back(S);
    }
    s.problem.statistics.expected_returns = {0.001, 0.002, 0.003};
    // A 3 by 3 matrix stored in one run, with variances 0.04, 0.09 and 0.16 on the diagonal. Only
    // A and B move together; a test that needs another pattern replaces the whole vector.
    s.problem.statistics.covariance = {0.04, 0.01, 0, 0.01, 0.09, 0, 0, 0, 0.16};
    // Fractions that add up to 1. The first has five decimals, so that its percentage, 12.345,
    // shows how many decimals each output keeps.
    s.problem.solution.weights = {0.12345, 0.5, 0.37655};
}

}  // namespace

TEST_F(Fixture, FrontierRowAndCopyFollowListOrder) {
    Analysis s;
    FillThree(s);
    // A point is given as return, risk and weights, while the table puts risk first: 1.23456 comes
    // out as 1.2346 under risc, before the 4.5 under rend.
    s.problem.solution.frontier_points.push_back({4.5, 1.23456, {0.2, 0.3, 0.5}});
    s.problem.solution.frontier_points.push_back({5.0, 2.0, {0.1, 0.1, 0.8}});
    s.problem.solution.frontier_points.push_back({6.0, 3.0, {0.0, 0.0, 1.0}});
    ResultTable t = ShowFrontier(s);
    EXPECT_EQ(t.title, "prova - Frontera eficient");
    ASSERT_EQ(t.rows.size(), 3u);
    // Frontier keys count from p0, in step with the index in the first column; the other tables
    // count from p1.
    EXPECT_EQ(t.rows[0].key, "p0");
    // The flags select rows by position. The heading line comes first whatever is selected, fields
    // are parted by tabs, and each line, the last included, ends in CR LF.
    EXPECT_EQ(CopyText(t, {true, false, false}), "index\trisc\trend\tA\tB\tC\r\n0\t1.2346\t4.5\t20.0\t30.0\t50.0\r\n");
    // Rows 3 and 1 selected: row 1's line comes first.
    std::string both = CopyText(t, {true, false, true});
    EXPECT_LT(both.find("\r\n0\t"), both.find("\r\n2\t"));
    // An empty selection stands for no rows, not for all of them, and still gives the heading
    // line.
    EXPECT_EQ(CopyText(t, {}), "index\trisc\trend\tA\tB\tC\r\n");
}

TEST_F(Fixture, MatrixShowsVolatilitiesAndTheSameCorrelationOnBothSides) {
    Analysis s;
    FillThree(s);
    // Every pair correlated but A and C, whose 0 is a real figure.
    s.problem.statistics.covariance = {0.04, 0.01, 0, 0.01, 0.09, -0.03, 0, -0.03, 0.16};
    s.problem.statistics.factor = 1000;  // stored scaled; volatilities read through the factor
    // Scaling the covariances together with the factor must leave the table unchanged. Volatility
    // divides the factor out again (40 / 1000 = 0.04), and in a correlation it cancels: 10 /
    // sqrt(40 * 90) equals 0.01 / sqrt(0.04 * 0.09).
    for (double& v : s.problem.statistics.covariance) v *= 1000;
    const ResultTable t = ShowCovCorr(s);
    ASSERT_TRUE(t.complete);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.headings, (std::vector<std::string>{"Correlacions", "A", "B", "C"}));
    // A's figure on the diagonal: 0.2 * sqrt(52) * 100, about 144.222.
    const double vol = std::sqrt(0.04) * std::sqrt(260.0 / 5) * 100;
    // The expected correlations in percent, worked on the scaled numbers: A with B gives about
    // 16.667, and B with C gives 100 * -30 / 120 = -25.
    const double ab = 100 * 10.0 / std::sqrt(40.0 * 90.0), bc = 100 * -30.0 / std::sqrt(90.0 * 160.0);
    struct Case {
        size_t row, column;  // 0-based fund numbers
        double want;
    };
    // One diagonal cell, then each pair of funds from both sides, so a table that filled only one
    // triangle would fail here.
    const Case cases[] = {{0, 0, vol}, {0, 1, ab}, {1, 0, ab}, {1, 2, bc}, {2, 1, bc}, {0, 2, 0}, {2, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        const TableRow& row = t.rows[c.row];
        // Entry 0 of values belongs to the label column, hence the + 1. The tolerance is relative,
        // so for a wanted 0 it is 0 too, and the uncorrelated pair has to come out as exactly
        // zero.
        EXPECT_NEAR(row.values[c.column + 1], c.want, 1e-12 * std::abs(c.want));
        // Cells leave the label column out, so cell j shows value j + 1. The list writes these
        // figures in the general form, without fixed decimals.
        EXPECT_EQ(row.cells[c.column], regional().FormatGeneral(row.values[c.column + 1]));
    }
    // Above and below the diagonal the same figure, to the bit, in the list
    // and in what Copy and the exports take from it.
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(t.rows[i].values[j + 1], t.rows[j].values[i + 1]) << i << "," << j;
            EXPECT_EQ(t.rows[i].cells[j], t.rows[j].cells[i]) << i << "," << j;
        }
}

TEST_F(Fixture, SolutionReturnsAndDayTables) {
    Analysis s;
    FillThree(s);
    Regional comma;
    comma.decimal = ",";
    // This has to come before the Show calls, because a table holds its cells as finished strings
    // in the format that was in force when it was built.
    SetRegional(comma);
    ResultTable w = ShowSolution(s);
    // Weights are fractions inside and percentages on show: 0.12345 becomes 12,345, while 0.5
    // keeps one decimal and becomes 50,0.
    EXPECT_EQ(w.rows[0].cells[0], "12,345");
    EXPECT_EQ(w.rows[1].cells[0], "50,0");
    ResultTable e = ShowReturns(s);
    EXPECT_EQ(e.rows[0].cells[0], "5,2");  // 0.001 a period of 5 days
    ResultTable p = ShowPrices(s);
    // In the tables by day a row's label is the date in the user's form, and its cells are that
    // day's figures, one for each fund.
    EXPECT_EQ(p.rows[1].label, "04/01/2000");
    EXPECT_EQ(p.rows[1].cells[2], "10,5");
    ResultTable i = ShowInterpolations(s);
    EXPECT_EQ(i.rows[1].cells, (std::vector<std::string>{"True", "True", "True"}));
    ResultTable r = ShowLogReturns(s);
    // Log returns are shown as stored, with no percentage and no scaling by the lag.
    EXPECT_EQ(r.rows[1].cells[0], "-0,02");
}

TEST_F(Fixture, WeightsTableFollowsTheSmoothing) {
    Analysis s;
    FillThree(s);
    // The row count comes from this parameter and not from the series, which still hold two
    // returns each.
    s.problem.parameters.return_count = 4;
    s.problem.parameters.smoothing = 1;
    s.problem.parameters.lambda = 0.5;
    ResultTable t = ShowSmoothingWeights(s);
    ASSERT_EQ(t.rows.size(), 4u);
    // The weights rise down the table: the last of the four rows, 0.4375, counts seven times as
    // much as the first, 0.0625.
    EXPECT_EQ(t.rows[0].cells[0], "0.0625");
    EXPECT_EQ(t.rows[3].cells[0], "0.4375");
    // A smoothing code that the table does not know gives no rows at all, rather than equal
    // weights.
    s.problem.parameters.smoothing = 7;
    EXPECT_TRUE(ShowSmoothingWeights(s).rows.empty());
}

// The Copy text, the view and the exports read the column count, the
// headings and the kinds apart: on whole data they must agree in every table.
TEST_F(Fixture, EveryColumnHasAHeadingAKindAndACopyField) {
    Analysis s;
    FillThree(s);
    // Smoothing and a frontier point are set so that the tables that depend on them have rows too;
    // the checks below would stop at an incomplete or empty table.
    s.problem.parameters.smoothing = 1;
    s.problem.parameters.lambda = 0.5;
    s.problem.solution.frontier_points.push_back({4.5, 1.25, {0.2, 0.3, 0.5}});
    // Relies on the table codes being consecutive. A new table is covered as long as its code lies
    // between these two ends.
    for (int code = kFrontier; code <= kInterpolations; ++code) {
        SCOPED_TRACE(code);
        ResultTable t = ShowTable(s, code);
        ASSERT_TRUE(t.complete);
        ASSERT_FALSE(t.rows.empty());
        EXPECT_EQ(t.headings.size(), static_cast<size_t>(t.nc));
        EXPECT_EQ(t.columns.size(), static_cast<size_t>(t.nc));
        // The label fills the first column and is kept apart from the cells, so a whole row has
        // one cell fewer than the table has columns.
        for (const TableRow& row : t.rows) EXPECT_EQ(row.cells.size() + 1, static_cast<size_t>(t.nc));
        const std::string copy = CopyAllText(t);
        const std::string header = copy.substr(0, copy.find("\r\n"));
        // One tab between neighbouring fields means nc - 1 tabs. The count works because no
        // heading here contains a tab itself.
        EXPECT_EQ(std::count(header.begin(), header.end(), '\t'), t.nc - 1);
    }
}

TEST_F(Fixture, MissingDataEndsTheTableAtItsFirstItem) {
    Analysis s;  // never solved: "Void"
    ResultTable p = ShowPrices(s);
    EXPECT_EQ(p.title, "Void - Preus");
    // With no funds there is nothing to head but the day column, and the table still comes back
    // usable, marked as incomplete instead of failing.
    EXPECT_EQ(p.headings, std::vector<std::string>{"data"});
    EXPECT_TRUE(p.rows.empty());
    EXPECT_FALSE(p.complete);

    Analysis f;
    FillThree(f);  // solved as another problem type: no frontier points
    ResultTable c = ShowFrontier(f);
    EXPECT_TRUE(c.rows.empty());
    EXPECT_FALSE(c.complete);
    // The column count follows the number of funds even when there are no rows: index, risk and
    // return plus three weights.
    EXPECT_EQ(c.nc, 6);
}

TEST_F(Fixture, TheRowWhereATableEndsKeepsItsLabelAndCellsSoFar) {
    struct Case {
        const char* what;
        // Damages a freshly filled Analysis just before the table is built. The fields after it
        // describe the table up to the point where the data run out.
        std::function<void(Analysis&)> spoil;
        ResultTable (*show)(const Analysis&);
        size_t rows;
        std::string label;
        std::vector<std::string> cells;  // of the last row
    } cases[] = {
        {"a constant-price fund has no correlation, with the first fund either",
         [](Analysis& s) {
             // B's variance of 0 would put a zero under the fraction for A with B. Row A therefore
             // stops after its own volatility, and rows B and C are not started.
             s.problem.statistics.covariance = {0.04, 0, 0, 0, 0, 0, 0, 0, 0.16};  // B never moves
         },
         ShowCovCorr,
         1,
         "A",
         {"144.22205101856"}},
        {"a frontier point short of weights",
         [](Analysis& s) {
             s.problem.solution.frontier_points.push_back({4.5, 1.25, {0.2, 0.3, 0.5}});
             // Two weights for three funds: risk, return and both weights are written, then the
             // table ends. The first point, which is whole, stays as a full row.
             s.problem.solution.frontier_points.push_back({5.0, 2.0, {0.1, 0.9}});
         },
         ShowFrontier,
         2,
         "1",
         {"2.0", "5.0", "10.0", "90.0"}},
        {"returns without a lag", [](Analysis& s) { s.problem.parameters.lag = 0; }, ShowReturns, 1, "A", {}},
        {"a series short of returns",
         [](Analysis& s) { s.series[1].returns.resize(1); },
         ShowLogReturns,
         2,
         "2",
         {"-0.02"}},
        {"a series short of prices",
         [](Analysis& s) { s.series[2].prices.resize(2); },
         ShowPrices,
         3,
         "05/01/2000",
         {"11", "11"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils its own copy, so the damage of one does not reach the next.
        Analysis s;
        FillThree(s);
        c.spoil(s);
        ResultTable t = c.show(s);
        EXPECT_FALSE(t.complete);
        ASSERT_EQ(t.rows.size(), c.rows);
        EXPECT_EQ(t.rows.back().label, c.label);
        // Translates the row count into the key of the last row: two frontier rows end at p1,
        // three price rows end at p3.
        EXPECT_EQ(t.rows.back().key, "p" + std::to_string(c.show == ShowFrontier ? c.rows - 1 : c.rows));
        EXPECT_EQ(t.rows.back().cells, c.cells);
    }
}

TEST_F(Fixture, ReadableViewFixesDecimalsMarksPercentsAndDatesTheReturns) {
    Analysis s;
    FillThree(s);
    s.problem.solution.frontier_points.push_back({4.5, 1.23456, {0.2, 0.3, 0.5}});
    // Row and column count from 0, and column 0 is the label. Here the view is read one cell at a
    // time, with a fixed number of decimals for each kind of column: four for a price, two for a
    // frontier weight, six for a log return.
    struct Case {
        const char* decimal;
        ResultTable (*show)(const Analysis&);
        size_t row;
        int column;
        std::string heading, text;
    } cases[] = {
        {".", ShowFrontier, 0, 0, "index", "0"},
        {".", ShowFrontier, 0, 1, "risc (%)", "1.2346"},
        {".", ShowFrontier, 0, 2, "rend (%)", "4.5000"},
        {".", ShowFrontier, 0, 3, "A (%)", "20.00"},
        {",", ShowFrontier, 0, 2, "rend (%)", "4,5000"},
        {".", ShowSolution, 0, 1, "pes (%)", "12.345"},
        {".", ShowSolution, 1, 1, "pes (%)", "50.000"},
        {".", ShowReturns, 0, 1, "rend (%)", "5.2000"},  // already marked: not twice
        {".", ShowCovCorr, 1, 0, "Correlacions", "B"},
        {".", ShowCovCorr, 0, 2, "B (%)", "16.67"},
        {".", ShowCovCorr, 0, 3, "C (%)", "0.00"},
        {".", ShowPrices, 1, 0, "data", "04/01/2000"},
        {",", ShowPrices, 1, 3, "C", "10,5000"},
        {".", ShowInterpolations, 1, 2, "B", "True"},
        // Return 1 of lag 5 ends past the three price days: no day, its index.
        {".", ShowLogReturns, 0, 0, "data", "1"},
        {".", ShowLogReturns, 1, 1, "A", "-0.020000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.decimal) + " " + c.heading + " " + c.text);
        Regional r;
        r.decimal = c.decimal;
        // Set before the table is built and left in place while it is read, so that the list's own
        // cells and the readable text use the same decimal mark.
        SetRegional(r);
        const ResultTable t = c.show(s);
        EXPECT_EQ(ReadableHeading(t, c.column), c.heading);
        EXPECT_EQ(ReadableText(t, c.row, c.column), c.text);
    }
    // A lag the price days cover: each return stands for its later price's day.
    SetRegional(Regional{});
    // The return in row i ends on day i + lag, counted from 0. With lag 1, rows 0 and 1 end on
    // days 1 and 2, the 4th and 5th of January; with lag 5 even row 0 would need day 5.
    s.problem.parameters.lag = 1;
    const ResultTable r = ShowLogReturns(s);
    EXPECT_EQ(ReadableText(r, 0, 0), "04/01/2000");
    EXPECT_EQ(ReadableText(r, 1, 0), "05/01/2000");
    EXPECT_EQ(r.rows[1].label, "2");  // Copy keeps the index
}

TEST_F(Fixture, CsvUsesTheUserSeparatorsAndQuotesWhatNeedsIt) {
    Analysis s;
    FillThree(s);
    // Holds both a quote and a comma, so it needs quoting under either separator, with the inner
    // quotes doubled.
    s.series[0].name = "Renda \"Fixa\", curta";
    // A semicolon matters only when it is the separator, so this name is bare in the first text
    // and quoted in the second.
    s.series[1].name = "Mixt; 50";
    // The UTF-8 byte order mark that the CSV text begins with; tests that cut the text up skip
    // these three bytes.
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(CsvText(ShowSolution(s)), bom +
                                            "fons,pes (%)\r\n"
                                            "\"Renda \"\"Fixa\"\", curta\",12.345\r\n"
                                            "Mixt; 50,50\r\n"
                                            "C,37.655\r\n");
    // A decimal comma would clash with a comma between fields, so the separator changes to a
    // semicolon along with it.
    Regional comma;
    comma.decimal = ",";
    SetRegional(comma);
    EXPECT_EQ(CsvSeparator(), ';');
    EXPECT_EQ(CsvText(ShowSolution(s)), bom +
                                            "fons;pes (%)\r\n"
                                            "\"Renda \"\"Fixa\"\", curta\";12,345\r\n"
                                            "\"Mixt; 50\";50\r\n"
                                            "C;37,655\r\n");
    // A table that ended early: its last row as far as it went.
    s.series[2].prices.resize(2);
    const std::string prices = CsvText(ShowPrices(s));
    // The missing last price leaves an empty field after its separator, so the short row still has
    // as many fields as the heading.
    EXPECT_EQ(prices.substr(prices.rfind("05/01/2000")), "05/01/2000;11;11;\r\n");
}

// The list rounds some columns for the eye (a solution of thirds reads
// 33.333 three times, 99.999 %); the CSV holds every number in full, in the
// user's form, and the rest as the list writes it.
TEST_F(Fixture, CsvHoldsEveryNumberInFull) {
    Analysis s;
    FillThree(s);
    s.problem.parameters.smoothing = 1;
    s.problem.parameters.lambda = 0.3;
    s.problem.solution.weights = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    s.problem.statistics.expected_returns = {1e-5 / 3, 2.0 / 7, -0.1};
    // Thirds of very different sizes, from about 1.7e-7 to 3.3e19: a form with fixed decimals
    // would lose the digits of the smallest.
    s.series[1].prices = {10.1 / 3, 1e20 / 3, 5e-7 / 3};
    // The sum 0.1 + 0.2 is not the same double as 0.3, so a text that rounds it to 0.3 fails the
    // exact comparison below.
    s.series[2].returns = {-1.0 / 3, 0.1 + 0.2};
    s.problem.solution.frontier_points.push_back({4.5 / 7, 1.23456789012345678, {1.0 / 3, 1.0 / 6, 0.5}});
    for (const char* decimal : {".", ","}) {
        Regional r;
        r.decimal = decimal;
        SetRegional(r);
        const char sep = CsvSeparator();
        for (int code = kFrontier; code <= kInterpolations; ++code) {
            SCOPED_TRACE(std::string(decimal) + " table " + std::to_string(code));
            const ResultTable t = ShowTable(s, code);
            ASSERT_TRUE(t.complete);
            const std::string csv = CsvText(t);
            std::vector<std::vector<std::string>> lines;
            // Starts at 3 to step over the byte order mark, then takes one line at a time. Each
            // line, the last too, has to end in CR LF.
            for (size_t at = 3; at < csv.size();) {
                const size_t end = csv.find("\r\n", at);
                ASSERT_NE(end, std::string::npos);
                std::vector<std::string> fields(1);
                // Splitting at each separator, with no regard for quotes, is enough because no
                // name, number or date in this data contains one.
                for (char c : csv.substr(at, end - at)) {
                    if (c == sep)
                        fields.emplace_back();
                    else
                        fields.back() += c;
                }
                lines.push_back(fields);
                at = end + 2;
            }
            ASSERT_EQ(lines.size(), t.rows.size() + 1);
            for (size_t i = 0; i < t.rows.size(); ++i) {
                const TableRow& row = t.rows[i];
                const std::vector<std::string>& f = lines[i + 1];
                ASSERT_EQ(f.size(), static_cast<size_t>(t.nc));
                EXPECT_EQ(f[0], row.label);
                for (size_t c = 1; c < f.size(); ++c) {
                    SCOPED_TRACE(f[c]);
                    // Columns that do not hold numbers, such as the True and False of the
                    // interpolations, are written as the list shows them.
                    if (!IsNumberColumn(t, static_cast<int>(c))) {
                        EXPECT_EQ(f[c], row.cells[c - 1]);
                        continue;
                    }
                    std::string text = f[c];
                    // The decimal mark goes back to a point because stod does not follow the
                    // user's Regional setting.
                    if (const size_t point = text.find(decimal); point != std::string::npos) text[point] = '.';
                    EXPECT_EQ(text.find_first_of(",;"), std::string::npos);
                    size_t used = 0;
                    // Exact equality is intended: the written digits must lead back to the very
                    // same double. The check on the characters used then rules out anything
                    // trailing the number.
                    EXPECT_EQ(std::stod(text, &used), row.values[c]);
                    EXPECT_EQ(used, text.size());
                }
            }
        }
    }
    // The loop above ends with a decimal comma in force, and the literal below expects points.
    SetRegional(Regional{});
    const std::string csv = CsvText(ShowSolution(s));
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
              "A,33.33333333333333\r\nB,33.33333333333333\r\nC,33.33333333333333\r\n");
}

// A name a spreadsheet would run as a formula is written as a text, as a
// row's label and as a column's heading; numbers, negative ones too, stay
// numbers.
TEST_F(Fixture, CsvKeepsFormulaLikeNamesTexts) {
    struct Case {
        const char* name;
        const char* field;
    };
    // An apostrophe goes before a leading =, +, -, @, tab or carriage return, and quoting is
    // applied after that, around the apostrophe too. The last two names show that an equals sign
    // further in, or after a space, changes nothing.
    const Case cases[] = {
        {"=HYPERLINK(\"http://x.example/\";\"clic\")", "\"'=HYPERLINK(\"\"http://x.example/\"\";\"\"clic\"\")\""},
        {"+34 fons", "'+34 fons"},
        {"-2+3", "'-2+3"},
        {"@SUM(1)", "'@SUM(1)"},
        {"\tTabulat", "'\tTabulat"},
        {"\rRetorn", "\"'\rRetorn\""},
        {"Renda = fixa", "Renda = fixa"},
        {" =espai", " =espai"},
    };
    Analysis s;
    FillThree(s);
    // The fund count, the series and the weights must all grow together to one fund for each case.
    // The added series are copies of A, so each has full prices and returns.
    s.problem.fund_count = static_cast<int>(std::size(cases));
    s.series.resize(std::size(cases), s.series[0]);
    // Negative on purpose: -0.005 is written as -0.5 with no apostrophe, although the name "-2+3"
    // gets one.
    s.problem.solution.weights.assign(std::size(cases), -0.005);
    for (size_t i = 0; i < std::size(cases); ++i) s.series[i].name = cases[i].name;
    const std::string solution = CsvText(ShowSolution(s));
    const std::string prices = CsvText(ShowPrices(s));
    std::string headings = "data";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(solution.find("\r\n" + std::string(c.field) + ",-0.5\r\n"), std::string::npos) << solution;
        headings += std::string(",") + c.field;
    }
    // Cuts out the heading line without the byte order mark. The bare carriage return inside one
    // name does not end the search early, since no line feed follows it.
    EXPECT_EQ(prices.substr(3, prices.find("\r\n") - 3), headings);
    EXPECT_NE(CsvText(ShowLogReturns(s)).find("\r\n2,-0.02,"), std::string::npos);
}

TEST_F(Fixture, AnExportThatFailsLeavesThePreviousFileAsItWas) {
    Analysis s;
    FillThree(s);
    const ResultTable t = ShowPrices(s);
    // The process number in the folder name keeps test processes that run at the same time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("merivo-export-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    using Writer = std::function<ExportError(const std::string&)>;
    // Both writers give back an empty string on success and a message otherwise, so one set of
    // checks serves the two formats.
    const std::pair<const char*, Writer> writers[] = {
        {"preus.csv", [&](const std::string& p) { return WriteCsv(p, t); }},
        {"preus.xlsx", [&](const std::string& p) { return WriteXlsx(p, {&t}); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        const auto path = dir / name;
        ASSERT_EQ(write(path.string()), "");
        const std::string first = read(path);
        // Makes sure there is real content, since comparing two empty files later would prove
        // nothing.
        ASSERT_GT(first.size(), 20u);
        if (std::string(name).ends_with(".xlsx"))
            EXPECT_EQ(first.substr(0, 2), "PK");
        else
            EXPECT_NE(first.find("04/01/2000,10.5,10.5,10.5\r\n"), std::string::npos);

        // Marked read-only: refused (even for root), the file untouched.
        chmod(path.c_str(), 0444);
        const ExportError e = write(path.string());
        // The message has to name the file, so that the user knows which one was refused.
        EXPECT_NE(e.find(path.string()), std::string::npos) << e;
        EXPECT_EQ(read(path), first);
        chmod(path.c_str(), 0644);

        // A folder that does not exist: a message, nothing made.
        const auto nowhere = dir / "no" / name;
        // The writer must not create the missing folder on its own; the next line checks that it
        // is still absent.
        EXPECT_NE(write(nowhere.string()), "");
        EXPECT_FALSE(std::filesystem::exists(nowhere.parent_path()));
    }
    // Nothing but the two files left behind, no temporary of either.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"preus.csv", "preus.xlsx"}));
    std::filesystem::remove_all(dir);
}
