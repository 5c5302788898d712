/*
 * Checks a date type that holds one signed day count, with 0 on 30 December 1899 and negative
 * values before it. Known days are converted to that count and back, ISO text is written and
 * parsed again, and text that is no real date must yield no value. Weekday, weekend and day
 * arithmetic all rest on the same count.
 */
#include "core/date.h"

#include <gtest/gtest.h>

namespace merivo {
namespace {

TEST(Date, SerialsOfKnownDays) {
    struct Case {
        int y, m, d;
        int32_t serial;
        int weekday;
    };  // weekday 1 = Sunday
    const Case cases[] = {
        {1899, 12, 30, 0, 7},   {1899, 12, 31, 1, 1},    {1900, 1, 1, 2, 2},     {1900, 2, 28, 60, 4},
        {1900, 3, 1, 61, 5},  // 1900 is not a leap year
        {1899, 12, 29, -1, 6},  {1800, 1, 1, -36522, 4}, {2000, 1, 1, 36526, 7}, {2000, 2, 29, 36585, 3},
        {2000, 3, 1, 36586, 4}, {2024, 2, 29, 45351, 5}, {2100, 3, 1, 73110, 2},
    };
    for (const auto& c : cases) {
        Date d = Date::FromYmd(c.y, c.m, c.d);
        EXPECT_EQ(d.day, c.serial) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(d.Weekday(), c.weekday) << c.serial;
        int y, m, dd;
        Date(c.serial).ToYmd(y, m, dd);
        // Packing the three parts into one number compares them in a single check: 1 March 1900
        // becomes 19000301.
        EXPECT_EQ(y * 10000 + m * 100 + dd, c.y * 10000 + c.m * 100 + c.d) << c.serial;
    }
}

TEST(Date, WeekendIsSaturdayAndSunday) {
    Date sat = Date::FromYmd(2024, 6, 1);
    EXPECT_TRUE(sat.IsWeekend());
    EXPECT_TRUE((sat + 1).IsWeekend());
    for (int i = 2; i <= 6; ++i) EXPECT_FALSE((sat + i).IsWeekend()) << i;
    EXPECT_TRUE((sat + 7).IsWeekend());
}

TEST(Date, IsoRoundTripOverManyDays) {
    // The range covers negative counts as well. Steps of 7 from -80000 never land on 0 or 2, so
    // those two are checked separately below.
    for (int32_t s = -80000; s <= 120000; s += 7) {
        Date d(s);
        auto back = Date::ParseIso(d.Iso());
        ASSERT_TRUE(back.has_value()) << d.Iso();
        ASSERT_EQ(back->day, s) << d.Iso();
    }
    EXPECT_EQ(Date(0).Iso(), "1899-12-30");
    EXPECT_EQ(Date(2).Iso(), "1900-01-01");
}

TEST(Date, ParseIsoRefusesMalformedText) {
    for (const char* s :
         {"", "2000-1-01", "2000/01/01", "20000101", "2000-13-01", "2000-00-10", "2000-01-00", "2000-01-32",
          "1900-02-29", "2100-02-29", "2001-02-29", "2000-04-31", "abcd-ef-gh", "2000-01-01x", "2000-01-0a"})
        EXPECT_FALSE(Date::ParseIso(s).has_value()) << s;
    // A time after the date is accepted, whether a space or a T leads into it, while any other
    // trailing character is refused above.
    for (const char* s : {"2000-02-29", "2024-02-29", "2000-01-01 00:00:00", "2000-01-01T12:00"})
        EXPECT_TRUE(Date::ParseIso(s).has_value()) << s;
}

TEST(Date, ArithmeticAndOrder) {
    Date a = Date::FromYmd(2000, 12, 31);
    EXPECT_EQ((a + 1).Iso(), "2001-01-01");
    // 2000 is a leap year, so 366 days back from its last day is the last day of 1999.
    EXPECT_EQ((a - 366).Iso(), "1999-12-31");
    EXPECT_EQ(Date::FromYmd(2001, 3, 1) - Date::FromYmd(2001, 2, 1), 28);
    EXPECT_LT(Date(-1), Date(0));
    EXPECT_EQ(Date(5), Date(5));
}

}  // namespace
}  // namespace merivo
