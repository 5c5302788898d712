#include "core/strings.h"

#include <gtest/gtest.h>

namespace merivo {
namespace {

TEST(StringTable, TextsAsStored) {
    struct Case {
        int id;
        const char* text;
    };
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
            int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
            ASSERT_GE(extra, 0) << id;
            for (int k = 1; k <= extra; ++k) {
                ASSERT_LT(i + k, s->size()) << id;
                ASSERT_EQ(static_cast<unsigned char>((*s)[i + k]) >> 6, 2) << id;
            }
            i += 1 + extra;
        }
    }
    EXPECT_GT(count, 200);
}

TEST(FileBaseName, Cases) {
    struct Case {
        const char* path;
        const char* base;
    };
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
    EXPECT_EQ(Trim("Gestió"), "Gestió");
    EXPECT_TRUE(EqualsNoCase("PwD", "pwd"));
    EXPECT_TRUE(EqualsNoCase("", ""));
    EXPECT_FALSE(EqualsNoCase("pwd", "pwd "));
    EXPECT_FALSE(EqualsNoCase("É", "é"));  // ASCII letters only, as driver keys are
}

}  // namespace
}  // namespace merivo
