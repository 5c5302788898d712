// The XLSX workbook as a file: its zip archive read back entry by entry
// (CRC and sizes checked), numbers that keep their exact value, sheet names
// a spreadsheet takes, and the limits of the format refused with a message.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>

#include "analysis/analysis.h"
#include "core/precondition.h"
#include "core/regional.h"
#include "reporting/export.h"
#include "reporting/tables.h"
#include "reporting/xlsx_book.h"
#include "reporting/zip_archive.h"
#include "support/funddb_fixture.h"
#include "support/price_lists.h"

using namespace merivo;

namespace {

// Takes finished workbooks apart to check what was written. Unzip follows the archive's central
// directory, compares it with the local headers and inflates each entry with zlib, and Cells then
// cuts a sheet's XML into its cells. Some tests export price tables with WriteXlsx through the
// fixture's Parts, while others drive ValidSheetName, ZipArchive or XlsxBook directly. The Get
// functions read the low byte first, as zip stores its numbers, and throw if an offset lies
// outside the data.
uint32_t Get16(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b.at(at)) | static_cast<unsigned char>(b.at(at + 1)) << 8;
}
// Joins two halves, the lower one first: the bytes 50 4B 03 04 read as 0x04034b50. Get16 already
// returns an unsigned 32-bit number, so the shift by 16 loses nothing.
uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

// Every entry of a zip archive by name, inflated, by its central directory;
// a fault in the archive fails the test.
std::map<std::string, std::string> Unzip(const std::string& zip) {
    std::map<std::string, std::string> out;
    EXPECT_GE(zip.size(), 22u);
    // A failed EXPECT does not leave the function, so this return is what keeps the subtraction
    // below from wrapping round on a short input.
    if (zip.size() < 22) return out;
    // The end record takes 22 bytes when the archive carries no comment, so it is looked for at
    // exactly that distance from the end.
    const size_t end = zip.size() - 22;
    EXPECT_EQ(Get32(zip, end), 0x06054b50u);
    const uint32_t count = Get16(zip, end + 10);
    size_t at = Get32(zip, end + 16);
    // The directory's offset plus its size must reach the end record exactly, with no gap or
    // overlap between them.
    EXPECT_EQ(at + Get32(zip, end + 12), end);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(Get32(zip, at), 0x02014b50u);
        const uint32_t method = Get16(zip, at + 10), crc = Get32(zip, at + 16);
        const uint32_t packed = Get32(zip, at + 20), size = Get32(zip, at + 24);
        const uint32_t nameLen = Get16(zip, at + 28), extra = Get16(zip, at + 30), comment = Get16(zip, at + 32);
        const size_t local = Get32(zip, at + 42);
        const std::string name = zip.substr(at + 46, nameLen);
        // A directory entry is 46 fixed bytes followed by name, extra field and comment. All three
        // lengths count, or the next entry would be read from the wrong place.
        at += 46 + nameLen + extra + comment;
        SCOPED_TRACE(name);
        // The local header says the same.
        EXPECT_EQ(Get32(zip, local), 0x04034b50u);
        // CRC and sizes have to stand in the local header itself. A writer that left zeros there
        // and gave the figures after the data would fail here.
        EXPECT_EQ(Get32(zip, local + 14), crc);
        EXPECT_EQ(Get32(zip, local + 18), packed);
        EXPECT_EQ(Get32(zip, local + 22), size);
        EXPECT_EQ(zip.substr(local + 30, Get16(zip, local + 26)), name);
        // The data begin after the local header's own name and extra field. Those lengths are read
        // from there because the extra field may differ from the one in the directory.
        const size_t data = local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
        EXPECT_EQ(method, 8u);
        std::string content(size, '\0');
        z_stream z{};
        // Negative window bits tell zlib to expect a bare deflate stream, as zip stores it,
        // without zlib's own header and checksum.
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
        z.avail_in = packed;
        z.next_out = reinterpret_cast<Bytef*>(content.data());
        z.avail_out = size;
        // The output buffer has exactly the declared size, so a single call must reach the end of
        // the stream. An entry longer than declared would stop short of Z_STREAM_END.
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
        EXPECT_EQ(z.total_out, size);
        // All the packed bytes have to be used up, which shows that the declared packed size does
        // not run into whatever follows.
        EXPECT_EQ(z.total_in, packed);
        inflateEnd(&z);
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(content.data()), size), crc);
        out[name] = std::move(content);
    }
    return out;
}

