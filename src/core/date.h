#pragma once
// Calendar day counted from 30 December 1899 (day 0), as the fund database and
// the document file count them. Whole days only; times of day live elsewhere.
#include <cstdint>
#include <optional>
#include <string>

namespace merivo {

struct Date {
    int32_t day = 0;

    constexpr Date() = default;
    constexpr explicit Date(int32_t d) : day(d) {}

    static Date FromYmd(int y, int m, int d);
    // Whether (y, m, d) is a day of the calendar (month 1 ... 12, day within it).
    static bool IsDay(int y, int m, int d);
    void ToYmd(int& y, int& m, int& d) const;
    // 1 = Sunday ... 7 = Saturday (the usual weekday numbering of the old platform)
    int Weekday() const;
    bool IsWeekend() const {
        int w = Weekday();
        return w == 1 || w == 7;
    }
    // "YYYY-MM-DD"
    std::string Iso() const;
    static std::optional<Date> ParseIso(const std::string& s);

    friend constexpr bool operator==(Date a, Date b) { return a.day == b.day; }
    friend constexpr auto operator<=>(Date a, Date b) { return a.day <=> b.day; }
    friend constexpr Date operator+(Date a, int n) { return Date(a.day + n); }
    friend constexpr Date operator-(Date a, int n) { return Date(a.day - n); }
    friend constexpr int operator-(Date a, Date b) { return a.day - b.day; }
};

}  // namespace merivo
