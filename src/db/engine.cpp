/*
 * Converts field values between types, holds query results and picks the backend that opens a
 * source. Workspace::OpenDatabase hands an ODBC connect string straight to its backend, but reads
 * a file's first bytes and calls the opener of the matching kFileFormats row. Rows come back as a
 * Recordset, read whole and walked by position, or through Scan as Cells that borrow their text.
 * The default Scan and Probe both rest on the virtual OpenRecordset.
 */
#include "db/engine.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>

#include "core/strings.h"

namespace merivo::db {
namespace {

[[noreturn]] void Mismatch(const std::string& text, const char* wanted) {
    throw Error(kErrTypeMismatch, "Type mismatch: the text '" + text + "' is not " + wanted + ".");
}

// A whole text as a number; nullopt when it is not one.
std::optional<double> ParseNumber(const std::string& raw) {
    std::string s = Trim(raw);
    if (s.empty()) return std::nullopt;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // from_chars takes a minus sign but no leading plus, so the plus is skipped here.
    if (*b == '+') ++b;
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    // The whole text must be used up, so "12abc" fails. from_chars also reads "inf" and "nan",
    // which the last test turns away.
    if (ec != std::errc() || p != e || !std::isfinite(v)) return std::nullopt;
    return v;
}

int64_t ToInt64(double d) {
    // Rounds half to even, as the old engine's integer conversion does.
    double r = std::nearbyint(d);
    // The upper bound is exclusive because 2^63 itself does not fit int64_t. Written as a negated
    // range so that NaN, which fails both comparisons, throws too instead of reaching the cast. In
    // the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
        throw Error(kErrOverflow, "Overflow: " + std::to_string(d) + " does not fit a whole number.");
    return static_cast<int64_t>(r);
}

Date SerialToDate(double d) {
    // Drops the time of day: 45000.75 becomes day 45000. The range test below is negated so that
    // NaN throws as well.
    double f = std::floor(d);
    if (!(f >= std::numeric_limits<int32_t>::min() && f <= std::numeric_limits<int32_t>::max()))
        throw Error(kErrOverflow, "Overflow: " + std::to_string(d) + " is not a date.");
    return Date(static_cast<int32_t>(f));
}

std::string FormatDouble(double d) {
    // Shortest text that reads back as the same number.
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return ec == std::errc() ? std::string(buf, p) : std::to_string(d);
}

}  // namespace

bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

int64_t AsInt(const Value& v) {
    // The case numbers are the positions of the types in Value: 0 null, 1 integer, 2 double, 3
    // text, 4 date. Reordering the variant would break this switch and the others like it. A date
    // converts to its day number.
    switch (v.index()) {
        case 0: throw Error(kErrInvalidNull, "Invalid use of Null.");
        case 1: return std::get<int64_t>(v);
        case 2: return ToInt64(std::get<double>(v));
        case 3: {
            const auto& s = std::get<std::string>(v);
            auto n = ParseNumber(s);
            if (!n) Mismatch(s, "a number");
            return ToInt64(*n);
        }
        default: return std::get<Date>(v).day;
    }
}

double AsDouble(const Value& v) {
    switch (v.index()) {
        case 0: throw Error(kErrInvalidNull, "Invalid use of Null.");
        case 1: return static_cast<double>(std::get<int64_t>(v));
        case 2: return std::get<double>(v);
        case 3: {
            const auto& s = std::get<std::string>(v);
            auto n = ParseNumber(s);
            if (!n) Mismatch(s, "a number");
            return *n;
        }
        default: return std::get<Date>(v).day;
    }
}

std::string AsText(const Value& v) {
    switch (v.index()) {
        case 0: throw Error(kErrInvalidNull, "Invalid use of Null.");
        case 1: return std::to_string(std::get<int64_t>(v));
        case 2: return FormatDouble(std::get<double>(v));
        case 3: return std::get<std::string>(v);
        default: return std::get<Date>(v).Iso();
    }
}

Date AsDate(const Value& v) {
    switch (v.index()) {
        case 0: throw Error(kErrInvalidNull, "Invalid use of Null.");
        case 1: {
            int64_t n = std::get<int64_t>(v);
            if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
                throw Error(kErrOverflow, "Overflow: " + std::to_string(n) + " is not a date.");
            return Date(static_cast<int32_t>(n));
        }
        case 2: return SerialToDate(std::get<double>(v));
        case 3: {
            const auto& s = std::get<std::string>(v);
            std::string t = Trim(s);
            if (auto d = Date::ParseIso(t)) {
                // Only a time of day (with its zone) may follow the date.
                bool ok = true;
                // Starts at 11, past the ten characters of the date and one separator: in
                // "2024-03-05T10:30:00Z" the first character tested is the 1 of the hour. The time
                // is checked but not kept.
                for (size_t i = 11; i < t.size() && ok; ++i)
                    ok = std::isdigit(static_cast<unsigned char>(t[i])) || std::strchr(":.+-Z", t[i]) != nullptr;
                if (ok) return *d;
            }
            // A text not accepted as an ISO date may still be a day serial: "45000.75" gives day
            // 45000.
            if (auto n = ParseNumber(t)) return SerialToDate(*n);
            Mismatch(s, "a date");
        }
        default: return std::get<Date>(v);
    }
}

Recordset::Recordset(std::vector<std::string> names, std::vector<std::vector<Value>> rows)
    : names_(std::move(names)), rows_(std::move(rows)) {}

void Recordset::MoveFirst() {
    if (rows_.empty()) throw Error(kErrNoCurrentRecord, "No current record.");
    pos_ = 0;
}

void Recordset::MoveLast() {
    if (rows_.empty()) throw Error(kErrNoCurrentRecord, "No current record.");
    pos_ = static_cast<long>(rows_.size()) - 1;
}

void Recordset::MoveNext() {
    // Stepping off the last row is allowed, a further step is not: with 3 rows, pos_ goes from 2
    // to 3, Eof() turns true and the next call throws.
    if (Eof()) throw Error(kErrNoCurrentRecord, "No current record.");
    ++pos_;
}

const Value& Recordset::Field(int position) const {
    // The column is checked before the row, so a wrong position is reported as such even on an
    // empty result. The reference returned points into rows_ and ends with Close() or the
    // Recordset.
    if (position < 0 || position >= FieldCount()) throw Error(kErrItemNotFound, "Item not found in this collection.");
    if (Bof() || Eof()) throw Error(kErrNoCurrentRecord, "No current record.");
    return rows_[static_cast<size_t>(pos_)][static_cast<size_t>(position)];
}

const Value& Recordset::Field(const std::string& name) const {
    // Searches the names on each call, and the first match wins when two columns share a name.
    // Loops over many rows do better with positions.
    for (int i = 0; i < FieldCount(); ++i)
        if (EqualsNoCase(names_[static_cast<size_t>(i)], name)) return Field(i);
    throw Error(kErrItemNotFound, "Item not found in this collection.");
}

void Recordset::Close() {
    // With no rows left, Bof() and Eof() are both true and moves throw, while the column names
    // stay readable.
    rows_.clear();
    rows_.shrink_to_fit();
    pos_ = 0;
}

Value ToValue(const Cell& c) {
    switch (c.kind) {
        case Cell::Kind::Null: return std::monostate{};
        case Cell::Kind::Integer: return c.integer;
        case Cell::Kind::Real: return c.real;
        case Cell::Kind::Day: return Date(static_cast<int32_t>(c.integer));
        // Text and Blob both become a string, copied so that the Value outlives the source's
        // buffer.
        default: return std::string(c.bytes);
    }
}

Cell ToCell(const Value& v) {
    Cell c;
    switch (v.index()) {
        case 1:
            c.kind = Cell::Kind::Integer;
            c.integer = std::get<int64_t>(v);
            break;
        case 2:
            c.kind = Cell::Kind::Real;
            c.real = std::get<double>(v);
            break;
        case 3:
            c.kind = Cell::Kind::Text;
            // Borrows the characters of v, which must stay alive and unchanged while the cell is
            // used.
            c.bytes = std::get<std::string>(v);
            break;
        case 4:
            c.kind = Cell::Kind::Day;
            c.integer = std::get<Date>(v).day;
            break;
        // Null keeps the kind a new Cell starts with.
        default: break;
    }
    return c;
}

// Nothing is converted: integer 1 and real 1.0 differ, and a NaN does not equal itself. A blob
// matches a text of the same bytes.
bool SameValue(const Cell& c, const Value& v) {
    switch (c.kind) {
        case Cell::Kind::Null: return v.index() == 0;
        case Cell::Kind::Integer: return v.index() == 1 && std::get<int64_t>(v) == c.integer;
        case Cell::Kind::Real: return v.index() == 2 && std::get<double>(v) == c.real;
        case Cell::Kind::Day: return v.index() == 4 && std::get<Date>(v).day == c.integer;
        default: return v.index() == 3 && std::get<std::string>(v) == c.bytes;
    }
}

void Database::Scan(const std::string& sql, const std::vector<Value>& params, const RowSink& sink) {
    auto rs = OpenRecordset(sql, params);
    // One buffer serves all rows, so the cells are overwritten after each sink call. Their texts
    // point into rs, which holds the whole result until the loop ends.
    std::vector<Cell> cells;
    for (const auto& row : rs->Rows()) {
        cells.clear();
        for (const Value& v : row) cells.push_back(ToCell(v));
        sink(cells.data(), static_cast<int>(cells.size()));
    }
}

void Database::Probe(const std::string& sql, const std::vector<Value>& params) {
    // The wrapper adds no placeholder, so params bind in the same order. sql must be able to stand
    // as a subquery, without a closing semicolon.
    OpenRecordset("SELECT * FROM (" + sql + ") AS probe WHERE 1 = 0", params);
}

namespace {

// The database files a Jet workspace opens, told by their first bytes: a new
// backend is a file in db/ and a row here (and its kind in engine.h).
struct FileFormat {
    FileKind kind;
    size_t offset;  // where the mark stands
    std::string_view mark;  // bytes, NULs included
    std::unique_ptr<Database> (*open)(const std::string& path);
};
constexpr FileFormat kFileFormats[] = {
    {FileKind::Sqlite, 0, std::string_view("SQLite format 3\0", 16), OpenSqliteFile},
    {FileKind::Jet, 4, "Standard Jet DB", OpenJetFile},
    {FileKind::Jet, 4, "Standard ACE DB", OpenJetFile},
};
constexpr size_t kHeadBytes = 32;  // enough for every mark above

// Returns null for two reasons, told apart by missing: true when path is empty, not a regular file
// or cannot be opened, false when the file was opened but no mark matched.
const FileFormat* FormatOf(const std::string& path, bool& missing) {
    namespace fs = std::filesystem;
    std::error_code ec;
    missing = path.empty() || !fs::is_regular_file(path, ec);
    if (missing) return nullptr;
    std::ifstream in(path, std::ios::binary);
    missing = !in;
    if (missing) return nullptr;
    char head[kHeadBytes] = {};
    in.read(head, sizeof head);
    const auto got = static_cast<size_t>(in.gcount());
    for (const FileFormat& f : kFileFormats)
        if (got >= f.offset + f.mark.size() && std::string_view(head + f.offset, f.mark.size()) == f.mark) return &f;
    return nullptr;
}

}  // namespace

FileKind SniffFile(const std::string& path) {
    bool missing = false;
    const FileFormat* f = FormatOf(path, missing);
    return f ? f->kind : missing ? FileKind::Missing : FileKind::Unknown;
}

std::unique_ptr<Database> Workspace::OpenDatabase(const std::string& name, const std::string& connect) {
    if (!open_) throw Error(kErrObjectClosed, "Object invalid or no longer set.");
    if (type_ == WorkspaceType::ODBC) return OpenOdbc(connect);
    bool missing = false;
    if (const FileFormat* f = FormatOf(name, missing)) return f->open(name);
    if (!missing) throw Error(kErrUnrecognizedFormat, "Unrecognized database format '" + name + "'.");
    std::error_code ec;
    // The path exists but could not be used as a file, a folder for instance. The error number is
    // the same as for a missing file; only the text differs.
    if (!name.empty() && std::filesystem::exists(name, ec))
        throw Error(kErrFileNotFound, "Could not open file '" + name + "'.");
    throw Error(kErrFileNotFound, "Could not find file '" + name + "'.");
}

std::unique_ptr<Workspace> CreateWorkspace(WorkspaceType type) {
    // An enum class can hold a number cast to it that names none of its values, so the type is
    // checked here.
    if (type != WorkspaceType::ODBC && type != WorkspaceType::Jet)
        throw Error(kErrInvalidArgument, "Invalid argument: unknown workspace type.");
    return std::make_unique<Workspace>(type);
}

}  // namespace merivo::db
