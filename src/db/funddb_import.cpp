/*
 * Turns a text manifest and the CSV files it names into one FundData, and gathers positioned
 * faults on the way instead of stopping at the first. ReadImport drives it: ReadManifest parses
 * the directives into a Manifest, ReadDated checks the shape and dates of each CSV file, and
 * ReadImport then matches columns with managers and currencies and parses the values. One Faults
 * list is passed through these steps, and anything in it ends the import with ImportFailed. The
 * manifest must be free of faults before a CSV file is opened. Warnings and unit rates come last,
 * from complete data only.
 */
#include "db/funddb_import.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "core/cp1252.h"
#include "core/strings.h"

namespace merivo::db {

std::string ImportFault::Text() const {
    std::string s = file;
    if (line > 0) s += ", line " + std::to_string(line);
    if (column > 0) s += ", column " + std::to_string(column);
    return s + ": " + message;
}

namespace {

std::string JoinFaults(const std::vector<ImportFault>& faults) {
    std::string s;
    for (const auto& f : faults) s += (s.empty() ? "" : "\n") + f.Text();
    return s;
}

}  // namespace

// The base class is initialised before faults_, so JoinFaults reads the vector while it is still
// full; the move into faults_ empties the parameter only afterwards.
ImportFailed::ImportFailed(std::vector<ImportFault> faults)
    : std::runtime_error(JoinFaults(faults)), faults_(std::move(faults)) {}

namespace {
namespace fs = std::filesystem;

// The fault list of one import, capped at kMaxImportFaults. Loops ask Full() to stop early, and
// Any() decides whether the import fails.
class Faults {
public:
    void Add(const std::string& file, int line, int column, std::string message) {
        // Faults past the cap are dropped silently, so a caller may go on adding until its next
        // Full() check.
        if (list_.size() < kMaxImportFaults) list_.push_back({file, line, column, std::move(message)});
    }
    bool Full() const { return list_.size() >= kMaxImportFaults; }
    bool Any() const { return !list_.empty(); }
    // Empties the list; ReadImport calls it only as it throws.
    std::vector<ImportFault> Take() { return std::move(list_); }

private:
    std::vector<ImportFault> list_;
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A file's lines without their line ends (LF, CR LF or a lone CR, as old Mac
// files end them); a leading UTF-8 byte-order mark is dropped.
bool ReadLines(const fs::path& path, std::vector<std::string>& lines, std::string& why) {
    // The error_code overloads report a file system error through ec instead of throwing. The
    // reason in why is half a sentence, which the callers complete as "the file " + why + ".".
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        why = fs::exists(path, ec) ? "is not a file" : "cannot be found";
        return false;
    }
    // Binary mode keeps the line ends as they are in the file; the loop below tells CR, LF and CR
    // LF apart itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be read";
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        why = "cannot be read";
        return false;
    }
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // Takes CR LF as one line end. In "a\r\nb" the CR at 1 ends "a", the LF at 2 is passed
        // over and the next line starts at 3; otherwise an empty line would come between them and
        // shift the line numbers in faults.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Keeps a last line that has no line end; a file that does end in one gets no extra empty
    // line.
    if (start < text.size()) lines.push_back(text.substr(start));
    // Left in place, the mark would become part of the first word or header cell, and a first
    // directive such as "common" would be unknown.
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);
    return true;
}

// Where a text stops being UTF-8 without NUL: the byte offset and why, or nullopt.
std::optional<std::pair<size_t, std::string>> BadText(const std::string& s) {
    for (size_t pos = 0; pos < s.size();) {
        const size_t at = pos;
        const auto b = static_cast<unsigned char>(s[at]);
        if (b == 0) return std::make_pair(at, std::string("holds a NUL character"));
        NextCodePoint(s, pos);
        // A byte of 0x80 or above cannot stand alone in UTF-8, so if NextCodePoint moved on by
        // just one byte, the sequence starting here is malformed.
        if (b >= 0x80 && pos == at + 1) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", b);
            return std::make_pair(at, std::string("is not UTF-8 text (byte ") + hex + "; save the file as UTF-8)");
        }
    }
    return std::nullopt;
}