// Gives each test an empty temporary folder of its own process and the default formats, and
// restores both afterwards, so that a date form set by one test does not reach the next.
struct Fixture : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        SetRegional(Regional{});
        dir = std::filesystem::temp_directory_path() / ("merivo-workbook-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        SetRegional(Regional{});
        std::filesystem::remove_all(dir);
    }
    // The parts of the workbook WriteXlsx makes of the tables.
    std::map<std::string, std::string> Parts(const std::vector<const ResultTable*>& tables) {
        // The same file is written on each call, so a test that calls Parts several times replaces
        // its earlier workbook.
        const auto path = dir / "llibre.xlsx";
        EXPECT_EQ(WriteXlsx(path.string(), tables), "");
        return Unzip(test::ReadFileBytes(path.string()));
    }
};

// Funds A, B ... with the prices given, from 3 January 2000.
void FillPrices(Analysis& s, const std::vector<std::vector<double>>& prices) {
    std::vector<std::pair<std::string, std::vector<double>>> funds;
    // The name comes from the number of funds gathered so far: 'A' for the first, 'B' for the
    // second. Single letters suffice for up to 26 funds.
    for (const std::vector<double>& p : prices) funds.emplace_back(std::string(1, char('A' + funds.size())), p);
    test::FillPrices(s, funds, Date::FromYmd(2000, 1, 3));
}

// The cells of a sheet: reference -> (attributes, content). Read by hand:
// std::regex trips a false maybe-uninitialized warning in sanitized builds.
std::map<std::string, std::pair<std::string, std::string>> Cells(const std::string& sheet) {
    std::map<std::string, std::pair<std::string, std::string>> out;
    const std::string open = "<c r=\"", close = "</c>";
    for (size_t at = sheet.find(open); at != std::string::npos; at = sheet.find(open, at)) {
        const size_t ref = at + open.size(), refEnd = sheet.find('"', ref);
        // A delimiter that is not found is passed along as npos through these steps, so that one
        // check at the end is enough to stop at a cell cut short.
        const size_t tagEnd = refEnd == std::string::npos ? refEnd : sheet.find('>', refEnd + 1);
        const size_t end = tagEnd == std::string::npos ? tagEnd : sheet.find(close, tagEnd + 1);
        if (end == std::string::npos) break;
        // The attributes are what stands between the reference's closing quote and the end of the
        // tag. They keep their leading space, which is why the expected strings begin with one.
        out[sheet.substr(ref, refEnd - ref)] = {sheet.substr(refEnd + 1, tagEnd - refEnd - 1),
                                                sheet.substr(tagEnd + 1, end - tagEnd - 1)};
        at = end + close.size();
    }
    return out;
}

}  // namespace

