/*
 * Maps Windows-1252 bytes to Unicode and back, and reads UTF-8 one code point at a time. Both
 * directions share one table for bytes 0x80 to 0x9F; elsewhere byte and code point are equal. The
 * UTF-8 reader falls back on the same mapping for bytes that form no valid sequence.
 */
#include "core/cp1252.h"

#include <array>

#include "core/strings.h"

namespace merivo {

namespace {

constexpr std::array<char32_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char32_t Cp1252ToUnicode(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char32_t>(b);
}

std::optional<unsigned char> UnicodeToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    // U+0081 is found here because the table maps it to itself; U+0080 is not in the table and
    // gives nullopt.
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) AppendCodePoint(out, Cp1252ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

// The caller must keep pos below s.size(), since the first byte is read unchecked.
char32_t NextCodePoint(std::string_view s, size_t& pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b = byte(pos);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len > 1 && pos + len <= s.size()) {
        char32_t c = b & (0x7F >> len);
        bool ok = true;
        for (size_t i = 1; i < len && ok; ++i) {
            ok = (byte(pos + i) & 0xC0) == 0x80;
            c = (c << 6) | (byte(pos + i) & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // The minimum per length refuses overlong forms, such as C0 80 for 0.
        if (ok && c >= kMin[len] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
            pos += len;
            return c;
        }
    }
    // Only one byte is consumed, so decoding resumes at the very next byte.
    ++pos;
    return len == 1 ? static_cast<char32_t>(b) : Cp1252ToUnicode(b);
}

}  // namespace merivo
