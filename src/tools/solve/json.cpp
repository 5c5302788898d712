#include "tools/solve/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/cp1252.h"
#include "core/strings.h"

namespace merivo::json {

std::string Quote(const std::string& s) {
    std::string o = "\"";
    for (size_t pos = 0; pos < s.size();) {
        const char32_t c = NextCodePoint(s, pos);
        switch (c) {
            case '"': o += "\\\""; break;
            case '\\': o += "\\\\"; break;
            case '\n': o += "\\n"; break;
            case '\r': o += "\\r"; break;
            case '\t': o += "\\t"; break;
            default:
                // Beyond what JSON requires (C0 only): DEL, C1 and the bidi
                // controls too, so the text can go to a terminal as it is.
                if (IsControlCharacter(c)) {
                    char b[16];
                    std::snprintf(b, sizeof b, "\\u%04x", static_cast<unsigned>(c));
                    o += b;
                } else {
                    AppendCodePoint(o, c);
                }
        }
    }
    return o + "\"";
}

std::string Number(double v) {
    // JSON has no way to write infinity or NaN.
    if (!std::isfinite(v)) return "null";
    // The shortest text that reads back as the same double: exact, and fast
    // enough for a frontier of 1,000 points over 250 funds.
    char b[40];
    // to_chars ignores the locale, so the decimal mark is a point; it writes no terminator, hence
    // the string built from b to end.
    const auto [end, ec] = std::to_chars(b, b + sizeof b, v);
    return ec == std::errc() ? std::string(b, end) : "null";
}

namespace {
// Printable ASCII without a quote or backslash: the text is its own quoting.
bool Plain(std::string_view s) {
    for (const char c : s)
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
    return true;
}
}  // namespace

void Writer::Quoted(std::string_view s) {
    if (!Plain(s)) {
        out_.Append(Quote(std::string(s)));
        return;
    }
    out_.Append('"');
    out_.Append(s);
    out_.Append('"');
}

void Writer::Sep() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_.Append(',');
        first_.back() = false;
    }
}

Writer& Writer::BeginObject() {
    Sep();
    out_.Append('{');
    first_.push_back(true);
    return *this;
}
Writer& Writer::EndObject() {
    out_.Append('}');
    first_.pop_back();
    return *this;
}
Writer& Writer::BeginArray() {
    Sep();
    out_.Append('[');
    first_.push_back(true);
    return *this;
}
Writer& Writer::EndArray() {
    out_.Append(']');
    first_.pop_back();
    return *this;
}
Writer& Writer::Key(const std::string& k) {
    Sep();
    Quoted(k);
    out_.Append(':');
    afterKey_ = true;
    return *this;
}
Writer& Writer::Str(const std::string& s) {
    Sep();
    Quoted(s);
    return *this;
}
Writer& Writer::Num(double v) {
    Sep();
    if (!out_.Number(v)) out_.Append("null");
    return *this;
}
Writer& Writer::Int(long long v) {
    Sep();
    char b[24];
    out_.Append(std::string_view(b, static_cast<size_t>(std::to_chars(b, b + sizeof b, v).ptr - b)));
    return *this;
}
Writer& Writer::Bool(bool b) {
    Sep();
    out_.Append(b ? "true" : "false");
    return *this;
}
Writer& Writer::Null() {
    Sep();
    out_.Append("null");
    return *this;
}
Writer& Writer::NumArray(const std::vector<double>& v) {
    BeginArray();
    for (double x : v) Num(x);
    return EndArray();
}

}  // namespace merivo::json
