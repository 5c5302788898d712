// The report writer on small templates and on the shipped template, over a
// hand-filled analysis object (no solve).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "analysis/analysis.h"
#include "core/regional.h"
#include "support/funddb_fixture.h"
#include "reporting/report.h"
#include "reporting/report_grid.h"
#include "reporting/rtf_reader.h"

namespace merivo {
namespace {

// Three funds, one collective restriction, a covariance stored times 1000.
void FillSolved(Analysis& s) {
    // The count must be zero for a template to yield text: the cases below expect an empty report
    // both for -1 and after an error is logged.
    s.problem.solution.error_count = 0;
    s.manager = "Gestora Àlfa";
    // The fixed value, point count and rate are all different, so the text of <item06> shows which
    // field was read: 12.5 for fixed risk, 20 for a frontier, 3.25 for an optimal point. For this
    // minimum-risk problem it is blank.
    s.problem.parameters = {.problem_type = kProblemMinRisk,
                            .last_date = Date::FromYmd(2020, 3, 31),
                            .return_count = 250,
                            .lag = 1,
                            .lambda = 0.97,
                            .fixed_value = 12.5,
                            .point_count = 20,
                            .rate = 3.25,
                            .smoothing = 0};
    s.problem.solution.info = "trobada solució óptima!";
    s.problem.solution.annual_return = 7.5;
    s.problem.solution.annual_risk = 12.25;
    s.problem.fund_count = 3;
    const char* names[] = {"Alfa", "Beta", "Gamma"};
    s.series.clear();
    for (const char* n : names) {
        PriceSeries x;
        x.name = n;
        s.series.push_back(x);
    }
    // Codes 24 and 25 are worked out from these weights. The squares add up to 0.0625 + 0.25 +
    // 0.0625 = 0.375, and 1 / 0.375 gives 2.667. The weighted volatilities, 0.02069, over the
    // portfolio's own, 0.01329, give 1.558.
    s.problem.solution.weights = {0.25, 0.5, 0.25};
    s.problem.min_weights = {0, 0.1, 0};
    s.problem.max_weights = {1, 0.6, 0.5};
    s.problem.statistics.factor = 1000;
    // The entries run row by row and are symmetric: 2e-5 stands at positions 1 and 3, -3e-6 at 2
    // and 6. Their signs and the zeros exercise the scientific format.
    const double c[9] = {1e-4, 2e-5, -3e-6, 2e-5, 3.5e-4, 0, -3e-6, 0, 1.25e-3};
    s.problem.statistics.covariance.assign(c, c + 9);
    // The first entry is stored as 0.1 but expected in reports as 1.00E-04, so a writer that
    // forgot to divide by the factor would fail the grid cases.
    for (double& v : s.problem.statistics.covariance) v *= s.problem.statistics.factor;
    LinearRestriction r;
    r.name = "Renda fixa";
    r.min = 0.2;
    r.max = 0.8;
    // One coefficient per fund, in the order of the series. The zero has to be printed too, as
    // <item15> lists every column.
    r.coef = {1, 0, 0.5};
    // One row against three funds is intended: a paragraph repeated per fund runs past the end of
    // this list and shows the defaults.
    s.problem.restriction_rows = {r};
    s.problem.restriction_row_count = 1;
    s.problem.user_restriction_count = 1;
}

// Swaps the global regional settings for the length of a scope. The member initialiser copies the
// old settings before the constructor body replaces them, so the order matters. The destructor
// puts them back even when an ASSERT leaves the test early, which keeps one test's decimal sign
// out of the next.
struct RegionalScope {
    Regional saved = regional();
    explicit RegionalScope(const Regional& r) { SetRegional(r); }
    ~RegionalScope() { SetRegional(saved); }
};

struct Case {
    const char* name;
    std::string tpl;
    std::string expected;
    // Runs after the fixture is filled, so it only states what differs. Left null, the case uses
    // the fixture as it is.
    std::function<void(Analysis&)> tweak = nullptr;
};

TEST(Report, TemplatesGiveTheirReports) {
    // The expected dates and decimal points depend on the default settings, so they are set here
    // whatever ran before.
    RegionalScope dmy{Regional{}};
    // A paragraph's end belongs to its chunk, so it is repeated with each copy: "<item01>;" plus
    // this ending gives three complete paragraphs for three funds.
    const std::string P = "\r\n\\par";
    // Written after each value of a spread list, the last one included, so three funds give three
    // separators and not two.
    const std::string T = "\\tab\\|";
    // A marker is "item" with a two-digit code. Plain, it repeats its paragraph once per list
    // entry; with a minus it spreads the list inside one paragraph. Malformed markers stop the
    // scan of their own chunk only: after <item1> the rest of that paragraph stays as written,
    // while the next paragraph is filled again.
    const Case cases[] = {
        {"chunk without markers is copied", "{\\rtf1 Hola" + P + " m\\'f3n <item>}",
         "{\\rtf1 Hola" + P + " m\\'f3n <item>}"},
        {"01 and 21 repeat per fund", "<item01>\\tab <item21>" + P,
         "Alfa\\tab    25.0 %" + P + "Beta\\tab    50.0 %" + P + "Gamma\\tab    25.0 %" + P},
        {"plus sign behaves like none", "<item01+>;" + P, "Alfa;" + P + "Beta;" + P + "Gamma;" + P},
        {"11 fills a grid, a cell separator after every value", "<item11>" + P,
         "1.00E-04" + T + "2.00E-05" + T + "-3.00E-06" + T + P + "2.00E-05" + T + "3.50E-04" + T + "0.00E+00" + T + P +
             "-3.00E-06" + T + "0.00E+00" + T + "1.25E-03" + T + P},
        {"01 with a minus lists across one paragraph", "F: <item01->." + P,
         "F: Alfa" + T + "Beta" + T + "Gamma" + T + "." + P},
        {"a weight is padded to nine characters", "[<item21->]",
         "[   25.0 %" + T + "   50.0 %" + T + "   25.0 %" + T + "]"},
        {"weights of every width", "[<item21->]",
         "[    0.0 %" + T + "  100.0 %" + T + " 12.346 %" + T + " 1234.5 %" + T + "]",
         [](Analysis& s) {
             // Count, weights and series have to grow together, as the list's length follows the
             // fund count. The four weights show how decimals vary within nine characters:
             // 0.123456 becomes " 12.346 %" and 12.345 becomes " 1234.5 %".
             s.problem.fund_count = 4;
             s.problem.solution.weights = {0, 1, 0.123456, 12.345};
             s.series.resize(4);
         }},
        {"one digit ends the scan of its chunk", "<item00> <item1> <item00>" + P + "<item00>",
         "Gestora \\u192?lfa <item1> <item00>" + P + "Gestora \\u192?lfa"},
        {"no closing bracket ends the scan", "<item00> <item03+x <item00>", "Gestora \\u192?lfa <item03+x <item00>"},
        {"codes 16 to 19 and unknown ones stay (a minus still spreads)", "<item16>|<item19->|<item42>|<item99+>",
         "<item16>|<item19->\\tab\\||<item42>|<item99+>"},
        {"24 and 25: the solution's effective holdings and diversification", "<item24>;<item25>", "2.667;1.558"},
        {"scalars", "<item02>|<item03>|<item04>|<item05>|<item06>|<item07>|<item08>|<item20>|<item22>|<item23>",
         "31/03/2020|250|1|0.97||optimitzaci\\u243? del risc|exponencial|trobada soluci\\u243? "
         "\\u243?ptima!|7.5|12.25"},
        {"restriction rows and their coefficients", "<item12>: <item13> .. <item14>" + P + "<item12>\\tab <item15>" + P,
         "Renda fixa: 0.2 .. 0.8" + P + "Renda fixa\\tab 1" + T + "0" + T + "0.5" + T + P},
        {"a paragraph longer than a list shows defaults", "<item01>=<item12>/<item13>" + P,
         "Alfa=Renda fixa/0.2" + P + "Beta=void restriction/0" + P + "Gamma=void restriction/0" + P},
        {"pmin and pmax", "<item09>-<item10>;" + P, "0.0-1.0;" + P + "0.1-0.6;" + P + "0.0-0.5;" + P},
        {"names cannot change the document", "<item01>" + P, "a\\{b\\}\\\\c\\tab d\\line e" + P,
         [](Analysis& s) {
             s.problem.fund_count = 1;
             s.series.resize(1);
             // Holds each character that RTF would take as markup. Braces and the backslash are
             // escaped, the tab becomes \tab, and the CR LF pair gives a single \line, not two.
             s.series[0].name = "a{b}\\c\td\r\ne";
         }},
        {"fixed value of a fixed-risk problem", "<item06>", "12.5",
         [](Analysis& s) { s.problem.parameters.problem_type = kProblemFixedRisk; }},
        {"fixed value of a frontier", "<item06>", "20",
         [](Analysis& s) { s.problem.parameters.problem_type = kProblemFrontier; }},
        {"fixed value of an optimal point", "<item06> <item07> <item08>", "3.25 recerca punt \\u243?ptim linial",
         [](Analysis& s) {
             s.problem.parameters.problem_type = kProblemOptimalPoint;
             // Any template showing <item08> turns from "exponencial" to "linial" with this flag,
             // so one case covers both the fixed value and the smoothing text.
             s.problem.parameters.smoothing = 1;
         }},
        {"fixed value of an unknown type", "<item06>", "?",
         [](Analysis& s) { s.problem.parameters.problem_type = static_cast<ProblemType>(9); }},
        {"no funds: a list vanishes, a matrix marker reads its default", "[<item01->]<item11>" + P, "[]0.00E+00" + P,
         [](Analysis& s) {
             // With an empty list the spread marker leaves nothing between its brackets, yet the
             // paragraph itself is still written once, which is why <item11> has to fall back to
             // 0.00E+00.
             s.problem.fund_count = 0;
             s.series.clear();
             s.problem.statistics.covariance.clear();
         }},
        {"chunks split at bare line feeds too", "<item01>\n\\par", "Alfa\n\\parBeta\n\\parGamma\n\\par"},
        {"a report is empty when errors were logged", "x <item00>", "", [](Analysis& s) { s.problem.add_error("e"); }},
        {"a report is empty when nothing ran", "x <item00>", "",
         [](Analysis& s) { s.problem.solution.error_count = -1; }},
        {"the last character of a template is kept", "a" + P + "}", "a" + P + "}"},
    };
    for (const Case& c : cases) {
        // A fresh object for each case keeps one tweak from reaching the next.
        Analysis s;
        FillSolved(s);
        if (c.tweak) c.tweak(s);
        EXPECT_EQ(BuildReport(c.tpl, s), c.expected) << c.name;
    }
}

TEST(Report, NumberFormats) {
    // One value with its expected text in three formats. A null text means that format is not
    // checked for the value.
    struct F {
        double v;
        const char* fixed;
        const char* percent;
        const char* sci;
    };
    // Fixed format rounds to three decimals, so 0.0005 gives 0.001, and a value that rounds to
    // zero loses its minus: -1.23456e-7 gives 0.0 but keeps its sign in scientific form. Nine
    // characters is a minimum width, not a limit, as 12345650.0 % shows. Exponents have two digits
    // and grow to three for 2.5e100.
    const F rows[] = {
        {0.25, "0.25", "   25.0 %", "2.50E-01"},
        {0, "0.0", "    0.0 %", "0.00E+00"},
        {-0.0, "0.0", "    0.0 %", "0.00E+00"},
        {1, "1.0", "  100.0 %", "1.00E+00"},
        {0.0005, "0.001", "   0.05 %", "5.00E-04"},
        {-1.23456e-7, "0.0", "    0.0 %", "-1.23E-07"},
        {123456.5, "123456.5", "12345650.0 %", "1.23E+05"},
        {2.5e100, nullptr, nullptr, "2.50E+100"},
    };
    for (const F& f : rows) {
        // The guard is needed because comparing a string with a null character pointer is
        // undefined.
        if (f.fixed) {
            EXPECT_EQ(FormatFixed3(f.v), f.fixed) << f.v;
        }
        if (f.percent) {
            EXPECT_EQ(FormatPercent9(f.v), f.percent) << f.v;
        }
        EXPECT_EQ(FormatScientific(f.v), f.sci) << f.v;
    }
    // Three blanks, four characters of 25.0, a blank and the percent sign make nine.
    EXPECT_EQ(FormatPercent9(0.25).size(), 9u);

    Regional comma;
    comma.decimal = ",";
    // Set up only after the loop above, whose expected texts use a decimal point. From here to the
    // end of the test both reports and the bare format functions write a comma.
    RegionalScope scope(comma);
    Analysis s;
    FillSolved(s);
    EXPECT_EQ(BuildReport("<item22> <item05> <item21->", s),
              "7,5 0,97    25,0 %\\tab\\|   50,0 %\\tab\\|   25,0 %\\tab\\|");
    EXPECT_EQ(FormatScientific(-1.5e-4), "-1,50E-04");
}

// Takes the collecting, expanding and chunk-reading steps one at a time, to check marker positions
// and indexes that a finished report no longer shows.
TEST(Report, MarkerSteps) {
    Analysis s;
    FillSolved(s);
    std::string chunk = "ab <item01> <item11-> <item15>\r\n\\par";
    std::vector<Marker> m = CollectMarkers(chunk);
    ASSERT_EQ(m.size(), 3u);
    // Offsets count from zero: "ab " takes 0 to 2.
    EXPECT_EQ(m[0].start, 3);
    EXPECT_EQ(m[1].text, "<item11->");
    // The value 2 stands for the trailing minus, which spreads the list across the paragraph.
    EXPECT_EQ(m[1].orient, 2);
    EXPECT_EQ(m[2].code, 15);
    // Code 15 has two sizes: one entry per restriction, here 1, and one column per fund, here 3.
    // The first counts rows, the second counts copies inside a row.
    EXPECT_EQ(ListCount(m[2], s), 1);
    EXPECT_EQ(ColumnCount(m[2], s), 3);
    // Rewrites both the chunk and the marker list in place, so the checks after it must use the
    // new chunk with the new offsets.
    ExpandMarkers(chunk, m, s);
    // 11- spreads over its list (3), 15 over its columns (3); rows: max(3, 3, 1).
    ASSERT_EQ(m.size(), 3u * 7u);
    // Each inserted copy moves the text behind it. A start that was not shifted would point at
    // something other than its own marker.
    for (const Marker& e : m) EXPECT_EQ(chunk.compare(static_cast<size_t>(e.start), e.text.size(), e.text), 0);
    // Each row holds 1 + 3 + 3 = 7 markers, so the second row begins at 7, with its matrix markers
    // at 8 to 10 and its coefficients at 11 to 13. Indexes count from one.
    EXPECT_EQ(m[7].index, 2);  // second copy of the fund name
    EXPECT_EQ(m[8].index, 4);  // 11-: (2 - 1) * 3 + 1
    // Index 4 lies past the three coefficients of the only restriction; expansion numbers the
    // positions without regard to how many values exist.
    EXPECT_EQ(m[11].index, 4);  // 15: (2 - 1) * 3 + 1

    // The position is carried from call to call. Each chunk takes its \par with it, and the call
    // after the last one returns false.
    size_t pos = 0;
    std::string c;
    const std::string tpl = "a\r\n\\parb\r\n\\par";
    ASSERT_TRUE(ReadChunk(tpl, pos, c));
    EXPECT_EQ(c, "a\r\n\\par");
    ASSERT_TRUE(ReadChunk(tpl, pos, c));
    EXPECT_EQ(c, "b\r\n\\par");
    EXPECT_FALSE(ReadChunk(tpl, pos, c));
}

// Covers the two ways a template can fail to load, then a good one under the same name. On failure
// the text is a plain message, so the rtf flag must be false for the caller to show it as such.
TEST(Report, UnreadableTemplateGivesFolderAndDescription) {
    test::TempDir dir;
    Analysis s;
    FillSolved(s);
    const ReportOutput missing = ShowReport(s, dir.File("plantilla.rtf"));
    EXPECT_FALSE(missing.rtf);
    EXPECT_EQ(missing.text, dir.path() + "\r\nFile not found");
    // A folder under the template's name exists but cannot be read as a file, which separates this
    // message from the one for a missing file.
    std::filesystem::create_directory(dir.File("plantilla.rtf"));
    EXPECT_EQ(ShowReport(s, dir.File("plantilla.rtf")).text, dir.path() + "\r\nPath/File access error");
    // The folder must go first, or the stream below could not create a file of that name.
    std::filesystem::remove(dir.File("plantilla.rtf"));

    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(dir.File("plantilla.rtf"), std::ios::binary) << "{\\rtf1 <item00>}";
    const ReportOutput ok = ShowReport(s, dir.File("plantilla.rtf"));
    EXPECT_TRUE(ok.rtf);
    EXPECT_EQ(ok.text, "{\\rtf1 Gestora \\u192?lfa}");
}

// Binary mode keeps the CR LF pairs as they are on disk. A file that cannot be opened gives an
// empty string and no error, so callers have to notice that themselves.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shipped template's two grids as a reader sees them: tables whose rows
// share their cells' edges, no wider than the page, each figure fitting its
// cell and standing under the heading of its own fund, every one once.
TEST(Report, GridsAreTablesWithEveryFigureUnderItsFund) {
    RegionalScope dmy{Regional{}};
    const std::string tpl = ReadAll(MERIVO_SOURCE_DIR "/resources/plantilla.rtf");
    const int32_t width = TemplateTextWidth(tpl);
    // The difference is 6700, the limit that the right edge of every table row is held to below.
    EXPECT_EQ(width, 11906 - 2 * 2603);
    struct GridCase {
        int funds;
        size_t nameLength;
    };
    // Three short names, then twelve long ones, then 250 funds. At 250 a single table would leave
    // under 27 units a column, so the figures are collected over as many tables as the report
    // uses.
    for (const GridCase& c : {GridCase{3, 4}, GridCase{12, 50}, GridCase{250, 50}}) {
        SCOPED_TRACE(c.funds);
        Analysis s;
        FillSolved(s);
        s.problem.fund_count = c.funds;
        s.series.assign(static_cast<size_t>(c.funds), PriceSeries{});
        for (int i = 0; i < c.funds; ++i) {
            std::string n = "F" + std::to_string(i + 1) + " Renda Variable Europea Creixement Sostenible Global";
            // The cut never falls inside the number, which keeps the names distinct for the lookup
            // by name. With a length of 4 the first fund is "F1 R".
            s.series[static_cast<size_t>(i)].name = n.substr(0, std::max(c.nameLength, n.find(' ')));
        }
        s.problem.statistics.covariance.resize(static_cast<size_t>(c.funds * c.funds));
        // The values are not symmetric on purpose: with three funds, row 1 column 2 is 1.1e-6 and
        // row 2 column 1 is 1.3e-6, so a transposed grid fails. Every seventh is negative, which
        // gives wider texts.
        for (size_t k = 0; k < s.problem.statistics.covariance.size(); ++k)
            s.problem.statistics.covariance[k] =
                (k % 7 == 0 ? -1.0 : 1.0) * (1e-6 + k * 1e-7) * s.problem.statistics.factor;
        s.problem.restriction_rows[0].coef.assign(static_cast<size_t>(c.funds), 0.0);
        for (int i = 0; i < c.funds; i += 3)
            s.problem.restriction_rows[0].coef[static_cast<size_t>(i)] = 0.125 * (i % 5);
        const rtf::Document doc = rtf::Parse(BuildReport(tpl, s));

        // Returns the fund's number from one, and zero for text that is no fund's name. The match
        // is exact, so a shortened or altered heading counts as unknown.
        auto fundOf = [&](const std::string& name) {
            for (int i = 0; i < c.funds; ++i)
                if (s.series[static_cast<size_t>(i)].name == name) return i + 1;
            return 0;
        };
        // Starts with one empty cell and opens another at each tab, so n tabs give n + 1 cells and
        // empty cells are kept. The cast to void gives both branches the same type.
        auto cells = [](const rtf::Paragraph& p) {
            std::vector<std::string> out{""};
            for (char ch : p.Text()) ch == '\t' ? out.push_back("") : void(out.back() += ch);
            return out;
        };
        std::map<std::string, std::set<std::pair<int, int>>> seen;  // heading of the grid -> (row, fund)
        std::vector<int> heading;
        std::string grid;
        std::vector<int32_t> edges;
        // A heading row sets the grid's name, edges and fund numbers, and the rows after it are
        // checked against them.
        for (const rtf::Paragraph& p : doc.paragraphs) {
            if (!p.inTable) {
                heading.clear();
                continue;
            }
            ASSERT_FALSE(p.cellRight.empty());
            EXPECT_LE(p.cellRight.back(), width);
            const std::vector<std::string> t = cells(p);
            // The loops below index the edges by cell number, so a mismatch has to stop the test
            // here.
            ASSERT_EQ(t.size(), p.cellRight.size());
            if (p.headerRow) {
                grid = t[0];
                edges = p.cellRight;
                heading = {0};
                for (size_t k = 1; k < t.size(); ++k) heading.push_back(fundOf(t[k]));
                // The grids of funds; the tables of other columns are checked
                // for their shape only.
                if (std::count(heading.begin(), heading.end(), 0) > 1) grid.clear();
                continue;
            }
            ASSERT_EQ(p.cellRight, edges) << "a row and its heading share their cells";
            for (size_t k = 1; k < t.size() && !grid.empty(); ++k) {
                // The width between two edges less the gap on both sides: edges 900 and 1800 with
                // a gap of 60 leave 780.
                const int32_t room = p.cellRight[k] - p.cellRight[k - 1] - 2 * p.cellGap;
                EXPECT_LE(EstimatedTextWidth(t[k], 16, false), room) << t[k];
                const int col = heading[k];
                Marker m;
                if (grid == "Fons") {
                    m.code = kItemCovariance;
                    const int row = fundOf(t[0]);
                    // Row by row from one: with three funds, row 2 and column 1 give (2 - 1) * 3 +
                    // 1 = 4.
                    m.index = (row - 1) * c.funds + col;
                    // The insertion fails for a pair already present, which catches a figure
                    // printed twice; the sizes compared after the loop catch one left out.
                    EXPECT_TRUE(seen[grid].insert({row, col}).second);
                } else {
                    m.code = kItemRowCoef;
                    // The fixture has a single restriction, so the column alone is the index.
                    m.index = col;
                    EXPECT_TRUE(seen[grid].insert({1, col}).second);
                }
                EXPECT_EQ(t[k], ItemText(m, s)) << grid << " column " << k;
            }
        }
        // Looking up a heading that never appeared creates an empty set, so a missing grid fails
        // as zero against 9, 144 or 62500.
        EXPECT_EQ(seen["Fons"].size(), static_cast<size_t>(c.funds * c.funds));
        EXPECT_EQ(seen["Restricci\xC3\xB3"].size(), static_cast<size_t>(c.funds));
    }
    // A template's grid without tab stops is a table too; a list across a
    // paragraph alone, or rows with stops of their own, stay as written.
    Analysis s;
    FillSolved(s);
    const std::string P = "\r\n\\par";
    const rtf::Document bare =
        rtf::Parse(BuildReport("{\\rtf1 Fons\\tab <item01->" + P + "<item01>\\tab <item11>" + P + "}", s));
    // One heading paragraph and one for each of the three funds, each of four cells: a name and
    // three figures.
    ASSERT_EQ(bare.paragraphs.size(), 4u);
    EXPECT_EQ(bare.paragraphs[0].cellRight.size(), 4u);
    EXPECT_EQ(bare.paragraphs[3].Text(), "Gamma\t-3.00E-06\t0.00E+00\t1.25E-03");
    EXPECT_EQ(BuildReport("<item01->" + P + "\\tx900 <item01>\\tab <item21>" + P, s).find("\\trowd"),
              std::string::npos);
}

TEST(Report, ShippedTemplateFillsEveryMarker) {
    const std::string tpl = ReadAll(MERIVO_SOURCE_DIR "/resources/plantilla.rtf");
    // Must come before the comparison with the copy, since two unreadable files would both be
    // empty and compare equal.
    ASSERT_FALSE(tpl.empty());
    EXPECT_EQ(ReadAll(MERIVO_BIN_DIR "/plantilla.rtf"), tpl) << "the build copies the template beside the programs";
    // Every kind of list the writer knows is used.
    for (const char* m : {"<item01>", "<item01->", "<item11>", "<item15>", "<item21>", "<item12>"})
        EXPECT_NE(tpl.find(m), std::string::npos) << m;

    Analysis s;
    FillSolved(s);
    const ReportOutput out = ShowReport(s, MERIVO_SOURCE_DIR "/resources/plantilla.rtf");
    ASSERT_TRUE(out.rtf);
    EXPECT_EQ(out.text.find("<item"), std::string::npos);
    int depth = 0;
    for (size_t i = 0; i < out.text.size(); ++i) {
        // The character after a backslash is skipped, so \{ and \} are not counted as groups.
        if (out.text[i] == '\\')
            ++i;
        else if (out.text[i] == '{')
            ++depth;
        else if (out.text[i] == '}' && --depth < 0)
            FAIL() << "unbalanced at " << i;
    }
    EXPECT_EQ(depth, 0);

    const rtf::Document doc = rtf::Parse(out.text);
    const std::string text = rtf::PlainText(doc);
    // Cells are joined by tabs, and the weights keep their leading blanks from the padding to nine
    // characters.
    for (const char* want :
         {"Gestora Àlfa", "optimització del risc", "31/03/2020", "trobada solució óptima!", "Alfa\t0.0\t1.0\t   25.0 %",
          "Beta\t0.1\t0.6\t   50.0 %", "Gamma\t0.0\t0.5\t   25.0 %", "Renda fixa\t0.2\t0.8", "Renda fixa\t1\t0\t0.5",
          "Alfa\t1.00E-04\t2.00E-05\t-3.00E-06", "Fons analitzats:\nAlfa\tBeta\tGamma\t",
          "Rendibilitat anual (%):\t7.5", "Risc anual (%):\t12.25"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // The per-fund lines are a table of four cells, the figures set right
    // as the template's right-aligned tab stops set them.
    bool found = false;
    for (const rtf::Paragraph& p : doc.paragraphs)
        if (p.Text().rfind("Beta\t", 0) == 0 && p.Text().find(" %") != std::string::npos) {
            found = true;
            EXPECT_TRUE(p.inTable);
            EXPECT_EQ(p.align, rtf::Align::Right);
        }
    // Without this the loop would pass silently if no line matched.
    EXPECT_TRUE(found);

    // An object that logged errors gets an empty report from the same template.
    s.problem.add_error("falta");
    EXPECT_TRUE(ShowReport(s, MERIVO_SOURCE_DIR "/resources/plantilla.rtf").text.empty());
}

}  // namespace
}  // namespace merivo
