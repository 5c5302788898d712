// The Windows-1252 code page against the UTF-8 kept in memory.
#include "core/cp1252.h"

#include <gtest/gtest.h>

namespace merivo {
namespace {

TEST(Cp1252, EveryByteHasOneCodePointAndBack) {
    for (int b = 0; b < 256; ++b) {
        char32_t c = Cp1252ToUnicode(static_cast<unsigned char>(b));
        ASSERT_EQ(UnicodeToCp1252(c), static_cast<unsigned char>(b)) << b;
    }
    EXPECT_EQ(Cp1252ToUnicode(0x80), U'€');
    EXPECT_EQ(Cp1252ToUnicode(0x81), 0x81u);  // unassigned: the C1 control
    EXPECT_EQ(Cp1252ToUnicode(0xE9), U'é');
    EXPECT_FALSE(UnicodeToCp1252(U'Ł').has_value());
    EXPECT_EQ(Cp1252ToUtf8("Gesti\xF3 \x80"), "Gestió €");
}

TEST(Cp1252, CodePointsOfUtf8TakeStrayBytesAsWindows1252) {
    struct Case {
        std::string text;
        std::u32string points;
    };
    const Case cases[] = {
        {"aé€😀", U"aé€😀"},
        {"\xE9t\xE9", U"été"},  // Windows-1252 bytes in a UTF-8 text
        {"\xC3", U"Ã"},  // a sequence cut short
        {"\xE0\x80\x80", U"à€€"},  // an overlong form is no character
        {"\xED\xA0\x80", U"í\u00A0€"},  // nor a surrogate
    };
    for (const auto& c : cases) {
        std::u32string got;
        for (size_t pos = 0; pos < c.text.size();) got += NextCodePoint(c.text, pos);
        EXPECT_EQ(got, c.points) << c.text;
    }
}

}  // namespace
}  // namespace merivo