bool Blank(const std::string& s) {
    // True for an empty line as well, since all_of holds for an empty range. The parameter is
    // unsigned char because isspace is undefined for negative values.
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// Splits one CSV line at commas; a field may be quoted ("" inside for a
// quote). On a bad quote answers the field number (from 1) that holds it.
std::optional<int> SplitCsv(const std::string& line, std::vector<std::string>& cells) {
    // Each turn of the loop reads one field and leaves i on the comma after it or at the line's
    // end. The line x,"a""b", gives three cells: x, a"b and an empty one after the last comma.
    cells.clear();
    std::string cur;
    size_t i = 0;
    for (;;) {
        cur.clear();
        // Blanks before an opening quote are allowed.
        size_t j = i;
        while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
        // Only a quote that opens the field is special; in ab"c it is an ordinary character.
        if (j < line.size() && line[j] == '"') {
            i = j + 1;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        cur += '"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                cur += line[i++];
            }
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            // After the closing quote only blanks may come before the comma or the line's end, so
            // "a"b is refused. cells holds the finished fields, hence the + 1: in x,"a the answer
            // is 2.
            if (!closed || (i < line.size() && line[i] != ',')) return static_cast<int>(cells.size()) + 1;
        } else {
            while (i < line.size() && line[i] != ',') cur += line[i++];
            // Only unquoted fields are trimmed; blanks inside quotes are kept as data.
            cur = Trim(cur);
        }
        cells.push_back(cur);
        // The end is tested before the comma is stepped over, so a line ending in a comma gets one
        // more turn and its last empty cell.
        if (i >= line.size()) return std::nullopt;
        ++i;  // the comma
    }
}

std::optional<Date> StrictDate(const std::string& s) {
    // The length check comes first so that short forms such as 2024-1-5 are refused whatever
    // ParseIso accepts.
    if (s.size() != 10) return std::nullopt;
    return Date::ParseIso(s);
}

enum class NumberFault { None, NotNumber, NotPositive };

// Leaves in v the number that the whole of s spells. "1.5" and "1e3" pass; "1.5x" is NotNumber
// because text is left over, and "0" and "-2" are NotPositive.
NumberFault ParsePositive(const std::string& s, double& v) {
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // from_chars takes no leading plus sign, so one is stepped over here.
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which isfinite turns away. A value out of double's
    // range sets ec and is reported as not a number too.
    if (ec != std::errc() || p != e || !std::isfinite(v)) return NumberFault::NotNumber;
    return v > 0 ? NumberFault::None : NumberFault::NotPositive;
}

// "the price "x" of fund A is not a number."
std::string NumberMessage(NumberFault f, const std::string& what, const std::string& cell,
                          const std::string& fund = "") {
    const std::string of = fund.empty() ? "" : " of fund " + fund;
    if (f == NumberFault::NotNumber) return "the " + what + " " + Quoted(cell) + of + " is not a number.";
    return "the " + what + " " + cell + of + " is not positive.";
}

bool GoodCurrency(const std::string& c) {
    // Refusing the empty code lets ReadManifest take an empty m.common as "not given yet".
    return !c.empty() && c.size() <= 16 &&
           std::all_of(c.begin(), c.end(), [](unsigned char ch) { return std::isalnum(ch) || ch == '_' || ch == '-'; });
}

// ---- the manifest ----

struct Token {
    // The word without its outer quotes, a doubled quote inside reduced to one.
    std::string text;
    int column = 0;  // first character, from 1
};

// Words of a manifest line; nullopt on success, else the column of an open quote.
std::optional<int> Tokenize(const std::string& line, std::vector<Token>& out) {
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // "#" starts a comment only where a word could start: a#b is one word, and a "#" inside
        // quotes is text.
        if (line[i] == '#') break;
        Token t;
        t.column = static_cast<int>(i) + 1;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        t.text += '"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                t.text += line[i++];
            }
            // The column is that of the opening quote, since the place where the closing one
            // belongs is unknown.
            if (!closed) return t.column;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) t.text += line[i++];
        }
        // A quoted empty word "" is kept as a token with empty text, so it counts in the word
        // checks; ReadManifest tests for an empty manager name itself.
        out.push_back(std::move(t));
    }
    return std::nullopt;
}

struct Spot {  // where in the manifest something was said
    int line = 0;
    int column = 0;
};

// One manager, currency or skip line. The column names stay as written here and are matched with
// the CSV header only once ReadImport has read that file.
struct ColumnList {
    std::string what;  // manager name or currency
    Spot at;
    // Set when the line names no column. Only a manager line can be so, as currency and skip lines
    // must name at least one.
    bool all = false;
    std::vector<Token> columns;
    int line = 0;
};

