// The ODBC backend on the driver manager's C API. Connections are read-only
// (ReadOnly=1 for drivers that take it, and the access mode attribute); the
// text the driver completes is kept so a stored connection reconnects; every
// failure carries the driver's own diagnostic text.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/host.h"
#include "core/secrets.h"
#include "db/deadline.h"
#include "db/engine.h"
#include "db/odbc_sources.h"

namespace merivo::db {
namespace {

constexpr size_t kMaxCachedStatements = 32;
// Rows are fetched in blocks of bound arrays of at most this many rows and
// bytes; a text cell holds this many bytes before the rows are read again
// value by value.
constexpr size_t kBlockRows = 1024, kBlockBytes = 1 << 20, kTextCell = 256;
// A number as text: longer than any a driver writes for a double.
constexpr size_t kNumberCell = 48;
// How long a cancelled call may take to end before it is left to end alone.
constexpr std::chrono::milliseconds kLetGo{500};

// SQL_NO_DATA does not count as success here, so callers for which it is a normal outcome
// (Execute, Chunks) must test for it before or beside this.
bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Every diagnostic record of a handle, in the driver's words.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    // Records are numbered from 1 and read until the driver has no more, at most 20. Each becomes
    // one line such as "text (SQLSTATE HYT00)"; Wait searches for exactly that form to recognize a
    // driver timeout, so the two must change together.
    std::string out;
    for (SQLSMALLINT i = 1; i <= 20; ++i) {
        SQLCHAR state[6] = {};
        SQLCHAR text[SQL_MAX_MESSAGE_LENGTH + 1] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len);
        if (!Ok(rc)) break;
        // The reported length is that of the full message, which may be longer than the buffer, so
        // it is capped at what was really stored; a negative length counts as empty.
        const size_t n = std::min<size_t>(len < 0 ? 0 : static_cast<size_t>(len), sizeof text - 1);
        std::string line(reinterpret_cast<char*>(text), n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (!out.empty()) out += "\r\n";
        out += line;
        out += " (SQLSTATE ";
        out += reinterpret_cast<char*>(state);
        out += ")";
    }
    return out;
}

// The diagnostics must be read before any other call on the same handle, because the next ODBC
// call replaces them. A null handle gives the generic text that names the call.
[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
    std::string d = handle ? Diagnostics(type, handle) : std::string();
    throw Error(kErrOdbcCallFailed, d.empty() ? "ODBC--call failed: " + what + " gave no description." : d);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    if (!Ok(rc)) Fail(type, handle, what);
}

Date FromParts(int y, int m, int d) { return Date::FromYmd(y, m, d); }

class OdbcDatabase final : public Database {
public:
    explicit OdbcDatabase(const std::string& connectText) { Logon(connectText); }
    ~OdbcDatabase() override { Release(); }

    std::unique_ptr<Recordset> OpenRecordset(const std::string& sql, const std::vector<Value>& params) override {
        auto result = Run(sql, params);
        if (result->cells.empty())
            return std::make_unique<Recordset>(std::move(result->names), std::move(result->values));
        std::vector<std::vector<Value>> rows(result->cells.size() / result->columns);
        for (size_t r = 0; r < rows.size(); ++r) {
            rows[r].reserve(result->columns);
            for (size_t c = 0; c < result->columns; ++c)
                rows[r].push_back(ToValue(result->cells[r * result->columns + c]));
        }
        return std::make_unique<Recordset>(std::move(result->names), std::move(rows));
    }

    void Scan(const std::string& sql, const std::vector<Value>& params, const RowSink& sink) override {
        auto result = Run(sql, params);
        const int columns = static_cast<int>(result->columns);
        for (size_t at = 0; at < result->cells.size(); at += result->columns) sink(&result->cells[at], columns);
        std::vector<Cell> row;
        for (const auto& values : result->values) {
            row.clear();
            for (const Value& v : values) row.push_back(ToCell(v));
            sink(row.data(), columns);
        }
    }

    std::unique_ptr<Database> Reopen() const override {
        if (!IsOpen()) return nullptr;
        return std::make_unique<OdbcDatabase>(connect_);
    }

