#pragma once
// Regional conventions for numbers and dates shown to the user. The desktop
// fills them from the user's locale; tests and tools fix them.
#include <optional>
#include <string>

#include "core/date.h"

namespace merivo {

enum class DateOrder { DMY, MDY, YMD };

struct Regional {
    std::string decimal = ".";  // decimal separator
    std::string group;  // digit group separator ("" when none is known)
    DateOrder dateOrder = DateOrder::DMY;
    std::string dateSep = "/";

    // Short date form in the user's order, always with four-digit years
    // (e.g. "31/12/2000"): a two-digit year reads as two different centuries.
    std::string FormatDate(Date d) const;
    // Two-digit years are still read: 00-29 as 2000-2029, 30-99 as 1930-1999.
    std::optional<Date> ParseDate(const std::string& s) const;
    // General number text: up to 15 significant digits, no exponent unless needed,
    // no trailing zeros, with the decimal separator.
    std::string FormatGeneral(double v) const;
    // The "##0.0##" family: at least one digit before and one after the
    // separator, at most maxDecimals after it, no grouping.
    std::string FormatFixed(double v, int maxDecimals) const;
    // Reads a number in the user's form: the decimal separator, and digit
    // groups of three with the group separator in the whole part ("1.000,5"
    // in a comma locale). Where the decimal separator is not '.', a '.' is
    // read as the C form's decimal point only when it cannot be a group
    // separator of the user's form; "1.000" there is never read as 1. Anything
    // else is refused.
    std::optional<double> ParseNumber(const std::string& s) const;
    // Replace '.' of a C-locale number text by the decimal separator.
    std::string Localise(std::string cNumber) const;
};

const Regional& regional();
void SetRegional(const Regional& r);

}  // namespace merivo