struct PriceFileEntry {
    std::string name;
    Spot nameAt;
    std::string currency;
    Spot currencyAt;
    std::vector<ColumnList> managers;
    std::vector<ColumnList> currencies;
    std::vector<ColumnList> skips;
};

struct RateFileEntry {
    std::string currency;
    Spot currencyAt;
    std::string name;
    Spot nameAt;
};

// The directives in manifest order. That order carries through to the result: price files decide
// the numbering of funds, and rates lines the order of the currencies.
struct Manifest {
    std::string common;
    Spot commonAt;
    std::vector<RateFileEntry> rates;
    std::vector<PriceFileEntry> prices;
};

// Handles each line by itself: a faulty line is reported and skipped, so one reading can show
// several faults. Currency codes are checked here for their form only; whether a code has rates is
// checked by ReadImport, because a rates line may come after the line that uses it.
void ReadManifest(const fs::path& path, const std::string& shown, Manifest& m, Faults& faults) {
    std::vector<std::string> lines;
    std::string why;
    if (!ReadLines(path, lines, why)) {
        faults.Add(shown, 0, 0, "the manifest " + why + ".");
        return;
    }
    std::vector<Token> t;
    for (size_t li = 0; li < lines.size() && !faults.Full(); ++li) {
        const int ln = static_cast<int>(li) + 1;
        // Comes before Tokenize, so that words quoted in later messages are known to be valid
        // text.
        if (auto bad = BadText(lines[li])) {
            faults.Add(shown, ln, static_cast<int>(bad->first) + 1, "the line " + bad->second + ".");
            continue;
        }
        if (auto open = Tokenize(lines[li], t)) {
            faults.Add(shown, ln, *open, "the quote opened here is not closed.");
            continue;
        }
        if (t.empty()) continue;
        // Refers into t, which the next Tokenize call refills, so it holds for this line only.
        const std::string& word = t[0].text;
        // Checks the word count, directive included. Too many words point at the first extra one:
        // "common USD EUR" gives column 12. Too few point just past the line's end: "rates EUR"
        // gives column 10.
        auto need = [&](size_t lo, size_t hi, const char* usage) {
            if (t.size() >= lo && t.size() <= hi) return true;
            int col = t.size() > hi ? t[hi].column : static_cast<int>(lines[li].size()) + 1;
            faults.Add(shown, ln, col, std::string("expected ") + usage + ".");
            return false;
        };
        auto currencyWord = [&](const Token& tok) {
            if (GoodCurrency(tok.text)) return true;
            faults.Add(shown, ln, tok.column,
                       Quoted(tok.text) + " is not a currency code (letters and digits, at most 16).");
            return false;
        };
        // Takes the words from index "from" on as column names; if there are none, the list stands
        // for all columns.
        auto columnList = [&](size_t from, const std::string& what, Spot at) {
            ColumnList cl{what, at, t.size() == from, {}, ln};
            cl.columns.assign(t.begin() + static_cast<long>(from), t.end());
            return cl;
        };
        if (word == "common") {
            if (!need(2, 2, "common CUR") || !currencyWord(t[1])) continue;
            if (!m.common.empty()) {
                faults.Add(shown, ln, t[0].column,
                           "the common currency is already given on line " + std::to_string(m.commonAt.line) + ".");
                continue;
            }
            m.common = t[1].text;
            m.commonAt = {ln, t[1].column};
        } else if (word == "rates") {
            if (!need(3, 3, "rates CUR FILE") || !currencyWord(t[1])) continue;
            m.rates.push_back({t[1].text, {ln, t[1].column}, t[2].text, {ln, t[2].column}});
        } else if (word == "prices") {
            if (!need(3, 3, "prices FILE CUR") || !currencyWord(t[2])) continue;
            PriceFileEntry p;
            p.name = t[1].text;
            p.nameAt = {ln, t[1].column};
            p.currency = t[2].text;
            p.currencyAt = {ln, t[2].column};
            m.prices.push_back(std::move(p));
        } else if (word == "manager" || word == "currency" || word == "skip") {
            if (m.prices.empty()) {
                faults.Add(shown, ln, t[0].column, Quoted(word) + " must follow the prices line of its file.");
                continue;
            }
            // Manager, currency and skip lines belong to the latest prices line, so their place in
            // the manifest matters.
            auto& p = m.prices.back();
            if (word == "manager") {
                // SIZE_MAX as the upper bound means any number of columns; t[hi] is then never
                // reached.
                if (!need(2, SIZE_MAX, "manager NAME [COLUMN...]")) continue;
                if (Trim(t[1].text).empty()) {
                    faults.Add(shown, ln, t[1].column, "the manager name is empty.");
                    continue;
                }
                p.managers.push_back(columnList(2, Trim(t[1].text), {ln, t[1].column}));
            } else if (word == "currency") {
                if (!need(3, SIZE_MAX, "currency CUR COLUMN...") || !currencyWord(t[1])) continue;
                p.currencies.push_back(columnList(2, t[1].text, {ln, t[1].column}));
            } else {
                if (!need(2, SIZE_MAX, "skip COLUMN...")) continue;
                p.skips.push_back(columnList(1, "", {ln, t[0].column}));
            }
        } else {
            faults.Add(
                shown, ln, t[0].column,
                "unknown directive " + Quoted(word) + " (expected common, rates, prices, manager, currency or skip).");
        }
    }
    // The two checks for missing directives run only on an otherwise faultless manifest; a refused
    // common or prices line would otherwise be reported a second time as missing.
    if (!faults.Any() && m.common.empty())
        faults.Add(shown, 0, 0, "no common currency: add a line such as \"common USD\".");
    if (!faults.Any() && m.prices.empty())
        faults.Add(shown, 0, 0, "no price file: add a line such as \"prices prices.csv USD\".");
}

