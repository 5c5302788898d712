/*
 * Reads and writes ODBC connection texts and lists the driver manager's data sources.
 * ParseConnectText makes one pass from left to right, and FindConnectItem searches its result,
 * parsing again on each call. BuildConnectText sends every value through QuoteConnectValue, whose
 * brace quoting ParseConnectText undoes, so a change to one side needs the same change on the
 * other. GetDSNsAndDrivers works apart from these and shares just the kNoDataSource entry with
 * BuildConnectText.
 */
#include "db/odbc_sources.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>

#include "core/strings.h"

namespace merivo::db {
namespace {

// A sorted list box orders without regard to case; equal texts end up side by side.
bool ListOrder(const std::string& a, const std::string& b) {
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
    if (less) return true;
    // Texts that differ just in case fall back to byte order: "VENTAS" goes before "Ventas".
    // Without this tie-break, exact duplicates could be parted by a case variant and std::unique
    // would miss them.
    if (EqualsNoCase(a, b)) return a < b;
    return false;
}

// Also true for an empty text, so an entry without a name counts as blank.
bool OnlyBlanks(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

}  // namespace

std::string StripOdbcPrefix(const std::string& text) {
    if (text.size() >= 5 && EqualsNoCase(text.substr(0, 5), "ODBC;")) return text.substr(5);
    return text;
}

std::vector<ConnectItem> ParseConnectText(const std::string& text) {
    std::vector<ConnectItem> items;
    // The head is skipped by offset rather than cut off, so valueBegin and valueEnd stay positions
    // in the caller's full text.
    const size_t head = text.size() >= 5 && EqualsNoCase(text.substr(0, 5), "ODBC;") ? 5 : 0;
    size_t p = head;
    while (p < text.size()) {
        const size_t eq = text.find('=', p);
        const size_t semi = text.find(';', p);
        // In "ODBC;foo;UID=x" the ";" at 8 comes before the "=" at 12, so "foo" is passed over and
        // the scan resumes at 9.
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            if (semi == std::string::npos) break;
            p = semi + 1;  // a piece without "="
            continue;
        }
        ConnectItem item;
        item.key = Trim(text.substr(p, eq - p));
        item.valueBegin = eq + 1;
        size_t q = eq + 1;
        // The brace counts only directly after "="; with a blank between them the value is read as
        // plain text up to the next ";".
        if (q < text.size() && text[q] == '{') {
            // Braced value: runs to the "}" that is not doubled.
            ++q;
            for (; q < text.size(); ++q) {
                if (text[q] == '}') {
                    // "PWD={a}}b;c};" gives the value "a}b;c": the doubled brace adds one "}", the
                    // ";" inside is ordinary text, and the single "}" ends it. The raw range is 4
                    // to 12.
                    if (q + 1 < text.size() && text[q + 1] == '}') {
                        item.value += '}';
                        ++q;
                        continue;
                    }
                    ++q;
                    break;
                }
                item.value += text[q];
            }
            // One past the closing brace, or the end of the text when the brace is never closed;
            // the value is then everything that was left.
            item.valueEnd = q;
            // Anything between the closing brace and the ";" is not part of the value.
            const size_t next = text.find(';', q);
            p = next == std::string::npos ? text.size() : next + 1;
        } else {
            const size_t end = semi == std::string::npos ? text.size() : semi;
            // Unlike the key, the value is not trimmed, so blanks around it are kept.
            item.value = text.substr(q, end - q);
            item.valueEnd = end;
            // Without a final ";" this lands one past the text's size, which the loop condition
            // takes as the end.
            p = end + 1;
        }
        if (!item.key.empty()) items.push_back(std::move(item));
    }
    return items;
}

std::optional<ConnectItem> FindConnectItem(const std::string& text, const std::string& key) {
    for (auto& item : ParseConnectText(text))
        if (EqualsNoCase(item.key, key)) return item;
    return std::nullopt;
}

std::string QuoteConnectValue(const std::string& value) {
    // A plain value passes unchanged, while "a;b}" becomes "{a;b}}}": the first two closing braces
    // stand for one, the third ends the value.
    if (value.find_first_of(";{}") == std::string::npos) return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

std::string BuildConnectText(const OdbcLogon& l) {
    std::string s = "ODBC;";
    auto item = [&s](const char* key, const std::string& value) {
        s += key;
        s += '=';
        s += QuoteConnectValue(value);
        s += ';';
    };
    if (!l.dsn.empty() && l.dsn != kNoDataSource) {
        item("DSN", l.dsn);
    } else {
        item("Driver", l.driver);
        item("Server", l.server);
    }
    // UID and PWD are written even when empty: DSN "Ventas" with user "ana" and no password gives
    // "ODBC;DSN=Ventas;UID=ana;PWD=;".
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
            const SQLRETURN rc = SQLDataSources(env, SQL_FETCH_NEXT, name, sizeof name, &nameLen, desc, sizeof desc,
                                                &descLen);
            // A truncated entry (with info) is still an entry; the list ends with
            // SQL_NO_DATA or an error, whose buffers hold nothing.
            if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
            // The reported length can exceed the buffer when the text was truncated, so it is
            // capped at the room before the terminator: 1500 becomes 1023. A negative length gives
            // an empty text.
            const auto take = [](const SQLCHAR* buf, SQLSMALLINT len, size_t cap) {
                const size_t n = std::min<size_t>(len < 0 ? 0 : static_cast<size_t>(len), cap - 1);
                return std::string(reinterpret_cast<const char*>(buf), n);
            };
            std::string dsn = take(name, nameLen, sizeof name);
            if (OnlyBlanks(dsn)) continue;
            out.dsns.push_back(std::move(dsn));
            out.drivers.push_back(take(desc, descLen, sizeof desc));
        }
        SQLFreeEnv(env);
    }
    // Each list is sorted and thinned by itself, so a position in drivers says nothing about the
    // data source at the same position in dsns.
    for (auto* list : {&out.dsns, &out.drivers}) {
        std::sort(list->begin(), list->end(), ListOrder);
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    // Added after sorting, so that no data source name can sort ahead of it.
    out.dsns.insert(out.dsns.begin(), kNoDataSource);
    return out;
}

}  // namespace merivo::db
