// The RTF-subset reader: formatting, characters, destinations, tables and
// hostile input.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "analysis/analysis.h"
#include "reporting/report.h"
#include "reporting/rtf_reader.h"

namespace merivo::rtf {
namespace {

// Runs each small document through the whole reader and compares the text. Every finished
// paragraph ends in one line feed, and so does an unfinished last one unless it is empty; a \line
// gives a line feed as well.
TEST(RtfReader, PlainTextOfSmallDocuments) {
    struct Case {
        const char* name;
        std::string rtf;
        std::string text;
    };
    const Case cases[] = {
        {"paragraphs", "{\\rtf1 one\\par two\\par three}", "one\ntwo\nthree\n"},
        {"an empty tail is no paragraph", "{\\rtf1 one\\par}", "one\n"},
        {"empty paragraphs stay", "{\\rtf1 \\par\\par x}", "\n\nx\n"},
        {"line ends in the source are not text", "{\\rtf1 a\r\nb\nc\\par}", "abc\n"},
        {"a backslash before a line end is a paragraph", "{\\rtf1 a\\\nb}", "a\nb\n"},
        {"one blank after a control word is its delimiter", "{\\rtf1\\b  bold\\b0 x}", " boldx\n"},
        {"tabs and line breaks", "{\\rtf1 a\\tab b\\line c}", "a\tb\nc\n"},
        {"escaped specials", "{\\rtf1 \\\\ \\{ \\} \\~}", "\\ { } \xC2\xA0\n"},
        {"hex in Windows-1252", "{\\rtf1 caf\\'e9 \\'80 \\'93x\\'94}", "café € “x”\n"},
        {"unicode with its stand-in", "{\\rtf1 caf\\u233?s}", "cafés\n"},
        {"negative unicode", "{\\rtf1 \\u-4064?}", "\xEF\x80\xA0\n"},
        {"uc2 skips two stand-ins, hex counts as one", "{\\rtf1\\uc2 a\\u8364\\'80\\'80b}", "a€b\n"},
        {"uc0 skips none", "{\\rtf1\\uc0 \\u233 e}", "ée\n"},
        {"uc is scoped by groups", "{\\rtf1 {\\uc2 \\u233 xy}\\u233 xy}", "ééy\n"},
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80\n"},
        {"lone surrogate", "{\\rtf1 \\u-10179? x}", "\xEF\xBF\xBD x\n"},
        {"symbols", "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}", "—–•‘’“”\n"},
        {"starred destinations are skipped", "{\\rtf1 a{\\*\\generator Writer;}{\\*\\unknown x{y}z}b}", "ab\n"},
        {"known destinations are skipped",
         "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}{\\pict\\pngblip 89504e47}"
         "{\\header h\\par}{\\footer f}x}",
         "x\n"},
        {"a field shows its result", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt link}} end}",
         "link end\n"},
        {"binary data is skipped", "{\\rtf1 a{\\*\\blob\\bin4 }{\\}b}c}", "ac\n"},
        {"binary data in text is skipped too", "{\\rtf1 a\\bin3 {}xb}", "ab\n"},
        {"binary data longer than the input", "{\\rtf1 a\\bin99999999999999 xyz", "a\n"},
        {"hidden text", "{\\rtf1 a{\\v hidden}b}", "ab\n"},
        {"nested groups restore formatting", "{\\rtf1 {\\b {\\i x}y}z}", "xyz\n"},
        {"unbalanced closing braces", "}}{\\rtf1 a}}}b", "ab\n"},
        {"unclosed groups", "{\\rtf1 {{{a\\par b", "a\nb\n"},
        {"huge numbers", "{\\rtf1 \\fs999999999999999999999 a\\u99999999999 b\\li-99999999999999 c}",
         "a\xEF\xBF\xBD"
         "c\n"},
        {"control word at the end", "{\\rtf1 a\\", "a\n"},
        {"hex at the end", "{\\rtf1 \\'4a\\'4", "J\n"},
        {"hex controls are not text", "{\\rtf1 a\\'00\\'0a\\'1fb}", "ab\n"},
        {"bad hex", "{\\rtf1 a\\'zz}", "azz\n"},
        {"table rows are paragraphs, cells tab-separated",
         "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row\\trowd\\intbl c\\cell d\\cell\\row\\pard "
         "after\\par}",
         "a\tb\nc\td\nafter\n"},
        {"formula characters after tabs are nothing", "{\\rtf1 a\\tab\\|b\\tab\\|}", "a\tb\t\n"},
        {"raw high bytes read as Windows-1252", "{\\rtf1 \xE9\x80}", "é€\n"},
        {"no rtf at all", "plain words", "plain words\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ToPlainText(c.rtf), c.text) << c.name;
}

// Checks that the tables at the head of a document and the look of its paragraphs and runs reach
// the parsed result, where plain text would hide them.
TEST(RtfReader, RunsCarryTheirFormatting) {
    // The third font stands in the table without a group of its own, and the second has a nested
    // starred group that must not leak into its name. The first colour is empty, which makes it
    // the automatic one.
    const Document d = Parse(
        "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss{\\*\\panose 020b}Arial;}"
        "\\f2\\fmodern Courier;}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}"
        "\\pard\\qc\\li100\\ri200\\fi-50\\sb60\\sa120\\tqr\\tldot\\tx5000\\tx6000\\tqc\\tx7000\\tb8000 "
        "\\f1\\fs28 plain {\\b bold}{\\i italic}{\\ul under}{\\ulnone x}{\\cf2 blue}\\plain reset\\par"
        "\\pard\\qr right\\par\\pard\\qj\\b\\i\\ul\\b0\\i0\\ul0 j\\par}");
    ASSERT_EQ(d.fonts.size(), 3u);
    EXPECT_EQ(d.defaultFont, 1);
    EXPECT_EQ(d.FindFont(0)->name, "Times New Roman");
    EXPECT_EQ(d.FindFont(1)->name, "Arial");
    EXPECT_EQ(d.FindFont(1)->family, "swiss");
    EXPECT_EQ(d.FindFont(2)->name, "Courier");
    // An unknown font number gives null, so a caller must test the result before using it.
    EXPECT_EQ(d.FindFont(9), nullptr);
    ASSERT_EQ(d.colors.size(), 3u);
    EXPECT_TRUE(d.colors[0].automatic);
    EXPECT_EQ(d.ColorAt(1).red, 255);
    EXPECT_EQ(d.ColorAt(2).blue, 128);
    // Unlike fonts, a colour index past the table falls back to the automatic colour.
    EXPECT_TRUE(d.ColorAt(7).automatic);

    ASSERT_EQ(d.paragraphs.size(), 3u);
    const Paragraph& p = d.paragraphs[0];
    EXPECT_EQ(p.align, Align::Center);
    EXPECT_EQ(p.leftIndent, 100);
    EXPECT_EQ(p.rightIndent, 200);
    EXPECT_EQ(p.firstIndent, -50);
    EXPECT_EQ(p.spaceBefore, 60);
    EXPECT_EQ(p.spaceAfter, 120);
    // Alignment and leader words apply to the next stop only: 5000 is right-aligned with dots, and
    // 6000 right after it is a plain left stop again.
    ASSERT_EQ(p.tabs.size(), 4u);
    EXPECT_EQ(p.tabs[0].position, 5000);
    EXPECT_EQ(p.tabs[0].kind, TabStop::Right);
    EXPECT_EQ(p.tabs[0].leader, '.');
    EXPECT_EQ(p.tabs[1].kind, TabStop::Left);
    EXPECT_EQ(p.tabs[1].leader, 0);
    EXPECT_EQ(p.tabs[2].kind, TabStop::Center);
    EXPECT_EQ(p.tabs[3].kind, TabStop::Bar);

    struct R {
        const char* text;
        bool b, i, u;
        int font, size, color;
    };
    // After \plain the run has font -1, not the document's default 1: it names no font of its own.
    // Its size returns to 24 half-points, which is 12 points.
    const R want[] = {{"plain ", 0, 0, 0, 1, 28, 0}, {"bold", 1, 0, 0, 1, 28, 0}, {"italic", 0, 1, 0, 1, 28, 0},
                      {"under", 0, 0, 1, 1, 28, 0},  {"x", 0, 0, 0, 1, 28, 0},    {"blue", 0, 0, 0, 1, 28, 2},
                      {"reset", 0, 0, 0, -1, 24, 0}};
    // "x" looks like "plain " but follows "under", so it is a run of its own.
    ASSERT_EQ(p.runs.size(), 7u);
    for (size_t k = 0; k < p.runs.size(); ++k) {
        const rtf::Run& r = p.runs[k];
        EXPECT_EQ(r.text, want[k].text) << k;
        EXPECT_EQ(r.bold, want[k].b) << k;
        EXPECT_EQ(r.italic, want[k].i) << k;
        EXPECT_EQ(r.underline, want[k].u) << k;
        EXPECT_EQ(r.font, want[k].font) << k;
        EXPECT_EQ(r.halfPoints, want[k].size) << k;
        EXPECT_EQ(r.color, want[k].color) << k;
    }
    EXPECT_EQ(d.paragraphs[1].align, Align::Right);
    // The \pard before this paragraph clears the four stops of the first one.
    EXPECT_TRUE(d.paragraphs[1].tabs.empty());
    EXPECT_EQ(d.paragraphs[2].align, Align::Justify);
    // Bold, italic and underline are switched on and off again before any text, so they leave
    // neither an empty run nor a changed look.
    ASSERT_EQ(d.paragraphs[2].runs.size(), 1u);
    EXPECT_FALSE(d.paragraphs[2].runs[0].bold);
    EXPECT_FALSE(d.paragraphs[2].runs[0].underline);
}

// Groups, a repeated \b0, a hex or unicode character and a switch turned on and off without text
// between do not split a run. Only a real change of look does.
TEST(RtfReader, AdjacentTextOfOneLookIsOneRun) {
    const Document d = Parse("{\\rtf1 a{b}{\\b0 c}\\'e9\\u233?\\b\\b0 d}");
    ASSERT_EQ(d.paragraphs.size(), 1u);
    ASSERT_EQ(d.paragraphs[0].runs.size(), 1u);
    EXPECT_EQ(d.paragraphs[0].runs[0].text, "abcééd");
}

TEST(RtfReader, TableRowsAreMarked) {
    const Document d = Parse("{\\rtf1 before\\par\\trowd\\cellx900\\intbl x\\cell y\\cell\\row\\pard after}");
    ASSERT_EQ(d.paragraphs.size(), 3u);
    EXPECT_FALSE(d.paragraphs[0].inTable);
    EXPECT_TRUE(d.paragraphs[1].inTable);
    // The mark that ends the last cell adds no tab, so two cells give one tab.
    EXPECT_EQ(d.paragraphs[1].Text(), "x\ty");
    EXPECT_FALSE(d.paragraphs[2].inTable);

    // A row keeps its geometry; the next row definition replaces it.
    const Document g = Parse(
        "{\\rtf1\\trowd\\trgaph60\\trleft-60\\trhdr\\cellx900\\cellx1800\\pard\\intbl a\\cell\\qr b\\cell\\row"
        "\\trowd\\cellx500\\pard\\intbl c\\cell\\row}");
    ASSERT_EQ(g.paragraphs.size(), 2u);
    EXPECT_EQ(g.paragraphs[0].cellRight, (std::vector<int32_t>{900, 1800}));
    EXPECT_EQ(g.paragraphs[0].rowLeft, -60);
    EXPECT_EQ(g.paragraphs[0].cellGap, 60);
    EXPECT_TRUE(g.paragraphs[0].headerRow);
    // Alignment is kept per cell: \qr comes after the first \cell and so affects the second only.
    EXPECT_EQ(g.paragraphs[0].cellAlign, (std::vector<Align>{Align::Left, Align::Right}));
    EXPECT_EQ(g.paragraphs[1].cellRight, (std::vector<int32_t>{500}));
    EXPECT_FALSE(g.paragraphs[1].headerRow);
    EXPECT_EQ(g.paragraphs[1].Text(), "c");
}

// Builds inputs that would cost far too much memory or time if the reader recursed or copied
// without a limit. The checks are on the results; no time is measured.
TEST(RtfReader, HostileInputStaysBoundedAndFast) {
    // Deep nesting: far past the depth limit, then closed again.
    const size_t deep = 200000;
    std::string nested = "{\\rtf1 " + std::string(deep, '{') + "\\b x" + std::string(deep, '}') + "y}";
    // Text inside groups past the limit is still read, and the closing braces are still matched to
    // them, so "y" lands in the outer group.
    EXPECT_EQ(ToPlainText(nested), "xy\n");

    // Nested below the limit keeps formatting scoped.
    std::string scoped = "{\\rtf1 ";
    // With the outer group, this nesting stays one level under the limit, so each group still
    // saves and restores its formatting and only "x" is bold.
    for (int k = 0; k < kMaxGroupDepth - 2; ++k) scoped += "{\\b ";
    scoped += "x";
    for (int k = 0; k < kMaxGroupDepth - 2; ++k) scoped += "}";
    scoped += "y}";
    const Document sd = Parse(scoped);
    ASSERT_EQ(sd.paragraphs.size(), 1u);
    ASSERT_EQ(sd.paragraphs[0].runs.size(), 2u);
    EXPECT_TRUE(sd.paragraphs[0].runs[0].bold);
    EXPECT_FALSE(sd.paragraphs[0].runs[1].bold);

    // Many tab stops and many groups: the per-paragraph cap keeps copies small.
    std::string tabs = "{\\rtf1 ";
    for (int k = 0; k < 100000; ++k) tabs += "\\tx1";
    // Each group has to save the current formatting, stops included, so 100000 groups would
    // multiply an unlimited list of stops.
    for (int k = 0; k < 100000; ++k) tabs += "{}";
    tabs += "a\\par}";
    const Document td = Parse(tabs);
    ASSERT_EQ(td.paragraphs.size(), 1u);
    EXPECT_EQ(td.paragraphs[0].tabs.size(), kMaxTabStops);

    // A row of many cells repeated endlessly: each row is capped, and so are
    // the copies of its definition in all.
    std::string rows = "{\\rtf1 \\trowd";
    for (int k = 0; k < 10000; ++k) rows += "\\cellx1";
    // Each \row ends a paragraph that carries the current row's edges, though no new definition
    // was given.
    for (int k = 0; k < 200000; ++k) rows += "\\row";
    const Document rd = Parse(rows + "}");
    ASSERT_EQ(rd.paragraphs.size(), 200000u);
    size_t kept = 0;
    for (const Paragraph& p : rd.paragraphs) kept += p.cellRight.size();
    // The first row still gets the full allowance for one row; the limit on the total only tells
    // on later ones.
    EXPECT_EQ(rd.paragraphs[0].cellRight.size(), kMaxCells);
    // The total is 4194304 edges, about 21 for each of the 200000 rows. The paragraphs themselves
    // are all kept, and rows past the total have to do with fewer edges.
    EXPECT_LE(kept, size_t{1} << 22);

    // Long control words and numbers, and a flood of paragraphs.
    std::string words = "{\\rtf1 \\" + std::string(100000, 'a') + "1" + std::string(100000, '9') + " b";
    for (int k = 0; k < 100000; ++k) words += "\\par";
    // The first paragraph holds "b" and the others are empty. None is dropped, and the empty tail
    // after the last \par adds none.
    EXPECT_EQ(Parse(words).paragraphs.size(), 100000u);
}

// Returns an empty string when the file cannot be opened, which then shows up as failed text
// comparisons. Binary mode leaves the line ends unchanged.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Joins the writer and the reader: the shipped template is filled, then read back as text. It
// starts from an object set up by hand, without restrictions.
TEST(RtfReader, PlainTextOfTheShippedReport) {
    Analysis s;
    s.problem.solution.error_count = 0;
    s.manager = "Gestora Nord";
    // This type has no fixed value either, hence the empty cell after "Valor fixat:" in the
    // expected start.
    s.problem.parameters.problem_type = kProblemMaxReturn;
    s.problem.fund_count = 2;
    s.series.resize(2);
    s.series[0].name = "Fons Ú";
    s.series[1].name = "Fons Dos";
    s.problem.solution.weights = {1, 0};
    s.problem.min_weights = {0, 0};
    s.problem.max_weights = {1, 1};
    // No factor is set here, and the figures are expected just as stored: 4e-4 gives 4.00E-04.
    s.problem.statistics.covariance = {4e-4, 1e-4, 1e-4, 9e-4};
    s.problem.solution.info = "trobada solució óptima!";
    s.problem.solution.annual_return = 9.75;
    s.problem.solution.annual_risk = 32.25;
    const std::string report = BuildReport(ReadAll(MERIVO_SOURCE_DIR "/resources/plantilla.rtf"), s);
    const std::string text = ToPlainText(report);
    const std::string expected_start =
        "Informe d'optimització de cartera\n"
        "Gestora: Gestora Nord\n"
        "Problema\n"
        "Tipus de problema:\toptimizació de la rendibilitat\n"
        "Valor fixat:\t\n";
    // Taking a prefix of a shorter text is harmless: it gives what there is, and the comparison
    // fails with both texts shown.
    EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);
    // With no restriction given, the template's restriction line still appears once, filled with
    // its defaults.
    for (const char* want :
         {"Fons Ú\t0.0\t1.0\t  100.0 %\n", "Fons Dos\t0.0\t1.0\t    0.0 %\n", "Fons Ú\t4.00E-04\t1.00E-04\n",
          "Fons Dos\t1.00E-04\t9.00E-04\n", "Solució:\ttrobada solució óptima!\n", "Rendibilitat anual (%):\t9.75\n",
          "Risc anual (%):\t32.25\n", "void restriction\t0\t0\n"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_EQ(text.find("Pàgina"), std::string::npos) << "the footer is not body text";
    // A font's name in the text would mean the font table had been read as body text.
    EXPECT_EQ(text.find("Arial"), std::string::npos);
    // Neither the names nor the template's wording put a backslash in the body, so one found here
    // would be a control word that was not interpreted.
    EXPECT_EQ(text.find('\\'), std::string::npos);
}

}  // namespace
}  // namespace merivo::rtf
