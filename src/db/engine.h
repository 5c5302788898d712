#pragma once
// The database engine: workspaces, databases and result sets, as the fund
// database access uses them. Backends: SQLite files, Jet/ACE files (copied into
// an in-memory SQLite database) and ODBC data sources. Every source is opened
// read-only. Parameters are bound ("?" placeholders), never pasted into SQL.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/date.h"
#include "core/runerror.h"

namespace merivo::db {

// An engine error: a number of the engine's table (core/runerror.h) and a
// description the callers show or log.
class Error : public RunError {
public:
    using RunError::RunError;
};

// A field value or a bound parameter. Dates carry whole days; a time of day,
// where a source has one, arrives as a double day serial.
using Value = std::variant<std::monostate, int64_t, double, std::string, Date>;

// Conversions a caller relies on ("convertible to integer, text, date or
// floating point"). They throw Error when the value cannot convert.
int64_t AsInt(const Value& v);
double AsDouble(const Value& v);
std::string AsText(const Value& v);
Date AsDate(const Value& v);
bool IsNull(const Value& v);

// A value of a streamed row where the source holds it: a text or blob points
// into the source's own buffer.
struct Cell {
    enum class Kind : uint8_t { Null, Integer, Real, Text, Blob, Day };
    Kind kind = Kind::Null;
    int64_t integer = 0;  // Integer, and the day number of a Day
    double real = 0;  // Real
    std::string_view bytes;  // Text, Blob
};
// The value OpenRecordset gives for the same cell (a blob as its bytes).
Value ToValue(const Cell& c);
Cell ToCell(const Value& v);  // a text points into v
// Whether the cell holds the very value v (the same type and contents).
bool SameValue(const Cell& c, const Value& v);

// A result set read whole when opened: the engine's dynaset, positioned on its
// first row. BOF/EOF are Bof()/Eof() (EOF is a C macro). Moving past the ends follows the old engine: MoveNext at EOF
// throws, MoveLast/MoveFirst on an empty set throw.
class Recordset {
public:
    Recordset(std::vector<std::string> names, std::vector<std::vector<Value>> rows);

    void MoveFirst();
    void MoveLast();
    void MoveNext();
    // 0 for an empty result; the number of rows after MoveLast (and, here, always).
    long RecordCount() const { return static_cast<long>(rows_.size()); }
    bool Bof() const { return rows_.empty() || pos_ < 0; }
    bool Eof() const { return rows_.empty() || pos_ >= static_cast<long>(rows_.size()); }

    int FieldCount() const { return static_cast<int>(names_.size()); }
    const std::string& FieldName(int i) const { return names_.at(static_cast<size_t>(i)); }
    const Value& Field(int position) const;
    const Value& Field(const std::string& name) const;  // case-insensitive
    void Close();

    // Bulk access for the hot paths (the price load).
    const std::vector<std::vector<Value>>& Rows() const { return rows_; }

private:
    std::vector<std::string> names_;
    std::vector<std::vector<Value>> rows_;
    long pos_ = 0;
};

class Database {
public:
    virtual ~Database() = default;
    // One SQL text with "?" placeholders, bound in order.
    virtual std::unique_ptr<Recordset> OpenRecordset(const std::string& sql, const std::vector<Value>& params = {}) = 0;
    // The same query, its rows handed to sink one by one in order and not
    // kept (a row and its texts are valid during its call only): for the
    // bulk reads, which take each value as stored without a Value per cell.
    // The sink must not query this database. Backends that cannot stream
    // read the rows whole first.
    using RowSink = std::function<void(const Cell* row, int columns)>;
    virtual void Scan(const std::string& sql, const std::vector<Value>& params, const RowSink& sink);
    // Whether a query can run (its tables and columns exist, the source
    // takes its text and parameters) without reading a row: throws Error as
    // OpenRecordset would. The source answers without reading the tables: a
    // file compiles the statement; a server runs the query under a condition
    // false by its form, which it settles before any table is read.
    virtual void Probe(const std::string& sql, const std::vector<Value>& params = {});
    // Another connection to the same source, to read beside this one from
    // another thread; nullptr when the source can have no other (a copy in
    // memory). Throws Error when the source refuses it.
    virtual std::unique_ptr<Database> Reopen() const { return nullptr; }
    // The complete connect string of an open ODBC connection, its password
    // sealed as SealConnectText keeps it; the file path for files.
    virtual std::string Connect() const = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

enum class WorkspaceType { ODBC = 1, Jet = 2 };

class Workspace {
public:
    explicit Workspace(WorkspaceType t) : type_(t) {}
    WorkspaceType Type() const { return type_; }
    // Jet workspace: name = the database file (SQLite or Jet/ACE, told by its
    // first bytes). ODBC workspace: connect = the ODBC connect string (an
    // "ODBC;" prefix is stripped), its password sealed or in clear. Always
    // read-only. Throws Error.
    std::unique_ptr<Database> OpenDatabase(const std::string& name, const std::string& connect);
    void Close() { open_ = false; }

private:
    WorkspaceType type_;
    bool open_ = true;
};

std::unique_ptr<Workspace> CreateWorkspace(WorkspaceType type);

// How long one query may run before it is stopped with kErrQueryTimeout, for
// every backend. Pending window events run while a query is waited for.
inline constexpr std::chrono::seconds kDefaultQueryTimeout{300};
std::chrono::milliseconds QueryTimeout();
void SetQueryTimeout(std::chrono::milliseconds limit);  // at least 1 ms
// Window events, and the user's request to stop, belong to the thread that
// shows the windows: while one of these lives, the queries of its thread
// wait without running events or asking the host, and stop as the user
// asked once *stop is set (by that other thread).
class NoWindowEventsHere {
public:
    explicit NoWindowEventsHere(const std::atomic<bool>* stop);
    ~NoWindowEventsHere();
    NoWindowEventsHere(const NoWindowEventsHere&) = delete;
    NoWindowEventsHere& operator=(const NoWindowEventsHere&) = delete;

private:
    bool was_;
    const std::atomic<bool>* stop_;
};

// Backends, also usable directly.
std::unique_ptr<Database> OpenSqliteFile(const std::string& path);  // read-only
std::unique_ptr<Database> OpenJetFile(const std::string& path);  // copies into SQLite
std::unique_ptr<Database> OpenOdbc(const std::string& connect);  // read-only

// What a file's first bytes say it is.
enum class FileKind { Missing, Unknown, Sqlite, Jet };
FileKind SniffFile(const std::string& path);

}  // namespace merivo::db