    std::string Connect() const override { return connect_; }
    void Close() override {
        Release();
        lost_ = false;
    }
    // A connection left to a call the driver would not stop is open still:
    // the next query connects again.
    bool IsOpen() const override { return dbc_ != SQL_NULL_HDBC || lost_; }

private:
    void Logon(const std::string& connectText) {
        // Everything kept or looked at here is the text with its password
        // sealed; the clear text lives only in the two buffers of the call
        // itself, wiped as soon as the driver has answered. The copies the
        // driver manager and the driver make are theirs: they stay in the
        // memory they freed until it is reused (see the README).
        const std::string given = StripOdbcPrefix(SealConnectText(connectText));
        std::string text = given;
        if (!FindConnectItem(text, "ReadOnly")) {
            if (!text.empty() && text.back() != ';') text += ';';
            text += "ReadOnly=1;";
        }
        Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_HANDLE_ENV, nullptr, "SQLAllocHandle");
        try {
            Check(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_HANDLE_ENV, env_, "SQLSetEnvAttr");
            Check(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_HANDLE_ENV, env_, "SQLAllocHandle");
            // Not every driver takes the attribute before connecting; ask again after.
            const bool before =
                Ok(SQLSetConnectAttr(dbc_, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0));
            SQLSMALLINT outLen = 0;
            std::string completed;
            {
                SecretText in = OpenConnectText(text);
                // The call takes the length as a 16-bit number: a longer text
                // would wrap to a shorter one, cut where it happens to land.
                constexpr size_t kMaxText = std::numeric_limits<SQLSMALLINT>::max();
                if (in.size() > kMaxText)
                    throw Error(kErrInvalidArgument, "The connection text is " + std::to_string(in.size()) +
                                                         " bytes long, more than the " + std::to_string(kMaxText) +
                                                         " a connection can take: it was not used.");
                SecretText out;
                out.Resize(16384);
                Check(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                       static_cast<SQLSMALLINT>(in.size()), reinterpret_cast<SQLCHAR*>(out.data()),
                                       static_cast<SQLSMALLINT>(out.size()), &outLen, SQL_DRIVER_NOPROMPT),
                      SQL_HANDLE_DBC, dbc_, "SQLDriverConnect");
                connected_ = true;
                // None given back, or cut short: what connected.
                completed = outLen > 0 && static_cast<size_t>(outLen) < out.size() - 1
                                ? SealConnectText(out.view().substr(0, static_cast<size_t>(outLen)))
                                : text;
            }
            if (!before)
                SQLSetConnectAttr(dbc_, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
            connect_ = "ODBC;" + Complete(completed, given);
        } catch (...) {
            Release();
            throw;
        }
    }

    // The rows of a query: cells row after row when read in blocks (a text
    // points into texts), else values as read value by value.
    struct Result {
        std::vector<std::string> names;
        size_t columns = 0;
        std::vector<Cell> cells;
        std::string texts;
        std::vector<std::vector<Value>> values;
    };
    struct Call;

    std::unique_ptr<Result> Run(const std::string& sql, const std::vector<Value>& params) {
        if (running_) throw Error(kErrInvalidOperation, "The database is still answering another query.");
        if (lost_) {
            Logon(connect_);
            lost_ = false;
        }
        if (!dbc_) throw Error(kErrObjectClosed, "Object invalid or no longer set.");
        auto call = std::make_shared<Call>();
        // A statement not met before is prepared on the worker too: a server
        // may answer its prepare only once a lock goes.
        const auto cached = cache_.find(sql);
        call->fresh = cached == cache_.end();
        call->st = call->fresh ? Allocate(sql) : cached->second;
        call->sql = sql;
        call->params = params;
        std::unique_ptr<Result> result;
        try {
            result = Wait(call);
        } catch (...) {
            if (call->fresh && !call->left) SQLFreeHandle(SQL_HANDLE_STMT, call->st.handle);
            throw;
        }
        if (call->fresh) {
            // Prepared and answered: kept for the next call.
            if (cache_.size() >= kMaxCachedStatements) {
                for (auto& [text, old] : cache_) SQLFreeHandle(SQL_HANDLE_STMT, old.handle);
                cache_.clear();
            }
            cache_.emplace(sql, call->st);
        }
        return result;
    }