// ---- the CSV files ----

struct DatedLines {
    int headerLine = 1;
    std::vector<std::string> header;
    // A row is stored only if it has as many cells as the header, so a header index is valid in
    // cells as well. cells[0] is the date's text.
    struct Row {
        int line;
        Date date;
        std::vector<std::string> cells;
    };
    std::vector<Row> rows;
};

// Reads a dated CSV file: header, then lines that start with a date. Checks
// the line shape, the dates and their uniqueness; the values are the caller's.
bool ReadDated(const fs::path& path, const std::string& shown, size_t minColumns, const char* shape, DatedLines& out,
               Faults& faults) {
    // A fault in the header ends the reading with false, since no row can be judged without it. A
    // fault in a row drops that row only, and the answer is still true; the caller learns of it
    // from faults.
    std::vector<std::string> lines;
    std::string why;
    if (!ReadLines(path, lines, why)) {
        faults.Add(shown, 0, 0, "the file " + why + ".");
        return false;
    }
    size_t first = 0;
    while (first < lines.size() && Blank(lines[first])) ++first;
    if (first == lines.size()) {
        faults.Add(shown, 0, 0, std::string("the file is empty; expected a header line (") + shape + ").");
        return false;
    }
    const int headerLine = static_cast<int>(first) + 1;
    out.headerLine = headerLine;
    if (auto bad = SplitCsv(lines[first], out.header)) {
        faults.Add(shown, headerLine, *bad, "a quoted field is not closed properly.");
        return false;
    }
    // A date in the first cell means that the header is missing; taken as a header, that line's
    // prices would become fund names.
    if (StrictDate(out.header[0])) {
        faults.Add(shown, headerLine, 1, std::string("the first line must be the header (") + shape + "), not data.");
        return false;
    }
    if (out.header.size() < minColumns) {
        // Points at the first missing field, one past the last one present.
        faults.Add(shown, headerLine, static_cast<int>(out.header.size()) + 1,
                   std::string("the header has too few columns; expected ") + shape + ".");
        return false;
    }
    std::map<Date, int> seen;
    std::vector<std::string> cells;
    for (size_t li = first + 1; li < lines.size() && !faults.Full(); ++li) {
        const int ln = static_cast<int>(li) + 1;
        if (Blank(lines[li])) continue;
        if (auto bad = SplitCsv(lines[li], cells)) {
            faults.Add(shown, ln, *bad, "a quoted field is not closed properly.");
            continue;
        }
        if (cells.size() != out.header.size()) {
            // The first field that is extra or missing: with a header of 3, a line of 5 fields
            // gives 4 and a line of 2 gives 3.
            int col = static_cast<int>(std::min(cells.size(), out.header.size())) + 1;
            faults.Add(shown, ln, col,
                       "the line has " + std::to_string(cells.size()) + " fields; the header has " +
                           std::to_string(out.header.size()) + ".");
            continue;
        }
        auto d = StrictDate(cells[0]);
        if (!d) {
            faults.Add(shown, ln, 1, "malformed date " + Quoted(cells[0]) + " (expected YYYY-MM-DD).");
            continue;
        }
        // emplace keeps the earlier entry, so the message can name the line where the date first
        // stood. ReadImport relies on dates being unique within a file.
        auto [it, fresh] = seen.emplace(*d, ln);
        if (!fresh) {
            faults.Add(shown, ln, 1,
                       "duplicate date " + cells[0] + " (first on line " + std::to_string(it->second) + ").");
            continue;
        }
        // Rows stay in file order, which need not be date order; ReadImport sorts the quotes it
        // makes of them.
        out.rows.push_back({ln, *d, cells});
    }
    return true;
}