TEST(Xlsx, SheetNamesASpreadsheetTakes) {
    std::string grave30, grave31;
    // The letter takes two bytes in UTF-8, so 31 of them are 62 bytes and yet still fit. A limit
    // counted in bytes would cut them.
    for (int i = 0; i < 30; ++i) grave30 += "\xC3\xA0";
    grave31 = grave30 + "\xC3\xA0";
    std::string math16;
    // Sixteen of these are 32 UTF-16 units, one past the limit of 31. Fifteen give 30 units, and
    // half a character cannot be added, so 15 remain.
    for (int i = 0; i < 16; ++i) math16 += "\xF0\x9D\x91\xA5";  // U+1D465, two UTF-16 units
    struct Case {
        std::string wanted;
        // Names already used in the book. A wanted name that matches one of them, whatever the
        // case of its letters, gets a number in brackets.
        std::vector<std::string> taken;
        std::string want;
        bool cut = false;
    };
    // The rules meet in combination here. Forbidden and control characters become underscores,
    // apostrophes at the ends go, and an empty result becomes "Llista". A number in brackets has
    // to fit within the 31 units as well: " (2)" takes 4, leaving 27 letters of the long word.
    const Case cases[] = {
        {"Preus", {}, "Preus"},
        {"a[b]c:d*e?f/g\\h", {}, "a_b_c_d_e_f_g_h"},
        {"a\x01"
         "b\tc\x7F",
         {},
         "a_b_c_"},
        // Letters whose code's low byte is one of []:*?/\ stay letters.
        {"\xC4\xBFlista \xC5\x9B \xC4\xBA \xC4\xAA \xC4\xAF \xC5\x9C \xC5\x9D",
         {},
         "\xC4\xBFlista \xC5\x9B \xC4\xBA \xC4\xAA \xC4\xAF \xC5\x9C \xC5\x9D"},
        // Cut after the last whole word that fits, and said so.
        {"Matriu volatilitats i correlacions", {}, "Matriu volatilitats i", true},
        {"Frontera eficient amb restriccions de pes", {}, "Frontera eficient amb", true},
        {"Frontera eficient amb restricci", {}, "Frontera eficient amb restricci"},  // 31: whole
        {"Frontera eficient amb restricci de pes", {}, "Frontera eficient amb restricci", true},
        {"Preus", {"Preus"}, "Preus (2)"},
        {"preus", {"PREUS", "Preus (2)"}, "preus (3)"},
        {"\xC3\x88xit", {"\xC3\xA8xit"}, "\xC3\x88xit (2)"},  // "Èxit" and "èxit"
        {"Frontera eficient amb restricci", {"Frontera eficient amb restricci"}, "Frontera eficient amb (2)", true},
        {"'Cometes'", {}, "Cometes"},
        {"", {}, "Llista"},
        {"'''", {"Llista"}, "Llista (2)"},
        {"History", {}, "History (2)"},
        {"HISTORY", {}, "HISTORY (2)"},
        // A single word too long: cut by characters, never inside one.
        {grave31 + "\xC3\xA9", {}, grave31, true},
        {grave31, {grave31}, grave30.substr(0, 2 * 27) + " (2)", true},
        {math16, {}, math16.substr(0, 4 * 15), true},
        {"Fons\xE9s", {}, "Fons\xC3\xA9s"},  // a Windows-1252 byte
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so the function must set the flag in both
        // cases; leaving it alone would fail.
        bool cut = !c.cut;
        EXPECT_EQ(ValidSheetName(c.wanted, c.taken, &cut), c.want) << c.wanted;
        EXPECT_EQ(cut, c.cut) << c.wanted;
    }
}

