#pragma once
// Regional conventions for numbers and dates shown to the user. The desktop
// fills them from the user's locale; tests and tools fix them.
#include <optional>
#include <string>

#include "core/date.h"

namespace merivo {

enum class DateOrder { DMY, MDY, YMD };

struct Regional {
    std::string decimal = ".";   // decimal separator
    DateOrder dateOrder = DateOrder::DMY;
    std::string dateSep = "/";
    bool fourDigitYear = true;

    // Short date form, e.g. "31/12/2000".
    std::string FormatDate(Date d) const;
    std::optional<Date> ParseDate(const std::string& s) const;
    // General number text: up to 15 significant digits, no exponent unless needed,
    // no trailing zeros, with the decimal separator.
    std::string FormatGeneral(double v) const;
    // The "##0.0##" family: at least one digit before and one after the
    // separator, at most maxDecimals after it, no grouping.
    std::string FormatFixed(double v, int maxDecimals) const;
    // Accepts the decimal separator (and '.' always); refuses anything else.
    std::optional<double> ParseNumber(const std::string& s) const;
    // Replace '.' of a C-locale number text by the decimal separator.
    std::string Localise(std::string cNumber) const;
};

const Regional& regional();
void SetRegional(const Regional& r);

}  // namespace merivo
