/*
 * Checks the string table, the filling of its placeholders, and the helpers for file names,
 * trimming, comparing and showing text on a terminal. ResString answers an empty optional for an
 * id without text, while LoadResString answers a message that says so; the table tests hold the
 * two against each other. Texts are UTF-8 throughout, so several cases watch that bytes above 0x7F
 * come through whole.
 */
#include "core/strings.h"

#include "core/cp1252.h"

#include <gtest/gtest.h>

namespace merivo {
namespace {

TEST(StringTable, TextsAsStored) {
    struct Case {
        int id;
        const char* text;
    };
    // Texts are compared exactly as stored: the blank at the end of 1036, 1154 and 1186 belongs to
    // them, and a lookup that trimmed would fail.
    const Case cases[] = {
        {1000, "&Archivo"},
        {1036, "&Acerca de "},
        {1077, "Última data"},
        {1128, "última data del históric"},
        {1151, "Arxius tipus PIM (*.PIM)|*.PIM|Tots els arxius (*.*)|*.*"},
        {1152, "Guardar com"},
        {1154, "Desitges guardar els canvis efectuats en el document "},
        {1186, "Inici de sesió de ODBC "},
        {1197, "Executar"},
        {1211, "Tipus d'interés per defecte"},
        {1239, "Llistat de les interpolacions"},
    };
    for (const auto& c : cases) {
        auto s = ResString(c.id);
        ASSERT_TRUE(s.has_value()) << c.id;
        EXPECT_EQ(*s, c.text) << c.id;
        EXPECT_EQ(LoadResString(c.id), c.text) << c.id;
    }
}

TEST(StringTable, IdsWithoutTextAreReported) {
    // Covers zero, a negative id, one past 16 bits, gaps inside the range, and both neighbours of
    // the range 1000 to 1239.
    for (int id : {0, 20, 21, 999, 1008, 1044, 1065, 1144, 1240, -1, 65536}) {
        EXPECT_FALSE(ResString(id).has_value()) << id;
        EXPECT_NE(LoadResString(id).find("no such id"), std::string::npos) << id;
    }
}

TEST(StringTable, EveryTextIsNonEmptyUtf8) {
    int count = 0;
    for (int id = 1000; id <= 1239; ++id) {
        auto s = ResString(id);
        if (!s) continue;
        ++count;
        EXPECT_FALSE(s->empty()) << id;
        // Well-formed UTF-8: every lead byte is followed by its continuation bytes.
        for (size_t i = 0; i < s->size();) {
            unsigned char c = static_cast<unsigned char>((*s)[i]);
            // The top bits of a lead byte tell how many bytes follow. "Ú" is C3 9A: C3 >> 5 is 6,
            // so one follows, and 9A >> 6 is 2, the mark of a continuation byte. A byte that
            // cannot lead gives -1 and stops the test.
            int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
            ASSERT_GE(extra, 0) << id;
            for (int k = 1; k <= extra; ++k) {
                // The length is checked before the byte is read, so a text cut short fails here
                // and is not read past its end.
                ASSERT_LT(i + k, s->size()) << id;
                ASSERT_EQ(static_cast<unsigned char>((*s)[i + k]) >> 6, 2) << id;
            }
            i += 1 + extra;
        }
    }
    // Gaps are skipped above, so without this count an empty table would pass.
    EXPECT_GT(count, 200);
}

TEST(FileBaseName, Cases) {
    struct Case {
        const char* path;
        const char* base;
    };
    // Both kinds of slash separate folders, even mixed in one path. Only the last dot after the
    // last separator starts the extension: x.y.pim gives x.y, the dot in dades.old does not count,
    // and .hidden is all extension and leaves nothing.
    const Case cases[] = {
        {"C:\\dades\\cartera.pim", "cartera"},
        {"C:\\dades.old\\cartera", "cartera"},
        {"cartera.copia.pim", "cartera.copia"},
        {"Document1", "Document1"},
        {"", ""},
        {"C:\\dades\\", ""},
        {"/home/ana/dades/cartera.PIM", "cartera"},
        {"/home/ana/dades.old/cartera", "cartera"},
        {"/home/ana/dades/", ""},
        {"C:\\mixed/dir\\sub/x.y.pim", "x.y"},
        {"dir/.hidden", ""},
        {"noext.", "noext"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileBaseName(c.path), c.base) << c.path;
}

TEST(HasFolderSeparator, Cases) {
    EXPECT_FALSE(HasFolderSeparator("Document1"));
    EXPECT_FALSE(HasFolderSeparator(""));
    EXPECT_TRUE(HasFolderSeparator("C:\\dades\\a.pim"));
    EXPECT_TRUE(HasFolderSeparator("/tmp/a.pim"));
    EXPECT_TRUE(HasFolderSeparator("a/b"));
}

TEST(TrimAndEqualsNoCase, Cases) {
    EXPECT_EQ(Trim(" \t DSN = x \r\n"), "DSN = x");
    EXPECT_EQ(Trim("   "), "");
    // The last letter is the bytes C3 B3; neither may be taken for a blank.
    EXPECT_EQ(Trim("Gestió"), "Gestió");
    EXPECT_TRUE(EqualsNoCase("PwD", "pwd"));
    EXPECT_TRUE(EqualsNoCase("", ""));
    EXPECT_FALSE(EqualsNoCase("pwd", "pwd "));
    EXPECT_FALSE(EqualsNoCase("É", "é"));  // ASCII letters only, as driver keys are
}

// What a name from a database becomes on a terminal: every character that
// could drive it, reorder the line or split a column is spelled out; the rest,
// letters of any script and a backslash, is kept byte for byte.
TEST(EscapeControls, SpellsOutWhatATerminalWouldObey) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        // std::string and not const char*, because one row holds a NUL in the middle. Some
        // literals are split after a \x escape, which would otherwise swallow the hex digits that
        // follow it. In the row cut short, E2 82 lacks its third byte, so each byte is read as
        // Windows-1252: E2 is "â" and 82 is U+201A.
        std::string text, shown;
    } const cases[] = {
        {"plain UTF-8", "Alfa Gestió € \xF0\x9D\x84\x9E", "Alfa Gestió € \xF0\x9D\x84\x9E"},
        {"empty", "", ""},
        {"tab, line feed, return", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"escape sequences", "\x1B]0;title\x07\x1B[2J", "\\x1b]0;title\\x07\\x1b[2J"},
        {"NUL, backspace, DEL", "a\0b\b\x7F"s, "a\\x00b\\x08\\x7f"},
        {"C1 controls",
         "\xC2\x9B"
         "31m \xC2\x85 \xC2\x80 \xC2\x9F",
         "\\u009b31m \\u0085 \\u0080 \\u009f"},
        {"the first after the C1 controls", "\xC2\xA0", "\xC2\xA0"},  // no-break space
        {"bidi overrides and isolates",
         "\xE2\x80\xAE"
         "abc\xE2\x80\xAC \xE2\x81\xA6\xE2\x81\xA9 \xE2\x80\xAA",
         "\\u202eabc\\u202c \\u2066\\u2069 \\u202a"},
        {"bidi marks stay", "\xE2\x80\x8F\xE2\x80\x8E\xE2\x80\xAF", "\xE2\x80\x8F\xE2\x80\x8E\xE2\x80\xAF"},
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "a\\u2028b\\u2029"},
        // A byte that is not UTF-8 is its Windows-1252 character, which may be a C1 control.
        {"stray bytes",
         "\x9B"
         "1m \xFF \xE9t\xE9 \x81\x9D",
         "\xE2\x80\xBA"
         "1m ÿ été \\u0081\\u009d"},
        {"a sequence cut short", "ab\xE2\x82", "abâ\xE2\x80\x9A"},
        {"an overlong NUL", "\xC0\x80", "À€"},
        {"a backslash stays", "C:\\fons\\t", "C:\\fons\\t"},
    };
    for (const Case& c : cases) {
        const std::string shown = EscapeControls(c.text);
        EXPECT_EQ(shown, c.shown) << c.what;
        // NextCodePoint moves pos forward itself, so the loop has no step of its own. Whatever the
        // expected text says, no control character may be left in the output.
        for (size_t pos = 0; pos < shown.size();) EXPECT_FALSE(IsControlCharacter(NextCodePoint(shown, pos))) << c.what;
    }
}

}  // namespace
}  // namespace merivo

namespace merivo {

// The values given to FillIn are matched to the marks by number, so a text may name %2 before %1.
TEST(StringTable, TheProgramsOwnTextsAndTheirPlaceholders) {
    // Beyond the original table, in the program's own words.
    const std::pair<int, const char*> texts[] = {
        {sid::kLabelEstimator, "Estimador"},
        {sid::kEstimatorSample, "covariància mostral"},
        {sid::kReportEstimator, "Estimador de la covariància: %1, intensitat de contracció %2"},
    };
    for (const auto& [id, text] : texts) EXPECT_EQ(ResString(id).value_or("<none>"), text) << id;
    EXPECT_EQ(FillIn(LoadResString(sid::kWarnFewReturns), {"60", "250"}),
              "60 rendiments per a 250 fons: la covariància és singular i els riscos que es mostren són massa baixos; "
              "feu servir més rendiments o un estimador de contracció");
    // Each mark once, in turn; a value holding a mark is not filled again.
    EXPECT_EQ(FillIn("%2 de %1", {"%2", "b"}), "b de %2");
    // A value without a mark to take it is dropped and the text stays as it was.
    EXPECT_EQ(FillIn("sense marques", {"x"}), "sense marques");
}

}  // namespace merivo