TEST_F(Fixture, NumbersKeepTheirExactValueAndTheRestIsText) {
    const double inf = std::numeric_limits<double>::infinity();
    // One list of three days for each fund, with values at the edges of a double: the smallest
    // denormal, the largest finite number, negative zero, and NaN and both infinities, which a
    // numeric cell cannot hold.
    const std::vector<std::vector<double>> prices = {
        {-1.5e-300, std::numeric_limits<double>::denorm_min(), 0.1},
        {std::numeric_limits<double>::max(), -0.0, 1.0 / 3},
        {std::nan(""), inf, -inf},
        {-123456789.123456789, 2.2250738585072014e-308, 9007199254740993.0},
    };
    Analysis s;
    FillPrices(s, prices);
    const ResultTable t = ShowPrices(s);
    ASSERT_EQ(t.rows.size(), 3u);
    auto parts = Parts({&t});
    // The parts that the workbook is expected to have even with a single sheet. A missing one is
    // reported by its name.
    for (const char* name : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                             "xl/styles.xml", "xl/worksheets/sheet1.xml"})
        EXPECT_EQ(parts.count(name), 1u) << name;
    const auto cells = Cells(parts["xl/worksheets/sheet1.xml"]);
    // The heading row: texts in the heading style.
    EXPECT_EQ(cells.at("B1"), std::make_pair(std::string(R"( s="1" t="inlineStr")"), std::string("<is><t>A</t></is>")));
    // Sheet rows count from 1 and the heading takes the first, so day d is in row d + 2. Its date
    // is stored as a number: 36528 is 3 January 2000, and the next days add 1 each.
    for (int d = 0; d < 3; ++d) {
        const std::string row = std::to_string(d + 2);
        // The day as its day number, in the date style.
        EXPECT_EQ(cells.at("A" + row),
                  std::make_pair(std::string(R"( s="2")"), "<v>" + std::to_string(36528 + d) + "</v>"));
        for (size_t f = 0; f < prices.size(); ++f) {
            // Column A holds the day, so fund f is f letters after B.
            const std::string ref = std::string(1, static_cast<char>('B' + f)) + row;
            SCOPED_TRACE(ref);
            const double v = prices[f][static_cast<size_t>(d)];
            const auto& [attributes, content] = cells.at(ref);
            if (std::isfinite(v)) {
                ASSERT_EQ(content.substr(0, 3), "<v>");
                // Reading starts after the three characters of the opening tag and stops by itself
                // at the closing one.
                const double got = std::strtod(content.c_str() + 3, nullptr);
                // Bytes are compared because == would accept 0 for -0.
                EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << content;  // the sign of -0 too
                // A plain number carries neither a style nor a type; the format takes a cell
                // without a type as numeric.
                EXPECT_EQ(attributes, "");
            } else {
                // What the list shows, as the text it is.
                EXPECT_EQ(attributes, R"( t="inlineStr")");
                EXPECT_EQ(content, "<is><t>" + t.rows[static_cast<size_t>(d)].cells[f] + "</t></is>");
            }
        }
    }
}

// What XML cannot carry, and a text that looks like a spreadsheet's own
// escape (Excel would read "_x0041_" as "A"), in the form the format has.
TEST_F(Fixture, TextsAreWrittenAsASpreadsheetReadsThem) {
    struct Case {
        const char* text;
        const char* xml;
    };
    // Control characters become _xHHHH_. The carriage return does too, since an XML reader would
    // turn a bare one into a line feed. A text that already looks like such an escape has its
    // first underscore escaped, which "_x00G1_" and "_x41_" do not need: they lack four hex
    // digits. Bytes that are not UTF-8 are read as Windows-1252, so FF becomes the letter at
    // U+00FF.
    const Case cases[] = {
        {"Renda & <fixa> \"curta\"", "<t>Renda &amp; &lt;fixa&gt; &quot;curta&quot;</t>"},
        {"tab\tsalt\nfi", "<t>tab\tsalt\nfi</t>"},
        {"nul\x01"
         "cr\r\x1F",
         "<t>nul_x0001_cr_x000D__x001F_</t>"},
        {"_x0041_ i _x00G1_ i _x41_", "<t>_x005F_x0041_ i _x00G1_ i _x41_</t>"},
        {"mal\xFF"
         "fet\xC3",
         "<t>mal\xC3\xBF"
         "fet\xC3\x83</t>"},  // Windows-1252 bytes
        {"\xEF\xBF\xBE \xE2\x82\xAC \xF0\x9D\x91\xA5", "<t>_xFFFE_ \xE2\x82\xAC \xF0\x9D\x91\xA5</t>"},
        {" espai ", "<t xml:space=\"preserve\"> espai </t>"},
    };
    Analysis s;
    // One fund with a single price for each case. The names given here are replaced below, and the
    // price only serves to make a table.
    FillPrices(s, std::vector<std::vector<double>>(std::size(cases), {1.0}));
    for (size_t i = 0; i < std::size(cases); ++i) s.series[i].name = cases[i].text;
    const ResultTable t = ShowPrices(s);
    const auto cells = Cells(Parts({&t})["xl/worksheets/sheet1.xml"]);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Fund names are the headings in row 1, from column B on; one letter is enough for this
        // number of cases.
        const std::string ref = std::string(1, static_cast<char>('B' + i)) + "1";
        EXPECT_EQ(cells.at(ref).second, std::string("<is>") + cases[i].xml + "</is>") << ref;
    }
}

