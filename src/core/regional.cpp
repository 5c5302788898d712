#include "core/regional.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace merivo {
namespace {
Regional g_regional;
}

const Regional& regional() { return g_regional; }
void SetRegional(const Regional& r) { g_regional = r; }

std::string Regional::Localise(std::string s) const {
    auto p = s.find('.');
    if (p != std::string::npos) s.replace(p, 1, decimal);
    return s;
}

std::string Regional::FormatGeneral(double v) const {
    if (v == 0) return "0";
    // to_chars with a precision writes exactly what "%.15g" writes, several
    // times faster (a 3,000-day price list formats 750,000 numbers).
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15).ptr;
    std::string s(buf, end);
    // "1e-05" -> "1E-05", as the general number text writes exponents.
    auto e = s.find('e');
    if (e != std::string::npos) s[e] = 'E';
    return Localise(s);
}

std::string Regional::FormatFixed(double v, int maxDecimals) const {
    if (maxDecimals < 1) maxDecimals = 1;
    if (!std::isfinite(v)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }
    // Round the 15-digit decimal form half away from zero, as a number format
    // rounds what the user reads: 0.125 gives 0.13 and 2.0005 gives 2.001
    // (printf would round the binary value: 0.12 and 2.000).
    char buf[64];
    *std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, 14).ptr = '\0';
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    int point = std::atoi(p + 1) + 1;  // digits before the decimal point
    if (point <= 0) {
        digits.insert(0, static_cast<size_t>(1 - point), '0');
        point = 1;
    }
    const size_t keep = static_cast<size_t>(point + maxDecimals);
    if (digits.size() < keep) digits.append(keep - digits.size(), '0');
    if (digits.size() > keep) {
        bool up = digits[keep] >= '5';
        digits.erase(keep);
        for (size_t i = keep; up && i-- > 0;) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                up = false;
            }
        }
        if (up) {
            digits.insert(0, 1, '1');
            ++point;
        }
    }
    std::string whole = digits.substr(0, static_cast<size_t>(point));
    std::string frac = digits.substr(static_cast<size_t>(point));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    size_t last = frac.find_last_not_of('0');
    frac.erase(last == std::string::npos ? 1 : last + 1);
    bool zero = whole == "0" && frac == "0";
    return (v < 0 && !zero ? "-" : "") + whole + decimal + frac;
}

namespace {

enum class Groups { None, Stripped, Malformed };

// The whole part of text (up to end, after a sign) written with sep between
// groups of three digits ("12.345.678"): the separators are removed. A whole
// part without sep is left alone; one with sep anywhere else is malformed.
Groups StripGroups(std::string& text, const std::string& sep, size_t end) {
    if (sep.empty()) return Groups::None;
    const size_t first = text.find(sep);
    if (first == std::string::npos || first >= end) return Groups::None;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    std::string digits = text.substr(0, i);
    int run = 0;
    bool firstGroup = true;
    while (i < end) {
        if (text.compare(i, sep.size(), sep) == 0) {
            if (run == 0 || run > 3 || (!firstGroup && run != 3)) return Groups::Malformed;
            firstGroup = false;
            run = 0;
            i += sep.size();
        } else if (text[i] >= '0' && text[i] <= '9') {
            digits += text[i++];
            ++run;
        } else {
            return Groups::Malformed;
        }
    }
    if (run != 3) return Groups::Malformed;
    text = digits + text.substr(end);
    return Groups::Stripped;
}

}  // namespace

std::optional<double> Regional::ParseNumber(const std::string& in) const {
    size_t b = in.find_first_not_of(" \t");
    size_t f = in.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    std::string s = in.substr(b, f - b + 1);
    const std::string sep = group == decimal ? std::string() : group;
    if (!decimal.empty() && decimal != ".") {
        const size_t p = s.find(decimal);
        if (p != std::string::npos) {
            std::string whole = s.substr(0, p);
            if (StripGroups(whole, sep, whole.size()) == Groups::Malformed) return std::nullopt;
            s = whole + '.' + s.substr(p + decimal.size());
        } else if (s.find('.') != std::string::npos) {
            // "1.000": a thousand where '.' groups digits, refused where it
            // might (no group separator known, or another one). A '.' that
            // cannot separate groups ("1.5") is the C form's decimal point.
            std::string grouped = s;
            if (StripGroups(grouped, ".", grouped.size()) == Groups::Stripped) {
                if (sep != ".") return std::nullopt;
                s = grouped;
            }
        } else if (StripGroups(s, sep, s.size()) == Groups::Malformed) {
            return std::nullopt;
        }
    } else {
        const size_t end = std::min(s.find('.'), s.find_first_of("eE"));
        if (StripGroups(s, sep, std::min(end, s.size())) == Groups::Malformed) return std::nullopt;
    }
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
    // from_chars reads the C form whatever the process locale is (the desktop
    // runs under the user's, where strtod would want its own separator).
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '+' || *first == '-')) return std::nullopt;
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string Regional::FormatDate(Date d) const {
    int y, m, dd;
    d.ToYmd(y, m, dd);
    char ys[16], ms[8], ds[8];
    std::snprintf(ys, sizeof ys, "%04d", y);
    std::snprintf(ms, sizeof ms, "%02d", m);
    std::snprintf(ds, sizeof ds, "%02d", dd);
    switch (dateOrder) {
        case DateOrder::DMY: return std::string(ds) + dateSep + ms + dateSep + ys;
        case DateOrder::MDY: return std::string(ms) + dateSep + ds + dateSep + ys;
        case DateOrder::YMD: return std::string(ys) + dateSep + ms + dateSep + ds;
    }
    return d.Iso();
}

std::optional<Date> Regional::ParseDate(const std::string& in) const {
    // Blanks around the date are accepted (on both sides, as a typed field may
    // carry them); blanks inside are not.
    size_t b = in.find_first_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    const std::string s = in.substr(b, in.find_last_not_of(" \t") - b + 1);
    std::vector<int> parts;
    std::string cur;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            cur += c;
        else if (c == '/' || c == '-' || c == '.' || (!dateSep.empty() && c == dateSep[0])) {
            if (cur.empty() || cur.size() > 4) return std::nullopt;
            parts.push_back(std::atoi(cur.c_str()));
            cur.clear();
        } else {
            return std::nullopt;
        }
    }
    if (cur.empty() || cur.size() > 4) return std::nullopt;
    parts.push_back(std::atoi(cur.c_str()));
    if (parts.size() != 3) return std::nullopt;
    int y, m, d;
    switch (dateOrder) {
        case DateOrder::DMY:
            d = parts[0];
            m = parts[1];
            y = parts[2];
            break;
        case DateOrder::MDY:
            m = parts[0];
            d = parts[1];
            y = parts[2];
            break;
        default:
            y = parts[0];
            m = parts[1];
            d = parts[2];
            break;
    }
    if (y < 100) y += (y < 30 ? 2000 : 1900);
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", y, m, d);
    return Date::ParseIso(iso);
}

}  // namespace merivo
