/*
 * Converts between day numbers and calendar dates, and derives weekdays and ISO text from them.
 * Both conversions go through 400-year eras of 146097 days and years that begin in March. ParseIso
 * checks its fields with IsDay before FromYmd, which checks nothing itself.
 */
#include "core/date.h"

#include <cstdio>

namespace merivo {
namespace {
// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count to the year before, so a leap day comes last in its year and
    // shifts no other month.
    y -= m <= 2;
    // Division truncates towards zero; subtracting 399 makes it round down, so year -1 falls in
    // era -1 with yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
constexpr int64_t kEpochShift = 25569;  // 1899-12-30 -> 1970-01-01
}  // namespace

Date Date::FromYmd(int y, int m, int d) {
    return Date(
        static_cast<int32_t>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + kEpochShift));
}

void Date::ToYmd(int& y, int& m, int& d) const {
    int64_t z = static_cast<int64_t>(day) - kEpochShift + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take leap days out before dividing: doe 1460, the 29 February ending the
    // fourth year, gives 1459 / 365 = 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// The second modulo keeps days before day 0 in range: day -1 gives 6, a Friday.
int Date::Weekday() const {
    // Day 0 (1899-12-30) was a Saturday.
    int r = ((day % 7) + 7) % 7;  // 0 = Saturday
    return r == 0 ? 7 : r;
}

std::string Date::Iso() const {
    int y, m, d;
    ToYmd(y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

bool Date::IsDay(int y, int m, int d) {
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= mdays[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::optional<Date> Date::ParseIso(const std::string& s) {
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    // Allow a trailing time part ("YYYY-MM-DD HH:MM:SS") but nothing else.
    if (s.size() > 10 && s[10] != ' ' && s[10] != 'T') return std::nullopt;
    // The digit check above means stoi cannot throw here.
    int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)), d = std::stoi(s.substr(8, 2));
    if (!IsDay(y, m, d)) return std::nullopt;
    return FromYmd(y, m, d);
}

}  // namespace merivo