TEST_F(Fixture, TheDateStyleIsTheUsersDateForm) {
    Analysis s;
    FillPrices(s, {{1, 2}});
    // Built once, under the default formats. The date style below still changes, so it must come
    // from the setting in force when the workbook is written, not from the table.
    const ResultTable t = ShowPrices(s);
    struct Case {
        DateOrder order;
        const char* sep;
        const char* format;
    };
    for (const Case& c : {Case{DateOrder::DMY, "/", "dd/mm/yyyy"}, Case{DateOrder::MDY, "-", "mm-dd-yyyy"},
                          Case{DateOrder::YMD, ".", "yyyy.mm.dd"}}) {
        Regional r;
        r.dateOrder = c.order;
        r.dateSep = c.sep;
        SetRegional(r);
        const std::string styles = Parts({&t})["xl/styles.xml"];
        // Looks for the whole element, so both the order of day, month and year and the separator
        // have to be right.
        EXPECT_NE(styles.find(std::string(R"(<numFmt numFmtId="164" formatCode=")") + c.format + "\"/>"),
                  std::string::npos)
            << styles;
    }
}

TEST(ZipArchive, RefusesAnEntryOrAnArchivePastItsLimit) {
    std::string noise(1 << 20, '\0');
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (char& c : noise) c = static_cast<char>(rng());
    // Noise that does not shrink, and zeros that do but are too many.
    for (const std::string& data : {noise, std::string(1 << 20, '\0')}) {
        // The limit here is 64 KiB, against 1 MiB of data. The noise exceeds it even when packed;
        // the zeros pack to far less, so they are refused for their unpacked size.
        ZipArchive zip(1, 1 << 16);
        ASSERT_TRUE(zip.Begin("a.bin"));
        EXPECT_FALSE(zip.Write(data));
        // The message is fixed text and speaks of 4 GB even under the small limit of this test.
        EXPECT_EQ(zip.error(), "el llibre passaria de 4 GB");
        // The refusal lasts: no further entry can be started, and Finish gives back an empty
        // string instead of half an archive.
        EXPECT_FALSE(zip.Begin("b.bin"));
        EXPECT_EQ(zip.Finish(), "");
    }
    // Within the limit: each entry as written.
    ZipArchive zip(1, 4u << 20);
    ASSERT_TRUE(zip.Begin("soroll.bin"));
    ASSERT_TRUE(zip.Write(noise.substr(0, 1000)));
    // The second part of the same entry. Unzip has to find both pieces joined, with one CRC and
    // one size for the whole.
    ASSERT_TRUE(zip.Write(noise.substr(1000)));
    // Starting an entry closes the one before it. This one gets no data at all, and must still
    // come back as an entry with empty content.
    ASSERT_TRUE(zip.Begin("buit.txt"));
    ASSERT_TRUE(zip.Begin("zeros.bin"));
    ASSERT_TRUE(zip.Write(std::string(3 << 20, '\0')));
    const auto entries = Unzip(zip.Finish());
    EXPECT_EQ(entries, (std::map<std::string, std::string>{
                           {"soroll.bin", noise}, {"buit.txt", ""}, {"zeros.bin", std::string(3 << 20, '\0')}}));
}

