/*
 * Parses a JSON text by recursive descent into a tree of Json values with typed access. Value
 * picks its branch from the first character and calls itself for members and elements. It shares
 * one position p by reference with Ws, Expect and Str, each moving p past what it has read. Bad
 * text and wrong access are reported by exceptions.
 */
#pragma once
// A minimal JSON reader for tests that check the batch solver's output.
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/strings.h"

namespace merivo::test {

struct Json {
    using Object = std::map<std::string, Json>;
    using Array = std::vector<Json>;
    // Objects and arrays sit behind shared_ptr, so copying a Json shares its children. A default
    // Json holds the first alternative, null. Asking for a kind other than the one held throws
    // std::bad_variant_access.
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>> v;

    // Uses find because the map's own operator[] would insert an empty value for a missing key.
    // Ask has() first where a key is optional.
    const Json& operator[](const std::string& k) const {
        auto& o = *std::get<std::shared_ptr<Object>>(v);
        auto it = o.find(k);
        if (it == o.end()) throw std::out_of_range("no key " + k);
        return it->second;
    }
    const Json& operator[](size_t i) const { return std::get<std::shared_ptr<Array>>(v)->at(i); }
    size_t size() const { return std::get<std::shared_ptr<Array>>(v)->size(); }
    bool has(const std::string& k) const { return std::get<std::shared_ptr<Object>>(v)->count(k) > 0; }
    double num() const { return std::get<double>(v); }
    bool boolean() const { return std::get<bool>(v); }
    const std::string& str() const { return std::get<std::string>(v); }
    bool isNull() const { return std::holds_alternative<std::nullptr_t>(v); }

    static Json Parse(const std::string& text) {
        size_t p = 0;
        Json j = Value(text, p);
        // White space may follow the value, but nothing else: for "1 2" p stops at 2 while the
        // size is 3, so it throws.
        Ws(text, p);
        if (p != text.size()) throw std::runtime_error("trailing text in JSON");
        return j;
    }

private:
    static void Ws(const std::string& s, size_t& p) {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\n' || s[p] == '\r' || s[p] == '\t')) ++p;
    }
    // Skips white space first, which is why Str, starting with this call, accepts a key after a
    // comma and a space.
    static void Expect(const std::string& s, size_t& p, char c) {
        Ws(s, p);
        if (p >= s.size() || s[p] != c) throw std::runtime_error(std::string("JSON: expected ") + c);
        ++p;
    }
    static std::string Str(const std::string& s, size_t& p) {
        Expect(s, p, '"');
        std::string out;
        while (p < s.size() && s[p] != '"') {
            char c = s[p++];
            if (c == '\\') {
                // at() throws when the text ends right after the backslash.
                char e = s.at(p++);
                switch (e) {
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'u': {
                        // The code point as UTF-8 (a surrogate pair as one).
                        char32_t u = static_cast<char32_t>(std::strtol(s.substr(p, 4).c_str(), nullptr, 16));
                        p += 4;
                        if (u >= 0xD800 && u < 0xDC00 && s.compare(p, 2, "\\u") == 0) {
                            const auto low =
                                static_cast<char32_t>(std::strtol(s.substr(p + 2, 4).c_str(), nullptr, 16));
                            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                            p += 6;
                        }
                        AppendCodePoint(out, u);
                        break;
                    }
                    default: out += e;
                }
            } else {
                out += c;
            }
        }
        ++p;
        return out;
    }
    static Json Value(const std::string& s, size_t& p) {
        Ws(s, p);
        if (p >= s.size()) throw std::runtime_error("JSON: unexpected end");
        Json j;
        char c = s[p];
        if (c == '{') {
            auto o = std::make_shared<Object>();
            ++p;
            Ws(s, p);
            // The empty object is caught here because the loop starts by demanding a key.
            if (s[p] == '}')
                ++p;
            else
                for (;;) {
                    std::string k = Str(s, p);
                    Expect(s, p, ':');
                    (*o)[k] = Value(s, p);
                    Ws(s, p);
                    if (s[p++] == '}') break;
                }
            j.v = o;
        } else if (c == '[') {
            auto a = std::make_shared<Array>();
            ++p;
            Ws(s, p);
            if (s[p] == ']')
                ++p;
            else
                for (;;) {
                    a->push_back(Value(s, p));
                    Ws(s, p);
                    if (s[p++] == ']') break;
                }
            j.v = a;
        } else if (c == '"') {
            j.v = Str(s, p);
        } else if (s.compare(p, 4, "true") == 0) {
            j.v = true;
            p += 4;
        } else if (s.compare(p, 5, "false") == 0) {
            j.v = false;
            p += 5;
        } else if (s.compare(p, 4, "null") == 0) {
            j.v = nullptr;
            p += 4;
        } else {
            // strtod stops at the first character that is no part of a number, at the latest the
            // string's closing NUL. An end that has not moved means there was no number at all.
            char* end = nullptr;
            j.v = std::strtod(s.c_str() + p, &end);
            if (end == s.c_str() + p) throw std::runtime_error("JSON: bad value");
            p = static_cast<size_t>(end - s.c_str());
        }
        return j;
    }
};

}  // namespace merivo::test
