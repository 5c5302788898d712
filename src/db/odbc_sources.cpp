/*
 * Reads, writes and seals ODBC connection texts, and lists the data sources and drivers the driver
 * manager knows. One scanner finds where each key=value item lies; parsing, sealing and opening
 * all work from its positions, so they agree on where a value ends. Quoting mirrors parsing:
 * braces added on the way out are taken off on the way in. Sealing replaces password values inside
 * the text and copies the rest unchanged, and opening puts them back. No state is kept between
 * calls.
 */
#include "db/odbc_sources.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>

#include "core/secrets.h"
#include "core/strings.h"

namespace merivo::db {
namespace {

// A sorted list box orders without regard to case; equal texts end up side by side.
bool ListOrder(const std::string& a, const std::string& b) {
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
    if (less) return true;
    // Texts that differ only in case are ordered by their bytes, "ABC" before "abc". Without this
    // tie-break "Sales", "SALES", "Sales" could stay in that order, and std::unique would miss the
    // repeat.
    if (EqualsNoCase(a, b)) return a < b;
    return false;
}

// Also true for an empty text, so an entry with a zero-length name counts as blank.
bool OnlyBlanks(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

}  // namespace

std::string StripOdbcPrefix(const std::string& text) {
    if (text.size() >= 5 && EqualsNoCase(text.substr(0, 5), "ODBC;")) return text.substr(5);
    return text;
}

std::vector<ConnectSpan> ScanConnectText(std::string_view text) {
    std::vector<ConnectSpan> spans;
    // The head is skipped by moving the start, not by cutting the text, so positions count from
    // the start of the text as passed in.
    const size_t head = text.size() >= 5 && EqualsNoCase(text.substr(0, 5), "ODBC;") ? 5 : 0;
    size_t p = head;
    while (p < text.size()) {
        const size_t eq = text.find('=', p);
        const size_t semi = text.find(';', p);
        // In "foo;UID=x" the ";" at 3 comes before the "=" at 7, so "foo" has no value and the
        // scan goes on at 4.
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            if (semi == std::string_view::npos) break;
            p = semi + 1;  // a piece without "="
            continue;
        }
        ConnectSpan span;
        span.keyBegin = p;
        span.keyEnd = eq;
        while (span.keyBegin < span.keyEnd && std::isspace(static_cast<unsigned char>(text[span.keyBegin])))
            ++span.keyBegin;
        while (span.keyEnd > span.keyBegin && std::isspace(static_cast<unsigned char>(text[span.keyEnd - 1])))
            --span.keyEnd;
        span.valueBegin = eq + 1;
        size_t q = eq + 1;
        // A brace counts only directly after the "="; after a blank it is plain text and the value
        // ends at the first ";".
        if (q < text.size() && text[q] == '{') {
            // Braced value: runs to the "}" that is not doubled.
            for (++q; q < text.size(); ++q) {
                if (text[q] != '}') continue;
                // In "PWD={a}};b};" the pair at 6 and 7 is skipped, so the ";" at 8 belongs to the
                // value, which spans 4 to 11. A brace left open runs to the end of the text.
                if (q + 1 < text.size() && text[q + 1] == '}') {
                    ++q;
                    continue;
                }
                ++q;
                break;
            }
            span.valueEnd = q;
            // Anything between the closing brace and the ";" is not part of the value.
            const size_t next = text.find(';', q);
            p = next == std::string_view::npos ? text.size() : next + 1;
        } else {
            span.valueEnd = semi == std::string_view::npos ? text.size() : semi;
            p = span.valueEnd + 1;
        }
        // An item without a key, such as "=x;", is dropped, but p has already moved past its
        // value.
        if (span.keyEnd > span.keyBegin) spans.push_back(span);
    }
    return spans;
}

std::vector<ConnectItem> ParseConnectText(const std::string& text) {
    std::vector<ConnectItem> items;
    for (const ConnectSpan& s : ScanConnectText(text)) {
        ConnectItem item;
        item.key = text.substr(s.keyBegin, s.keyEnd - s.keyBegin);
        item.valueBegin = s.valueBegin;
        item.valueEnd = s.valueEnd;
        const std::string_view raw = std::string_view(text).substr(s.valueBegin, s.valueEnd - s.valueBegin);
        if (!raw.empty() && raw[0] == '{') {
            // Undoes the quoting: "{a}};b}" becomes "a};b". The positions stored above still refer
            // to the raw form, braces included.
            for (size_t q = 1; q < raw.size(); ++q) {
                if (raw[q] == '}') {
                    if (q + 1 < raw.size() && raw[q + 1] == '}') {
                        item.value += '}';
                        ++q;
                        continue;
                    }
                    break;
                }
                item.value += raw[q];
            }
        } else {
            item.value = std::string(raw);
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool IsPasswordKey(std::string_view key) { return EqualsNoCase(key, "PWD") || EqualsNoCase(key, "PASSWORD"); }

std::string SealConnectText(std::string_view text) {
    std::string out;
    size_t from = 0;
    for (const ConnectSpan& s : ScanConnectText(text)) {
        if (!IsPasswordKey(text.substr(s.keyBegin, s.keyEnd - s.keyBegin))) continue;
        const std::string_view raw = text.substr(s.valueBegin, s.valueEnd - s.valueBegin);
        // A value that opens is already sealed; sealing it again would need two openings to get
        // the password back.
        if (raw.empty() || OpenInMemory(raw)) continue;
        out.append(text.substr(from, s.valueBegin - from));
        out += SealInMemory(raw);
        // Marks how far the text has been copied. For "UID=a;PWD=b;X=1", "UID=a;PWD=" goes out
        // first, then the sealed value, then ";X=1" from position 11. Skipped items leave it alone
        // and go out with the next stretch.
        from = s.valueEnd;
    }
    out.append(text.substr(from));
    return out;
}

SecretText OpenConnectText(std::string_view text) {
    SecretText out;
    size_t from = 0;
    for (const ConnectSpan& s : ScanConnectText(text)) {
        if (!IsPasswordKey(text.substr(s.keyBegin, s.keyEnd - s.keyBegin))) continue;
        auto clear = OpenInMemory(text.substr(s.valueBegin, s.valueEnd - s.valueBegin));
        // Since from stays put, the value is copied as it stands with the next stretch.
        if (!clear) continue;
        out.Append(text.substr(from, s.valueBegin - from));
        out.Append(clear->view());
        from = s.valueEnd;
    }
    out.Append(text.substr(from));
    return out;
}

std::optional<ConnectItem> FindConnectItem(const std::string& text, const std::string& key) {
    for (auto& item : ParseConnectText(text))
        if (EqualsNoCase(item.key, key)) return item;
    return std::nullopt;
}

namespace {

template <class Text>
void AppendQuoted(Text& out, std::string_view value) {
    // An "=" needs no braces, because the scanner splits an item at its first one. With a special
    // character, "a;b}" becomes "{a;b}}}".
    if (value.find_first_of(";{}") == std::string_view::npos) {
        out.append(value);
        return;
    }
    out.append("{");
    for (char c : value) {
        out.append(std::string_view(&c, 1));
        if (c == '}') out.append("}");
    }
    out.append("}");
}

// What AppendQuoted needs of a text it writes into, for a SecretText.
struct SecretOut {
    // Held by reference: the SecretText must outlive this adapter.
    SecretText& text;
    void append(std::string_view v) { text.Append(v); }
};

}  // namespace

std::string QuoteConnectValue(const std::string& value) {
    std::string out;
    AppendQuoted(out, value);
    return out;
}

std::string SealConnectValue(std::string_view value) {
    // An empty password stays empty, as in SealConnectText, which leaves empty values unsealed.
    if (value.empty()) return {};
    SecretText quoted;
    SecretOut out{quoted};
    AppendQuoted(out, value);
    return SealInMemory(quoted.view());
}

std::string BuildConnectText(const OdbcLogon& l) {
    std::string s = "ODBC;";
    auto item = [&s](const char* key, const std::string& value) {
        s += key;
        s += '=';
        s += QuoteConnectValue(value);
        s += ';';
    };
    // Either DSN or Driver and Server are written, not both.
    if (!l.dsn.empty() && l.dsn != kNoDataSource) {
        item("DSN", l.dsn);
    } else {
        item("Driver", l.driver);
        item("Server", l.server);
    }
    // UID and PWD are written even when empty, giving "UID=;PWD=;".
    item("UID", l.uid);
    item("PWD", l.pwd);
    if (!l.database.empty()) item("Database", l.database);
    return s;
}

DataSourceLists GetDSNsAndDrivers() {
    DataSourceLists out;
    SQLHENV env = SQL_NULL_HENV;
    if (SQLAllocEnv(&env) != SQL_ERROR && env != SQL_NULL_HENV) {
        // The bound only guards against a driver manager that never says "no more".
        for (int guard = 0; guard < 100000; ++guard) {
            SQLCHAR name[1024], desc[1024];
            std::fill(std::begin(name), std::end(name), ' ');
            std::fill(std::begin(desc), std::end(desc), ' ');
            SQLSMALLINT nameLen = 0, descLen = 0;
            const SQLRETURN rc =
                SQLDataSources(env, SQL_FETCH_NEXT, name, sizeof name, &nameLen, desc, sizeof desc, &descLen);
            // A truncated entry (with info) is still an entry; the list ends with
            // SQL_NO_DATA or an error, whose buffers hold nothing.
            if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
            const auto take = [](const SQLCHAR* buf, SQLSMALLINT len, size_t cap) {
                // For a cut-off entry the driver manager reports the full length, which may exceed
                // the buffer. A length of 2000 is held to 1023, leaving out the terminating null;
                // a negative one counts as 0.
                const size_t n = std::min<size_t>(len < 0 ? 0 : static_cast<size_t>(len), cap - 1);
                return std::string(reinterpret_cast<const char*>(buf), n);
            };
            std::string dsn = take(name, nameLen, sizeof name);
            // Skips the driver as well, so a driver used only by a blank-named source is not
            // listed.
            if (OnlyBlanks(dsn)) continue;
            out.dsns.push_back(std::move(dsn));
            out.drivers.push_back(take(desc, descLen, sizeof desc));
        }
        SQLFreeEnv(env);
    }
    // Each list is sorted on its own, so dsns[i] and drivers[i] do not belong together afterwards.
    // Only exact repeats go; names differing in case both stay.
    for (auto* list : {&out.dsns, &out.drivers}) {
        std::sort(list->begin(), list->end(), ListOrder);
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    // Added after sorting, so that it stays first whatever the names are.
    out.dsns.insert(out.dsns.begin(), kNoDataSource);
    return out;
}

}  // namespace merivo::db