TEST(XlsxBook, ASheetHoldsAtMostItsRowsAndColumns) {
    {
        XlsxBook book("dd/mm/yyyy");
        book.BeginSheet("Files", {});
        // Fills the sheet exactly to its limit with empty rows, which is still allowed; the number
        // after the loop goes into the last of them.
        for (int r = 0; r < XlsxBook::kMostRows; ++r) book.BeginRow();
        book.Number(0, 1);
        EXPECT_EQ(book.error(), "");
        // One row too many does not throw. It leaves a message in error(), and Finish then returns
        // an empty string in place of the workbook.
        book.BeginRow();
        EXPECT_EQ(book.Finish(), "");
        EXPECT_EQ(book.error(), "el llistat passa de 1.048.576 files, el màxim d'un full");
    }
    {
        XlsxBook book("dd/mm/yyyy");
        book.BeginSheet("Columnes", {});
        book.BeginRow();
        // Columns count from 0, so the last one allowed is kMostColumns - 1.
        book.Number(XlsxBook::kMostColumns - 1, 1);
        EXPECT_EQ(book.error(), "");
        const auto cells = Cells(Unzip(book.Finish())["xl/worksheets/sheet1.xml"]);
        EXPECT_EQ(cells.count("XFD1"), 1u);  // the last column's name
    }
    XlsxBook book("dd/mm/yyyy");
    book.BeginSheet("Columnes", {});
    book.BeginRow();
    // The first column past the limit. As with the rows, the fault is found through error() and
    // the empty result, not through an exception.
    book.Number(XlsxBook::kMostColumns, 1);
    EXPECT_EQ(book.Finish(), "");
    EXPECT_EQ(book.error(), "el llistat passa de 16.384 columnes, el màxim d'un full");
}