// One fund column of a price file, as the manifest places it.
struct FundColumn {
    int index = 0;  // CSV field, from 0
    std::string currency;
    std::vector<std::string> managers;
};

}  // namespace

// Drops the warnings and the list of files; a caller that needs either must use ReadImport.
FundData ReadImportManifest(const std::string& manifestPath) { return ReadImport(manifestPath).data; }

ImportRead ReadImport(const std::string& manifestPath) {
    Faults faults;
    ImportRead read;
    read.files.push_back(manifestPath);
    const fs::path mpath(manifestPath);
    const std::string mshown = mpath.filename().string();
    const fs::path folder = mpath.has_parent_path() ? mpath.parent_path() : fs::path(".");
    Manifest m;
    ReadManifest(mpath, mshown, m, faults);
    // Later steps look up currencies and place columns by the manifest, so they start only from
    // one without faults.
    if (faults.Any()) throw ImportFailed(faults.Take());

    // Currencies: the common one, plus one per rate file.
    std::map<std::string, Spot> rateCurrencies;
    // Collects the currencies that have a rates line before any price file is looked at, since
    // checkCurrency needs the full set.
    for (const auto& r : m.rates) {
        if (r.currency == m.common) {
            faults.Add(mshown, r.currencyAt.line, r.currencyAt.column,
                       r.currency + " is the common currency: its rate is 1 on every date and needs no file.");
        } else if (auto [it, fresh] = rateCurrencies.emplace(r.currency, r.currencyAt); !fresh) {
            faults.Add(
                mshown, r.currencyAt.line, r.currencyAt.column,
                "the rates of " + r.currency + " are already given on line " + std::to_string(it->second.line) + ".");
        }
    }
    auto checkCurrency = [&](const std::string& cur, Spot at) {
        if (cur == m.common || rateCurrencies.count(cur)) return;
        faults.Add(mshown, at.line, at.column,
                   "unknown currency " + Quoted(cur) + ": it is not the common currency (" + m.common +
                       ") and no rates line gives its rates.");
    };

    FundData& data = read.data;
    // Where each fund's prices come from, for the warnings below.
    struct Origin {
        std::string file;
        int column = 0;
        std::map<Date, int> lineOf;
    };
    std::map<int32_t, Origin> origins;
    std::map<std::string, int32_t> managerIds;
    // Gives managers ids from 1 in the order in which funds first use them, one id per name across
    // all price files. A manager whose lines lead to no fund gets no record.
    auto managerId = [&](const std::string& name) {
        auto [it, fresh] = managerIds.emplace(name, static_cast<int32_t>(managerIds.size()) + 1);
        if (fresh) data.managers.push_back({it->second, name});
        return it->second;
    };
    struct NameUse {
        std::string file;
        int column;
    };
    // Spans all price files, because a fund name must be unique in the whole import; byName below
    // covers one header only.
    std::map<std::string, NameUse> fundNames;

    for (const auto& p : m.prices) {
        checkCurrency(p.currency, p.currencyAt);
        for (const auto& c : p.currencies) checkCurrency(c.what, c.at);
        if (faults.Full()) break;

        DatedLines csv;
        read.files.push_back((folder / p.name).string());
        // An unreadable file is passed over, not fatal, so that faults in the other files are
        // reported in the same run.
        if (!ReadDated(folder / p.name, p.name, 2, "a date title, then one fund name per column", csv, faults))
            continue;
        // Fund name to CSV field index. It starts at 1 because field 0 holds the dates, and it
        // leaves out refused names.
        std::map<std::string, int> byName;
        for (size_t c = 1; c < csv.header.size(); ++c) {
            const std::string& h = csv.header[c];
            const int col = static_cast<int>(c) + 1;
            if (auto bad = BadText(h)) {
                faults.Add(p.name, csv.headerLine, col, "the fund name " + bad->second + ".");
            } else if (h.empty()) {
                faults.Add(p.name, csv.headerLine, col, "the fund name in the header is empty.");
            } else if (!byName.emplace(h, static_cast<int>(c)).second) {
                faults.Add(p.name, csv.headerLine, col, "the fund name " + Quoted(h) + " appears twice in the header.");
            }
        }

        // Place every column by the manifest's lines for this file.
        std::map<int, FundColumn> used;
        std::set<int> skipped;
        // Answers the field index, or -1 after reporting an unknown name. As index 0 is never a
        // fund, the callers' tests c > 0 and c < 0 both separate found from not found.
        auto find = [&](const ColumnList& cl, const Token& tok) -> int {
            auto it = byName.find(tok.text);
            if (it == byName.end()) {
                faults.Add(mshown, cl.line, tok.column, "no column " + Quoted(tok.text) + " in " + p.name + ".");
                return -1;
            }
            return it->second;
        };
        // Skips are resolved before managers: a manager line without columns must leave them out,
        // and one that names a skipped column is a fault.
        for (const auto& s : p.skips)
            for (const auto& tok : s.columns)
                if (int c = find(s, tok); c > 0) skipped.insert(c);
        for (const auto& g : p.managers) {
            std::vector<int> cols;
            if (g.all) {
                for (const auto& [n, c] : byName)
                    if (!skipped.count(c)) cols.push_back(c);
            }
            for (const auto& tok : g.columns) {
                int c = find(g, tok);
                if (c < 0) continue;
                if (skipped.count(c)) {
                    faults.Add(mshown, g.line, tok.column,
                               "the column " + Quoted(tok.text) + " is also on a skip line.");
                    continue;
                }
                cols.push_back(c);
            }
            for (int c : cols) {
                // Creates the entry at first use. Several managers may share a column, and a
                // manager who reaches it twice, say by a line for all columns and again by name,
                // is added once.
                auto& f = used[c];
                f.index = c;
                if (std::find(f.managers.begin(), f.managers.end(), g.what) == f.managers.end())
                    f.managers.push_back(g.what);
            }
        }
        std::map<int, std::string> currencyOf;
        // These columns depart from the file's own currency. If two lines name the same column,
        // the later one holds.
        for (const auto& cl : p.currencies)
            for (const auto& tok : cl.columns)
                if (int c = find(cl, tok); c > 0) currencyOf[c] = cl.what;
        // Every column must be placed deliberately, so a new one in the CSV file stops the import
        // until the manifest mentions it.
        for (const auto& [name, c] : byName)
            if (!used.count(c) && !skipped.count(c))
                faults.Add(mshown, p.nameAt.line, p.nameAt.column,
                           "the column " + Quoted(name) + " of " + p.name +
                               " has no manager: name it on a manager line or on a skip line.");

        // Prices of the columns that are imported.
        std::map<int, std::vector<Quote>> quotes;
        for (const auto& row : csv.rows) {
            for (const auto& [c, f] : used) {
                const std::string& cell = row.cells[static_cast<size_t>(c)];
                // No quote on that day, which is not a fault; in a rate file an empty cell is one.
                if (cell.empty()) continue;
                double v = 0;
                if (auto bad = ParsePositive(cell, v); bad != NumberFault::None) {
                    faults.Add(p.name, row.line, c + 1,
                               NumberMessage(bad, "price", cell, csv.header[static_cast<size_t>(c)]));
                    // Leaves the loop over columns only; the same test after it ends the loop over
                    // rows.
                    if (faults.Full()) break;
                    continue;
                }
                quotes[c].push_back({row.date, v});
            }
            if (faults.Full()) break;
        }

        for (auto& [c, f] : used) {
            const std::string& name = csv.header[static_cast<size_t>(c)];
            auto [it, fresh] = fundNames.emplace(name, NameUse{p.name, c + 1});
            if (!fresh) {
                faults.Add(p.name, csv.headerLine, c + 1,
                           "the fund name " + Quoted(name) + " is already used by " + it->second.file + ", column " +
                               std::to_string(it->second.column) + ".");
                continue;
            }
            FundRecord rec;
            // Ids run from 1 without gaps, by price file and then by column. A refused name takes
            // no id.
            rec.id = static_cast<int32_t>(data.funds.size()) + 1;
            rec.name = name;
            auto cur = currencyOf.find(c);
            rec.currency = cur != currencyOf.end() ? cur->second : p.currency;
            for (const auto& g : f.managers) rec.managers.push_back(managerId(g));
            std::sort(rec.managers.begin(), rec.managers.end());
            // A column whose cells are all empty gets an empty list here and is still imported as
            // a fund.
            rec.prices = std::move(quotes[c]);
            Origin& origin = origins[rec.id];
            origin.file = p.name;
            origin.column = c + 1;
            for (const auto& row : csv.rows)
                if (!row.cells[static_cast<size_t>(c)].empty()) origin.lineOf.emplace(row.date, row.line);
            // The warning loop relies on date order to find the first day without a rate.
            std::sort(rec.prices.begin(), rec.prices.end(),
                      [](const Quote& a, const Quote& b) { return a.date < b.date; });
            data.funds.push_back(std::move(rec));
        }
    }

    // Rate files.
    for (const auto& r : m.rates) {
        if (faults.Full()) break;
        DatedLines csv;
        read.files.push_back((folder / r.name).string());
        if (!ReadDated(folder / r.name, r.name, 2, "date,rate", csv, faults)) continue;
        // ReadDated has already refused fewer than two columns, so only extra ones get here, and
        // field 3 is the first of them.
        if (csv.header.size() != 2) {
            faults.Add(r.name, csv.headerLine, 3, "a rate file has two columns: date,rate.");
            continue;
        }
        CurrencyRecord cr{r.currency, {}};
        for (const auto& row : csv.rows) {
            double v = 0;
            if (auto bad = ParsePositive(row.cells[1], v); bad != NumberFault::None) {
                faults.Add(r.name, row.line, 2,
                           row.cells[1].empty() ? std::string("the rate is missing.")
                                                : NumberMessage(bad, "rate", row.cells[1]));
                if (faults.Full()) break;
                continue;
            }
            cr.rates.push_back({row.date, v});
        }
        std::sort(cr.rates.begin(), cr.rates.end(), [](const Quote& a, const Quote& b) { return a.date < b.date; });
        data.currencies.push_back(std::move(cr));
    }

    // The last point at which faults are thrown: from here on every value has been parsed, and
    // nothing partly read is returned.
    if (faults.Any()) throw ImportFailed(faults.Take());

    // A price counts only with its currency's rate of the same day.
    for (const auto& f : data.funds) {
        // The common currency has a rate of 1 on every price date, so its funds cannot lack one.
        if (f.currency == m.common) continue;
        auto cur = std::find_if(data.currencies.begin(), data.currencies.end(),
                                [&](const CurrencyRecord& c) { return c.id == f.currency; });
        std::set<Date> rated;
        if (cur != data.currencies.end())
            for (const auto& q : cur->rates) rated.insert(q.date);
        size_t unusable = 0;
        Date first;
        for (const auto& q : f.prices)
            if (!rated.count(q.date) && unusable++ == 0) first = q.date;
        if (unusable == 0) continue;
        const Origin& o = origins[f.id];
        const auto line = o.lineOf.find(first);
        // Warnings go straight into the result and not through Faults, so they neither fail the
        // import nor count towards kMaxImportFaults.
        read.warnings.push_back({o.file, line != o.lineOf.end() ? line->second : 0, o.column,
                                 "warning: fund " + Quoted(f.name) + " has " + std::to_string(unusable) + " price" +
                                     (unusable == 1 ? "" : "s") + " on days without a rate of " + f.currency +
                                     ", the first on " + first.Iso() + "; " +
                                     (unusable == 1 ? "it is imported, but no solve can use it."
                                                    : "they are imported, but no solve can use them.")});
    }

    // Comes before the partition, which moves the common currency's record to the front and so
    // needs it in the list.
    AddUnitRates(data, m.common);
    // The common currency first, then the others as the manifest gives them.
    std::stable_partition(data.currencies.begin(), data.currencies.end(),
                          [&](const CurrencyRecord& c) { return c.id == m.common; });
    return read;
}

}  // namespace merivo::db