    // Runs every call of a query that can wait on the server (prepare,
    // execute, fetch) on a worker thread while this one lets window events
    // run, and stops it at the query deadline or the user's stop: the
    // driver's own query timeout first, SQLCancel (meant to be called from
    // another thread) if the driver lets the time pass. A call the driver
    // does not let go of even then (psqlODBC cannot cancel a prepare waiting
    // on a lock) is left to end on its own, with this connection; the next
    // query connects again.
    std::unique_ptr<Result> Wait(const std::shared_ptr<Call>& call) {
        using Clock = std::chrono::steady_clock;
        Call& c = *call;
        const SQLHSTMT h = c.st.handle;
        QueryDeadline deadline;
        const auto seconds = (QueryTimeout().count() + 999) / 1000;
        SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), 0);
        std::thread worker(Work, call);
        running_ = true;
        bool cancelled = false;
        // Whatever happens here, the worker is joined or left with the connection.
        struct Ending {
            OdbcDatabase& self;
            Call& c;
            std::thread& worker;
            bool& cancelled;
            ~Ending() {
                std::unique_lock<std::mutex> lock(c.m);
                if (!c.done && !cancelled) {
                    lock.unlock();
                    SQLCancel(c.st.handle);
                    lock.lock();
                }
                if (c.done) {
                    lock.unlock();
                    worker.join();
                } else {
                    c.left = true;
                    c.orphan = self.TakeHandles();
                    if (c.fresh) c.orphan.statements.push_back(c.st.handle);
                    self.lost_ = true;
                    worker.detach();
                }
                self.running_ = false;
            }
        };
        {
            Ending ending{*this, c, worker, cancelled};
            Clock::time_point letGo{};
            std::unique_lock<std::mutex> lock(c.m);
            while (!c.cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return c.done; })) {
                if (cancelled && Clock::now() >= letGo) break;
                lock.unlock();
                if (deadline.Tick() && !cancelled) {
                    SQLCancel(h);
                    cancelled = true;
                    letGo = Clock::now() + kLetGo;
                }
                lock.lock();
            }
        }
        if (deadline.Cancelled()) throw SolveCancelled();
        if (c.left) throw deadline.Expired();
        if (!c.error) return std::move(c.rows);
        if (cancelled) throw deadline.Expired();
        try {
            std::rethrow_exception(c.error);
        } catch (const Error& e) {
            if (TimedOut(e, deadline)) throw deadline.Expired();
            throw;
        }
    }

    // Whether a driver's error says the query ran out of time: its own
    // timeout (HYT00, HYT01), or the server's statement timeout that
    // psqlODBC sets from it (57014, which a cancel by anyone else gives too).
    static bool TimedOut(const Error& e, const QueryDeadline& deadline) {
        const std::string& d = e.Description();
        const auto says = [&d](const char* state) {
            return d.find(std::string("(SQLSTATE ") + state + ")") != std::string::npos;
        };
        return says("HYT00") || says("HYT01") || (says("57014") && deadline.Passed());
    }

    // The calls of one query, on the worker thread: they touch nothing but
    // the call itself, which may outlive the connection's object.
    static void Work(const std::shared_ptr<Call>& call) {
        Call& c = *call;
        std::unique_ptr<Result> rows;
        std::exception_ptr error;
        try {
            if (c.fresh) Prepare(c.sql, c.st);
            // A prepare that answered after the waiter left runs nothing more.
            if (!c.left) {
                if (c.st.params >= 0 && c.st.params != static_cast<int>(c.params.size()))
                    throw Error(kErrTooFewParameters, "Wrong number of parameters. Expected " +
                                                          std::to_string(c.st.params) + ", given " +
                                                          std::to_string(c.params.size()) + ".");
                c.bound.resize(c.params.size());
                for (size_t i = 0; i < c.params.size(); ++i)
                    Bind(c.st.handle, static_cast<SQLUSMALLINT>(i + 1), c.params[i], c.bound[i]);
                rows = Execute(c.st.handle);
            }
        } catch (...) {
            error = std::current_exception();
        }
        SQLFreeStmt(c.st.handle, SQL_CLOSE);
        SQLFreeStmt(c.st.handle, SQL_RESET_PARAMS);
        std::unique_lock<std::mutex> lock(c.m);
        c.rows = std::move(rows);
        c.error = error;
        c.done = true;
        if (!c.left) {
            c.cv.notify_one();
            return;
        }
        lock.unlock();
        c.orphan.Free();
    }

    static std::unique_ptr<Result> Execute(SQLHSTMT h) {
        const SQLRETURN rc = SQLExecute(h);
        if (!Ok(rc) && rc != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, h, "SQLExecute");

        SQLSMALLINT ncol = 0;
        Check(SQLNumResultCols(h, &ncol), SQL_HANDLE_STMT, h, "SQLNumResultCols");
        auto result = std::make_unique<Result>();
        std::vector<Column> cols;
        for (SQLUSMALLINT c = 1; c <= ncol; ++c) {
            SQLCHAR name[512] = {};
            SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            Check(SQLDescribeCol(h, c, name, sizeof name, &nameLen, &type, &size, &digits, &nullable), SQL_HANDLE_STMT,
                  h, "SQLDescribeCol");
            result->names.emplace_back(
                reinterpret_cast<char*>(name),
                std::min<size_t>(nameLen < 0 ? 0 : static_cast<size_t>(nameLen), sizeof name - 1));
            cols.push_back(Describe(type, size));
        }
        result->columns = cols.size();
        if (ncol > 0 && !FetchBlocks(h, cols, *result)) {
            // Read again value by value: a text longer than its buffer, a
            // column that cannot be bound, a value in a form not parsed here,
            // or a row the driver refused in a block (refused again here,
            // with its own message).
            result->cells.clear();
            result->texts.clear();
            SQLFreeStmt(h, SQL_CLOSE);
            const SQLRETURN again = SQLExecute(h);
            if (!Ok(again) && again != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, h, "SQLExecute");
            for (;;) {
                const SQLRETURN f = SQLFetch(h);
                if (f == SQL_NO_DATA) break;
                Check(f, SQL_HANDLE_STMT, h, "SQLFetch");
                std::vector<Value> row;
                row.reserve(static_cast<size_t>(ncol));
                for (SQLUSMALLINT c = 1; c <= ncol; ++c) row.push_back(Get(h, c, cols[c - 1].type));
                result->values.push_back(std::move(row));
            }
        }
        return result;
    }

    // How a result column is read in blocks: as the C type the value-by-value
    // read asks for (Get), into an array of cells of `width` bytes; or a
    // number as the driver's own text, parsed here (ParseNumber).
    enum class Form : uint8_t { Driver, Number };
    struct Column {
        SQLSMALLINT type = 0;  // the SQL type described
        SQLSMALLINT ctype = 0;  // 0: not bound (read value by value)
        Form form = Form::Driver;
        size_t width = 0;
        std::vector<char> data;
        std::vector<SQLLEN> ind;
    };

    static Column Describe(SQLSMALLINT type, SQLULEN size) {
        Column c;
        c.type = type;
        switch (type) {
            case SQL_INTEGER:
            case SQL_SMALLINT:
            case SQL_TINYINT:
            case SQL_BIGINT:
            case SQL_BIT:
                c.ctype = SQL_C_SBIGINT;
                c.width = sizeof(SQLBIGINT);
                break;
            case SQL_DOUBLE:
            case SQL_FLOAT:
            case SQL_REAL:
            case SQL_NUMERIC:
            case SQL_DECIMAL:
                // Both drivers hold numbers as text and scan them with strtod
                // for every fetch (SQLite ODBC writes its own text as the
                // query runs); the same text parsed here is the same value.
                c.ctype = SQL_C_CHAR;
                c.form = Form::Number;
                c.width = kNumberCell;
                break;
            case SQL_TYPE_DATE:
            case SQL_DATE:
                c.ctype = SQL_C_TYPE_DATE;
                c.width = sizeof(SQL_DATE_STRUCT);
                break;
            case SQL_TYPE_TIMESTAMP:
            case SQL_TIMESTAMP:
                c.ctype = SQL_C_TYPE_TIMESTAMP;
                c.width = sizeof(SQL_TIMESTAMP_STRUCT);
                break;
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY: break;
            default:
                // Texts: four bytes a character in UTF-8, and no more than a
                // real name or code needs; a longer one is read again.
                c.ctype = SQL_C_CHAR;
                c.width = (size > 0 && size < kTextCell / 4 ? size * 4 : kTextCell) + 1;
        }
        return c;
    }

    // Reads every row in blocks of bound arrays, one SQLFetch a block, into
    // the result's cells; false when the rows must be read value by value
    // instead.
    static bool FetchBlocks(SQLHSTMT h, std::vector<Column>& cols, Result& result) {
        size_t rowBytes = 0;
        for (const Column& c : cols) {
            if (!c.ctype) return false;
            rowBytes += c.width + sizeof(SQLLEN);
        }
        SQLULEN block = std::clamp<size_t>(kBlockBytes / rowBytes, 1, kBlockRows);
        SQLULEN fetched = 0;
        std::vector<SQLUSMALLINT> status;
        // The handle is cached: whatever happens, it leaves without arrays.
        struct Unbind {
            SQLHSTMT h;
            ~Unbind() {
                SQLFreeStmt(h, SQL_UNBIND);
                SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
                SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
                SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
            }
        } unbind{h};
        if (!Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) ||
            !Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block), 0)))
            return false;
        // A driver may take a smaller array than asked.
        if (!Ok(SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &block, 0, nullptr)) || block < 1) return false;
        status.resize(block);
        if (!Ok(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) ||
            !Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0)))
            return false;
        for (size_t i = 0; i < cols.size(); ++i) {
            Column& c = cols[i];
            c.data.assign(c.width * block, 0);
            c.ind.assign(block, 0);
            if (!Ok(SQLBindCol(h, static_cast<SQLUSMALLINT>(i + 1), c.ctype, c.data.data(),
                               static_cast<SQLLEN>(c.width), c.ind.data())))
                return false;
        }
        // A text cell holds its offset in result.texts until every row is in.
        std::vector<Cell>& cells = result.cells;
        for (;;) {
            fetched = 0;
            const SQLRETURN f = SQLFetch(h);
            if (f == SQL_NO_DATA) break;
            if (!Ok(f)) return false;
            for (SQLULEN r = 0; r < fetched; ++r) {
                if (status[r] == SQL_ROW_NOROW) continue;
                if (status[r] != SQL_ROW_SUCCESS && status[r] != SQL_ROW_SUCCESS_WITH_INFO) return false;
                for (const Column& c : cols) {
                    Cell& cell = cells.emplace_back();
                    const SQLLEN ind = c.ind[r];
                    if (ind == SQL_NULL_DATA) continue;
                    const char* at = c.data.data() + r * c.width;
                    if (c.ctype != SQL_C_CHAR) {
                        FromCell(c.ctype, at, cell);
                        continue;
                    }
                    if (ind == SQL_NO_TOTAL || ind < 0 || static_cast<size_t>(ind) >= c.width) return false;
                    const std::string_view text(at, static_cast<size_t>(ind));
                    if (c.form == Form::Number) {
                        cell.kind = Cell::Kind::Real;
                        if (!ParseNumber(text, cell.real)) return false;
                    } else {
                        cell.kind = Cell::Kind::Text;
                        cell.integer = static_cast<int64_t>(result.texts.size());
                        cell.bytes = std::string_view(nullptr, text.size());
                        result.texts.append(text);
                    }
                }
            }
        }
        for (Cell& cell : cells)
            if (cell.kind == Cell::Kind::Text) {
                cell.bytes = std::string_view(result.texts.data() + cell.integer, cell.bytes.size());
                cell.integer = 0;
            }
        return true;
    }

    // A number as the drivers write one ("-12.5", "3e-07"): the value the C
    // library's strtod gives the driver, both rounding correctly. false for
    // any other text (infinities, NaN, a locale's decimal comma, a number out
    // of range), which the driver converts itself.
    static bool ParseNumber(std::string_view s, double& out) {
        size_t p = 0, digits = 0;
        const auto run = [&] {
            size_t n = 0;
            for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p) ++n;
            return n;
        };
        if (p < s.size() && s[p] == '-') ++p;
        digits += run();
        if (p < s.size() && s[p] == '.') {
            ++p;
            digits += run();
        }
        if (digits == 0) return false;
        if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
            ++p;
            if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
            if (run() == 0) return false;
        }
        if (p != s.size()) return false;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && end == s.data() + s.size();
    }

    // A bound cell as Get reads the same value.
    static void FromCell(SQLSMALLINT ctype, const char* at, Cell& cell) {
        switch (ctype) {
            case SQL_C_SBIGINT: {
                SQLBIGINT n = 0;
                std::memcpy(&n, at, sizeof n);
                cell.kind = Cell::Kind::Integer;
                cell.integer = static_cast<int64_t>(n);
                break;
            }
            case SQL_C_TYPE_DATE: {
                SQL_DATE_STRUCT d{};
                std::memcpy(&d, at, sizeof d);
                cell.kind = Cell::Kind::Day;
                cell.integer = FromParts(d.year, d.month, d.day).day;
                break;
            }
            default: {
                SQL_TIMESTAMP_STRUCT t{};
                std::memcpy(&t, at, sizeof t);
                cell = ToCell(FromTimestamp(t));  // a day or a number: nothing points into the value
            }
        }
    }
    static Value FromTimestamp(const SQL_TIMESTAMP_STRUCT& t) {
        const Date day = FromParts(t.year, t.month, t.day);
        const double secs = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.fraction / 1e9;
        if (secs == 0) return day;
        // A time of day travels as the day serial plus the fraction of the day.
        return day.day + secs / 86400.0;
    }

    struct Statement {
        SQLHSTMT handle = SQL_NULL_HSTMT;
        int params = -1;  // -1: the driver cannot tell
    };
    // Storage of one bound parameter; it must live until SQLExecute returns.
    struct Bound {
        SQLINTEGER i32 = 0;
        SQLBIGINT i64 = 0;
        double dbl = 0;
        SQL_DATE_STRUCT date{};
        std::string text;
        SQLLEN ind = 0;
    };
    // A connection's handles, freed together.
    struct Handles {
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        bool connected = false;
        std::vector<SQLHSTMT> statements;
        void Free() {
            for (SQLHSTMT st : statements) SQLFreeHandle(SQL_HANDLE_STMT, st);
            statements.clear();
            if (dbc) {
                if (connected) SQLDisconnect(dbc);
                SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            }
            if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
            *this = Handles{};
        }
    };
    // One query as the worker runs it, with its own copy of what it reads.
    struct Call {
        std::string sql;
        std::vector<Value> params;
        std::vector<Bound> bound;  // live until the execute returns
        Statement st;
        bool fresh = false;  // not prepared yet
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::atomic<bool> left{false};  // the waiter has gone; the worker frees orphan
        std::unique_ptr<Result> rows;
        std::exception_ptr error;
        Handles orphan;
    };

    // The completed text must reconnect: a driver that drops the Driver= (or
    // DSN=) item it was reached through gets it back from what was given.
    static std::string Complete(const std::string& completed, const std::string& given) {
        // Ways to name the data source, in the order in which they are looked for in the given
        // text. One of them with a value in the completed text is enough to return that text
        // unchanged.
        static const char* const kSourceKeys[] = {"DRIVER", "DSN", "FILEDSN"};
        for (const char* key : kSourceKeys)
            if (auto item = FindConnectItem(completed, key); item && !item->value.empty()) return completed;
        std::string head;
        for (const char* key : kSourceKeys)
            if (auto item = FindConnectItem(given, key); item && !item->value.empty()) {
                // The value is cut out of the given text by position, so it is repeated exactly as
                // it was written there.
                head = item->key + "=" + given.substr(item->valueBegin, item->valueEnd - item->valueBegin) + ";";
                break;
            }
        if (head.empty()) return completed;
        // An empty DSN= beside the restored item would only confuse a reader.
        std::string rest = completed;
        // Removes the item with its key and one following ";". For example, given "DRIVER=X;UID=a"
        // and completed "DSN=;UID=a", the result is "DRIVER=X;UID=a".
        if (auto dsn = FindConnectItem(rest, "DSN"); dsn && dsn->value.empty()) {
            const size_t keyStart = rest.rfind(dsn->key, dsn->valueBegin);
            size_t end = dsn->valueEnd;
            if (end < rest.size() && rest[end] == ';') ++end;
            rest.erase(keyStart, end - keyStart);
        }
        return head + rest;
    }

    // Only row-returning queries are opened, as the old engine did. Some
    // drivers ignore every read-only request, so a statement that could write
    // is refused before it reaches them: it must start with SELECT and the
    // driver must see result columns in it.
    static bool StartsWithSelect(const std::string& sql) {
        // Leading spaces and opening parentheses are skipped, so "(SELECT 1)" passes; a leading
        // comment does not.
        size_t p = 0;
        while (p < sql.size() && (std::isspace(static_cast<unsigned char>(sql[p])) || sql[p] == '(')) ++p;
        static const char kSelect[] = "select";
        for (size_t i = 0; i < sizeof kSelect - 1; ++i, ++p)
            if (p >= sql.size() || std::tolower(static_cast<unsigned char>(sql[p])) != kSelect[i]) return false;
        // The keyword must end here: "SELECT*" passes, "selected" does not.
        return p == sql.size() || !(std::isalnum(static_cast<unsigned char>(sql[p])) || sql[p] == '_');
    }

    // Whether text follows a ";" outside literals, quoted names and comments:
    // a second statement, which some drivers run after the first.
    static bool MoreThanOneStatement(const std::string& sql) {
        for (size_t p = 0; p < sql.size(); ++p) {
            const char c = sql[p];
            if (c == '\'' || c == '"' || c == '`' || c == '[') {
                const char close = c == '[' ? ']' : c;
                for (++p; p < sql.size(); ++p)
                    if (sql[p] == close) {
                        if (p + 1 < sql.size() && sql[p + 1] == close)
                            ++p;  // doubled: still inside
                        else
                            break;
                    }
            } else if (c == '-' && p + 1 < sql.size() && sql[p + 1] == '-') {
                p = sql.find('\n', p);
                if (p == std::string::npos) return false;
            } else if (c == '/' && p + 1 < sql.size() && sql[p + 1] == '*') {
                p = sql.find("*/", p + 2);
                if (p == std::string::npos) return false;
                ++p;
            } else if (c == ';') {
                for (size_t q = p + 1; q < sql.size(); ++q)
                    if (!std::isspace(static_cast<unsigned char>(sql[q])) && sql[q] != ';') return true;
                return false;
            }
        }
        return false;
    }

    // A handle for a statement not yet prepared; throws for a text that
    // must not reach the driver.
    Statement Allocate(const std::string& sql) {
        if (!StartsWithSelect(sql))
            throw Error(kErrInvalidOperation, "Invalid operation: only a query that returns rows can be opened.");
        if (MoreThanOneStatement(sql))
            throw Error(kErrInvalidOperation, "Only one SQL statement may be run at a time.");
        Statement st;
        Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st.handle), SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
        return st;
    }

    static void Prepare(const std::string& sql, Statement& st) {
        std::vector<SQLCHAR> text(sql.begin(), sql.end());
        text.push_back(0);
        Check(SQLPrepare(st.handle, text.data(), static_cast<SQLINTEGER>(sql.size())), SQL_HANDLE_STMT, st.handle,
              "SQLPrepare");
        SQLSMALLINT cols = 0;
        if (Ok(SQLNumResultCols(st.handle, &cols)) && cols == 0)
            throw Error(kErrInvalidOperation, "Invalid operation: only a query that returns rows can be opened.");
        SQLSMALLINT n = 0;
        if (Ok(SQLNumParams(st.handle, &n))) st.params = n;
    }

    static void Bind(SQLHSTMT h, SQLUSMALLINT i, const Value& v, Bound& b) {
        SQLRETURN rc = SQL_SUCCESS;
        switch (v.index()) {
            case 0:
                b.ind = SQL_NULL_DATA;
                rc = SQLBindParameter(h, i, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &b.ind);
                break;
            case 1: {
                const int64_t n = std::get<int64_t>(v);
                if (n >= INT32_MIN && n <= INT32_MAX) {
                    // Keys are 32-bit columns; an INTEGER parameter compares with them on every driver.
                    b.i32 = static_cast<SQLINTEGER>(n);
                    rc = SQLBindParameter(h, i, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &b.i32, 0, nullptr);
                } else {
                    b.i64 = n;
                    rc = SQLBindParameter(h, i, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &b.i64, 0, nullptr);
                }
                break;
            }
            case 2:
                b.dbl = std::get<double>(v);
                rc = SQLBindParameter(h, i, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.dbl, 0, nullptr);
                break;
            case 3:
                b.text = std::get<std::string>(v);
                b.ind = static_cast<SQLLEN>(b.text.size());
                rc = SQLBindParameter(h, i, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                      b.text.empty() ? 1 : b.text.size(), 0, b.text.data(), b.ind, &b.ind);
                break;
            default: {
                int y = 0, m = 0, d = 0;
                std::get<Date>(v).ToYmd(y, m, d);
                b.date.year = static_cast<SQLSMALLINT>(y);
                b.date.month = static_cast<SQLUSMALLINT>(m);
                b.date.day = static_cast<SQLUSMALLINT>(d);
                rc =
                    SQLBindParameter(h, i, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &b.date, 0, nullptr);
                break;
            }
        }
        Check(rc, SQL_HANDLE_STMT, h, "SQLBindParameter");
    }

    static Value Get(SQLHSTMT h, SQLUSMALLINT c, SQLSMALLINT type) {
        SQLLEN ind = 0;
        switch (type) {
            case SQL_INTEGER:
            case SQL_SMALLINT:
            case SQL_TINYINT:
            case SQL_BIGINT:
            case SQL_BIT: {
                SQLBIGINT n = 0;
                Check(SQLGetData(h, c, SQL_C_SBIGINT, &n, 0, &ind), SQL_HANDLE_STMT, h, "SQLGetData");
                if (ind == SQL_NULL_DATA) return std::monostate{};
                return static_cast<int64_t>(n);
            }
            case SQL_DOUBLE:
            case SQL_FLOAT:
            case SQL_REAL:
            case SQL_NUMERIC:
            case SQL_DECIMAL: {
                double d = 0;
                Check(SQLGetData(h, c, SQL_C_DOUBLE, &d, 0, &ind), SQL_HANDLE_STMT, h, "SQLGetData");
                if (ind == SQL_NULL_DATA) return std::monostate{};
                return d;
            }
            case SQL_TYPE_DATE:
            case SQL_DATE: {
                SQL_DATE_STRUCT d{};
                Check(SQLGetData(h, c, SQL_C_TYPE_DATE, &d, sizeof d, &ind), SQL_HANDLE_STMT, h, "SQLGetData");
                if (ind == SQL_NULL_DATA) return std::monostate{};
                return FromParts(d.year, d.month, d.day);
            }
            case SQL_TYPE_TIMESTAMP:
            case SQL_TIMESTAMP: {
                SQL_TIMESTAMP_STRUCT t{};
                Check(SQLGetData(h, c, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind), SQL_HANDLE_STMT, h, "SQLGetData");
                if (ind == SQL_NULL_DATA) return std::monostate{};
                return FromTimestamp(t);
            }
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY: return Chunks(h, c, SQL_C_BINARY);
            default: return Chunks(h, c, SQL_C_CHAR);
        }
    }

    // Character or binary data of any length, read in pieces.
    static Value Chunks(SQLHSTMT h, SQLUSMALLINT c, SQLSMALLINT ctype) {
        std::string out;
        char buf[4096];
        // For character data the driver ends every piece with a zero byte, which takes one place
        // of the buffer and must not enter the result; binary pieces have none.
        const size_t term = ctype == SQL_C_CHAR ? 1 : 0;
        for (;;) {
            SQLLEN ind = 0;
            const SQLRETURN rc = SQLGetData(h, c, ctype, buf, sizeof buf, &ind);
            if (rc == SQL_NO_DATA) break;
            Check(rc, SQL_HANDLE_STMT, h, "SQLGetData");
            if (ind == SQL_NULL_DATA) return std::monostate{};
            // The indicator tells what was left before this call, not what was stored. A text of
            // 10000 bytes arrives as 4095, 4095 and 1810, with indicators 10000, 5905 and 1810.
            // SQL_NO_TOTAL means the driver does not know the rest, and the buffer is full.
            size_t got = sizeof buf - term;
            if (ind != SQL_NO_TOTAL && static_cast<size_t>(ind) < got) got = static_cast<size_t>(ind);
            out.append(buf, got);
            if (rc == SQL_SUCCESS) break;  // with info: the piece was cut, more follows
        }
        return out;
    }

    // The connection's handles, taken from it.
    Handles TakeHandles() {
        Handles h{env_, dbc_, connected_, {}};
        for (auto& [text, st] : cache_) h.statements.push_back(st.handle);
        cache_.clear();
        env_ = SQL_NULL_HENV;
        dbc_ = SQL_NULL_HDBC;
        connected_ = false;
        return h;
    }

    void Release() { TakeHandles().Free(); }

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    bool running_ = false;  // a query is being waited for
    bool lost_ = false;  // left to a call the driver did not stop: connect again
    std::string connect_;  // the completed text, its password sealed
    // Prepared statements by SQL text; this map owns their handles, and they belong to dbc_, so
    // they must be freed before it.
    std::unordered_map<std::string, Statement> cache_;
};

}  // namespace

std::unique_ptr<Database> OpenOdbc(const std::string& connect) { return std::make_unique<OdbcDatabase>(connect); }

}  // namespace merivo::db