// A sheet whose name had to be cut says so: a note on its first cell holds
// the name in full. A sheet whose name is whole has none.
TEST(XlsxBook, AStyleTheBookLacksIsTheCallersFault) {
    struct Case {
        const char* what;
        int style;  // with one number format added: styles 0 ... 3
        const char* came;
    };
    const std::vector<Case> cases = {
        {"below the first", -1, "style -1 of 0..3"},
        {"past the last number format", 4, "style 4 of 0..3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XlsxBook book("dd/mm/yyyy");
        // Styles 0 to 2 exist from the start, so the first added number format becomes 3. That is
        // the upper end of the range named in the messages.
        ASSERT_EQ(book.NumberStyle("0.00"), 3);
        book.BeginSheet("Full", {});
        book.BeginRow();
        // The highest valid style is accepted first, so the refusal of 4 shows that the check sits
        // exactly at the edge.
        EXPECT_NO_THROW(book.Number(0, 1, 3));
        try {
            book.Number(1, 1, c.style);
            // Reached only if Number did not throw, so that an accepted bad style counts as a
            // failure.
            ADD_FAILURE() << "accepted";
        } catch (const PreconditionError& e) {
            EXPECT_EQ(e.Expected(), "one of the book's styles");
            EXPECT_EQ(e.Came(), c.came);
        }
    }
}

TEST_F(Fixture, ACutSheetNameIsGivenInFullInANote) {
    Analysis s;
    FillPrices(s, {{1, 2}});
    // Two copies of the same table, of which only the second gets a long name, so the two sheets
    // differ in nothing else that matters here.
    ResultTable whole = ShowPrices(s), cut = ShowPrices(s);
    // Too long by its third word: "Matriu volatilitats i" has 21 characters, and " correlacions"
    // would bring it to 34. The signs at the end check that the note escapes its text.
    cut.name = "Matriu volatilitats i correlacions & <altres>";
    auto parts = Parts({&whole, &cut});
    const std::string& workbook = parts["xl/workbook.xml"];
    EXPECT_NE(workbook.find("<sheet name=\"Preus\" sheetId=\"1\""), std::string::npos) << workbook;
    EXPECT_NE(workbook.find("<sheet name=\"Matriu volatilitats i\" sheetId=\"2\""), std::string::npos) << workbook;
    // The number in the part's name is that of the sheet, so the only note in the book is in
    // comments2 and not in comments1.
    const std::string& comments = parts["xl/comments2.xml"];
    EXPECT_NE(comments.find("<comment ref=\"A1\" authorId=\"0\"><text><t xml:space=\"preserve\">Nom complet del full: "
                            "Matriu volatilitats i correlacions &amp; &lt;altres&gt;</t></text></comment>"),
              std::string::npos)
        << comments;
    // The sheet points to its note's drawing by a relation id, after the cell data. The id means
    // nothing without the relations part checked next.
    EXPECT_NE(parts["xl/worksheets/sheet2.xml"].find("</sheetData><legacyDrawing r:id=\"rId1\"/></worksheet>"),
              std::string::npos);
    const std::string& rels = parts["xl/worksheets/_rels/sheet2.xml.rels"];
    // The targets are relative to the folder of the worksheets, hence the step up before each.
    EXPECT_NE(rels.find("Target=\"../drawings/vmlDrawing2.vml\""), std::string::npos) << rels;
    EXPECT_NE(rels.find("Target=\"../comments2.xml\""), std::string::npos) << rels;
    EXPECT_NE(parts["xl/drawings/vmlDrawing2.vml"].find("<x:ClientData ObjectType=\"Note\">"), std::string::npos);
    // Each comments part has to be declared here as well, since the format gives a part its type
    // through this list.
    EXPECT_NE(parts["[Content_Types].xml"].find("<Override PartName=\"/xl/comments2.xml\""), std::string::npos);
    // Nothing of the kind for the whole name.
    for (const char* none : {"xl/comments1.xml", "xl/worksheets/_rels/sheet1.xml.rels", "xl/drawings/vmlDrawing1.vml"})
        EXPECT_EQ(parts.count(none), 0u) << none;
    // A sheet without a note must not refer to a drawing, because no such part is written for it.
    EXPECT_EQ(parts["xl/worksheets/sheet1.xml"].find("legacyDrawing"), std::string::npos);
}

// Cells go out as they come: one the book cannot put where it is asked is
// the caller's fault, refused at once rather than dropped.
TEST(XlsxBook, ARowOrCellOutOfOrderIsRefused) {
    struct Case {
        const char* what;
        std::function<void(XlsxBook&)> write;
        const char* message;
    };
    // The calls count columns from 0 and the messages count them from 1, as a user sees them:
    // Number(2, 1) is reported as column 3. Row numbers in the messages also start at 1.
    const Case cases[] = {
        {"a row before any sheet", [](XlsxBook& b) { b.BeginRow(); }, "XlsxBook: a row before any sheet"},
        {"a cell before any row",
         [](XlsxBook& b) {
             b.BeginSheet("Full", {});
             b.Number(0, 1);
         },
         "XlsxBook: a cell before the sheet's first row"},
        {"a cell left of the last",
         [](XlsxBook& b) {
             b.BeginSheet("Full", {});
             b.BeginRow();
             // The second call moves on to row 2 and leaves row 1 empty, which is allowed; the
             // message then has to name row 2.
             b.BeginRow();
             b.Number(2, 1);
             b.Text(1, "x");
         },
         "XlsxBook: row 2, column 2 written after column 3"},
        {"a column twice",
         [](XlsxBook& b) {
             b.BeginSheet("Full", {});
             b.BeginRow();
             b.Boolean(0, true);
             // Columns must strictly increase within a row, so writing the same one again is
             // refused instead of replacing the first value.
             b.Boolean(0, false);
         },
         "XlsxBook: row 1, column 1 written after column 1"},
        {"a column before the first",
         [](XlsxBook& b) {
             b.BeginSheet("Full", {});
             b.BeginRow();
             // Index -1 is column 0 in the message. The "after column 0" stands for a row where
             // nothing has been written yet.
             b.Number(-1, 1);
         },
         "XlsxBook: row 1, column 0 written after column 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new book for each case, since every case needs to begin with no sheet and no row.
        XlsxBook book("dd/mm/yyyy");
        try {
            c.write(book);
            ADD_FAILURE() << "accepted";
        } catch (const XlsxOrderError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
