/*
 * Checks how Regional writes and reads numbers and dates under different decimal signs, digit
 * groups and date orders. Tables of cases go through Regional objects set up on the spot, and a
 * text that cannot be read comes back as an empty optional instead of a wrong value. The last test
 * also changes two things the whole process shares, the C locale and the form given to
 * SetRegional, and puts both back at its end for the tests that follow.
 */
#include "core/regional.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "reporting/report.h"

namespace merivo {
namespace {

// Sets the decimal sign alone; the group separator stays at its default, which DigitGroups relies
// on as the form whose separator is not known.
Regional Comma() {
    Regional r;
    r.decimal = ",";
    return r;
}

TEST(Regional, FormatGeneral) {
    struct Case {
        double v;
        const char* dot;
        const char* comma;
    };
    // Numbers keep at most 15 significant digits, so 0.1 + 0.2, stored as 0.30000000000000004, is
    // written 0.3. Exponents have a sign and at least two digits, and 1E-05 is the same in both
    // forms as it has no decimal sign.
    const Case cases[] = {
        {0, "0", "0"},
        {5, "5", "5"},
        {-20, "-20", "-20"},
        {0.25, "0.25", "0,25"},
        {1.0 / 3, "0.333333333333333", "0,333333333333333"},
        {123456.789, "123456.789", "123456,789"},
        {1e-5, "1E-05", "1E-05"},
        {1.5e-7, "1.5E-07", "1,5E-07"},
        {1e20, "1E+20", "1E+20"},
        {0.1 + 0.2, "0.3", "0,3"},
    };
    Regional dot;
    Regional comma = Comma();
    for (const auto& c : cases) {
        EXPECT_EQ(dot.FormatGeneral(c.v), c.dot) << c.v;
        EXPECT_EQ(comma.FormatGeneral(c.v), c.comma) << c.v;
    }
}

TEST(Regional, GeneralTextReadsBack) {
    for (const Regional& r : {Regional{}, Comma()})
        for (double v : {0.0, 1.0 / 3, -2.5e-9, 3.14159265358979, 1e300, 260.0, 0.0001}) {
            auto back = r.ParseNumber(r.FormatGeneral(v));
            ASSERT_TRUE(back.has_value()) << v;
            // Fifteen digits can lose a few parts in 1e15, as 1/3 does, so the tolerance is
            // relative to v. For 0 it is 0 and the value must come back exactly.
            EXPECT_NEAR(*back, v, std::abs(v) * 1e-14) << v;
        }
}

TEST(Regional, ParseNumber) {
    struct Case {
        const char* text;
        bool ok;
        double v;
    };
    // Blanks around a number are accepted, but the rest of the text must be used up, so "2x" is
    // refused. inf, nan and 0x10 are forms strtod would take and are refused too, as is 1e999,
    // which is beyond a double.
    const Case dotCases[] = {
        {"5", true, 5},    {" 2.5 ", true, 2.5}, {"-0.75", true, -0.75}, {"1E-05", true, 1e-5},
        {"+3", true, 3},   {"", false, 0},       {"   ", false, 0},      {"abc", false, 0},
        {"1,5", false, 0}, {"1.2.3", false, 0},  {"2x", false, 0},       {"inf", false, 0},
        {"nan", false, 0}, {"1e999", false, 0},  {".", false, 0},        {"0x10", false, 0},
    };
    Regional dot;
    for (const auto& c : dotCases) {
        auto v = dot.ParseNumber(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (c.ok && v) {
            EXPECT_DOUBLE_EQ(*v, c.v) << c.text;
        }
    }
    Regional comma = Comma();
    EXPECT_DOUBLE_EQ(*comma.ParseNumber("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(*comma.ParseNumber("1.5"), 1.5);  // a '.' that groups nothing is the C form's point
    EXPECT_FALSE(comma.ParseNumber("1,5,3").has_value());
}

// "1.000" is a thousand to a user whose digits are grouped with '.', and 1 in
// the C form: it is read as the user's form says, or refused where the form
// does not say; never silently as another number.
TEST(Regional, DigitGroups) {
    Regional catalan = Comma();
    catalan.group = ".";
    Regional unknown = Comma();  // no group separator known
    Regional french = Comma();
    // U+202F takes three bytes in UTF-8, so a group separator cannot be handled as a single char.
    french.group = "\u202f";
    Regional english;
    english.group = ",";
    struct Case {
        const Regional* r;
        const char* text;
        std::optional<double> v;
    };
    // With '.' as the group, "1.000" has three digits after it and is 1000, while "1.5" and
    // "1.0000" cannot be groups and are read with a decimal point. In "12.34.567" the middle group
    // is too short and there are two dots, so neither reading works. Where '.' is neither the
    // decimal sign nor the known group, "1.000" is ambiguous and refused, but "0.25" is not.
    const Case cases[] = {
        {&catalan, "1.000", 1000},
        {&catalan, "-12.345.678,5", -12345678.5},
        {&catalan, "1.000,25", 1000.25},
        {&catalan, "1.5", 1.5},
        {&catalan, "1.00,5", std::nullopt},
        {&catalan, "1.0000", 1.0},
        {&catalan, "12.34.567", std::nullopt},
        {&catalan, "1000", 1000},
        {&unknown, "1.000", std::nullopt},
        {&unknown, "2.500.000", std::nullopt},
        {&unknown, "0.25", 0.25},
        {&french, "1.000", std::nullopt},
        {&french, "1\u202f000,5", 1000.5},
        {&french, "1\u202f00", std::nullopt},
        {&english, "1,000", 1000},
        {&english, "1,234,567.25", 1234567.25},
        {&english, "1,5", std::nullopt},
        {&english, "1.000", 1.0},
        {&english, "1.000,5", std::nullopt},
    };
    for (const auto& c : cases) {
        auto v = c.r->ParseNumber(c.text);
        EXPECT_EQ(v.has_value(), c.v.has_value()) << c.text;
        if (v && c.v) {
            EXPECT_DOUBLE_EQ(*v, *c.v) << c.text;
        }
    }
    // Numbers the program writes read back unchanged in every form.
    for (const Regional* r : {&catalan, &unknown, &french, &english})
        for (double v : {1000.0, 1234567.0, 0.001, -2500.5})
            EXPECT_EQ(r->ParseNumber(r->FormatGeneral(v)), v) << r->FormatGeneral(v);
}

TEST(Regional, FormatFixed) {
    struct Case {
        double v;
        int decimals;
        const char* text;
    };
    // Halves go away from zero: 0.125 gives 0.13, where printf would round the tie to the even
    // 0.12. Trailing zeros are dropped down to one decimal, so 10 gives 10.0, and 9.9996 carries
    // over into 10.0. A negative value that rounds to zero loses its minus sign.
    const Case cases[] = {
        {10, 3, "10.0"},
        {0, 3, "0.0"},
        {0.1234, 3, "0.123"},
        {2.5, 3, "2.5"},
        {0.125, 2, "0.13"},
        {-1.25, 1, "-1.3"},
        {2.0005, 3, "2.001"},
        {9.9996, 3, "10.0"},
        {999.95, 1, "1000.0"},
        {-0.0001, 3, "0.0"},
        {1e-9, 3, "0.0"},
        {0.0005, 3, "0.001"},
        {123456789.5, 1, "123456789.5"},
        {1.0 / 3, 6, "0.333333"},
        {-42, 2, "-42.0"},
        {1e20, 2, "100000000000000000000.0"},
    };
    Regional dot;
    for (const auto& c : cases) EXPECT_EQ(dot.FormatFixed(c.v, c.decimals), c.text) << c.v;
    EXPECT_EQ(Comma().FormatFixed(3.75, 2), "3,75");
}

TEST(Regional, DatesInEachOrder) {
    // Years always have four digits; two-digit input is still read.
    struct Case {
        DateOrder order;
        const char* sep;
        const char* text;
        const char* shortYear;
    };
    const Case cases[] = {
        {DateOrder::DMY, "/", "31/12/2000", "31/12/00"},
        {DateOrder::MDY, "/", "12/31/2000", "12/31/00"},
        {DateOrder::YMD, "-", "2000-12-31", "00-12-31"},
        {DateOrder::DMY, ".", "31.12.2000", "31.12.00"},
    };
    Date d = Date::FromYmd(2000, 12, 31);
    for (const auto& c : cases) {
        Regional r;
        r.dateOrder = c.order;
        r.dateSep = c.sep;
        EXPECT_EQ(r.FormatDate(d), c.text);
        // Both spellings must lead to the same day, so the year 00 is read as 2000 in each order.
        for (const char* text : {c.text, c.shortYear}) {
            auto back = r.ParseDate(text);
            ASSERT_TRUE(back.has_value()) << text;
            EXPECT_EQ(*back, d) << text;
        }
    }
    Regional r;
    // Four digits matter here: written as 29, this year would be read back as 2029.
    EXPECT_EQ(r.FormatDate(Date::FromYmd(1929, 1, 1)), "01/01/1929");
}

TEST(Regional, ParseDate) {
    Regional r;  // DMY with "/"
    struct Case {
        const char* text;
        const char* iso;
    };  // nullptr = refused
    // Two-digit years turn at 30: 29 is 2029 and 30 is 1930. A '-' is accepted although the
    // separator is '/', and blanks are allowed only at the ends. Days are checked against the
    // calendar, so 29/02 passes in 2024 and not in 2023.
    const Case cases[] = {
        {"1/1/2000", "2000-01-01"},
        {" 29/02/2024", "2024-02-29"},
        {"29/02/2024 ", "2024-02-29"},
        {"01-03-1999", "1999-03-01"},
        {"5/6/29", "2029-06-05"},
        {"5/6/30", "1930-06-05"},
        {"29/02/2023", nullptr},
        {"32/01/2000", nullptr},
        {"1/13/2000", nullptr},
        {"", nullptr},
        {"1/1", nullptr},
        {"1/1/2000/5", nullptr},
        {"a/1/2000", nullptr},
        {"1//2000", nullptr},
        {"1/1/12345", nullptr},
        {"1 /1/2000", nullptr},
    };
    for (const auto& c : cases) {
        auto d = r.ParseDate(c.text);
        if (!c.iso) {
            EXPECT_FALSE(d.has_value()) << c.text;
        } else {
            ASSERT_TRUE(d.has_value()) << c.text;
            EXPECT_EQ(d->Iso(), c.iso) << c.text;
        }
    }
}

// The desktop runs the C library under the user's locale (QApplication sets
// it), where strtod and printf take the locale's decimal comma: the number
// texts must read and write the same whatever that locale is.
TEST(Regional, NumberTextsIgnoreTheProcessLocale) {
    // mkdtemp writes the chosen name over the X's, so this must be an array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/merivo-locale-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string make = "localedef -i ca_ES -f UTF-8 " + dir + "/ca_ES.UTF-8 >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << "localedef could not build ca_ES.UTF-8 (Debian package locales)";
    // The C library looks for locales in LOCPATH when setlocale is called, so the variable has to
    // be set first.
    setenv("LOCPATH", dir.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "ca_ES.UTF-8"), nullptr);
    char probe[16];
    // Without this probe the checks below could pass under a locale with a decimal point and prove
    // nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the locale is really in force

    Regional dot;
    Regional comma = Comma();
    EXPECT_EQ(dot.ParseNumber("12.5"), 12.5);
    EXPECT_EQ(dot.ParseNumber("+1e-3"), 0.001);
    EXPECT_EQ(comma.ParseNumber("12,5"), 12.5);
    EXPECT_EQ(dot.ParseNumber("12,5"), std::nullopt);
    EXPECT_EQ(dot.FormatFixed(12.3456, 3), "12.346");
    EXPECT_EQ(comma.FormatFixed(0.125, 2), "0,13");
    EXPECT_EQ(dot.FormatGeneral(0.25), "0.25");
    // FormatScientific is given no Regional, so its decimal sign comes from the one set here:
    // -12345 is -1.2345E+04, rounded to two decimals and written with the comma.
    SetRegional(dot);
    EXPECT_EQ(FormatScientific(0.000841), "8.41E-04");
    SetRegional(comma);
    EXPECT_EQ(FormatScientific(-12345.0), "-1,23E+04");
    SetRegional(Regional{});

    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace merivo
