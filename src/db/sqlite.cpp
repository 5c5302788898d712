#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/host.h"
#include "db/deadline.h"
#include "db/engine.h"
#include "db/sqlite_backend.h"

namespace merivo::db {
namespace {

constexpr size_t kMaxCachedStatements = 64;
constexpr int kProgressSteps = 1000;

// SQLite counts its memory under one lock for the whole process by default,
// and the SQLite ODBC driver shares this library and allocates through it for
// every value it reads: its connections, read side by side, would wait on each
// other at that lock. Nothing here asks for the count. The setting must come
// before SQLite starts, so it is made when the program loads.
const bool kMemoryNotCounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

[[noreturn]] void Fail(sqlite3* db) { throw Error(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); }

bool OnlyBlanks(const char* s) {
    for (; s && *s; ++s)
        if (!std::isspace(static_cast<unsigned char>(*s))) return false;
    return true;
}

// Keeps query_only from being switched off again and refuses ATTACH, which
// could create or reach files beside the read-only source.
int Guard(void*, int action, const char* a, const char* b, const char*, const char*) {
    if (action == SQLITE_ATTACH) return SQLITE_DENY;
    if (action == SQLITE_PRAGMA && a && b && sqlite3_stricmp(a, "query_only") == 0) return SQLITE_DENY;
    return SQLITE_OK;
}

class SqliteDatabase final : public Database {
public:
    SqliteDatabase(sqlite3* db, std::string connect) : db_(db), connect_(std::move(connect)) {
        // Read-only on every way in: the open flags for files, and query_only
        // for handles a backend built itself.
        if (sqlite3_exec(db_, "PRAGMA query_only = 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
            Error e(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
            Close();
            throw e;
        }
        sqlite3_set_authorizer(db_, Guard, nullptr);
        sqlite3_busy_timeout(db_, 2000);
        sqlite3_progress_handler(db_, kProgressSteps, Progress, this);
    }
    ~SqliteDatabase() override { Close(); }

    std::unique_ptr<Recordset> OpenRecordset(const std::string& sql, const std::vector<Value>& params) override {
        std::vector<std::string> names;
        std::vector<std::vector<Value>> rows;
        Run(sql, params, &names, [&rows](sqlite3_stmt* st, int ncol) {
            std::vector<Value>& row = rows.emplace_back(static_cast<size_t>(ncol));
            for (int c = 0; c < ncol; ++c) Column(st, c, row[static_cast<size_t>(c)]);
        });
        return std::make_unique<Recordset>(std::move(names), std::move(rows));
    }

    void Scan(const std::string& sql, const std::vector<Value>& params, const RowSink& sink) override {
        std::vector<Cell> cells;
        Run(sql, params, nullptr, [&](sqlite3_stmt* st, int ncol) {
            cells.resize(static_cast<size_t>(ncol));
            for (int c = 0; c < ncol; ++c) ColumnCell(st, c, cells[static_cast<size_t>(c)]);
            sink(cells.data(), ncol);
        });
    }

    // Compiling the statement resolves every table and column it names.
    void Probe(const std::string& sql, const std::vector<Value>& params) override {
        if (!db_) throw Error(kErrObjectClosed, "Object invalid or no longer set.");
        CheckParameters(Prepare(sql), params);
    }

    std::unique_ptr<Database> Reopen() const override {
        if (!file_) return nullptr;
        return OpenSqliteFile(connect_);
    }
    void MarkFile() { file_ = true; }

    std::string Connect() const override { return connect_; }

    void Close() override {
        for (auto& [sql, st] : cache_) sqlite3_finalize(st);
        cache_.clear();
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    bool IsOpen() const override { return db_ != nullptr; }

private:
    // Runs one statement; onRow(st, columns) reads each row where it lies.
    template <class OnRow>
    void Run(const std::string& sql, const std::vector<Value>& params, std::vector<std::string>* names, OnRow onRow) {
        if (!db_) throw Error(kErrObjectClosed, "Object invalid or no longer set.");
        // Window events run while a query is waited for; one of them must not
        // start another on this connection.
        if (deadline_) throw Error(kErrInvalidOperation, "The database is still answering another query.");
        QueryDeadline deadline;
        deadline_ = &deadline;
        expired_ = false;
        struct Idle {
            QueryDeadline*& d;
            ~Idle() { d = nullptr; }
        } idle{deadline_};
        sqlite3_stmt* st = Prepare(sql);
        // Leave the cached statement clean whatever happens below.
        struct Reset {
            sqlite3_stmt* st;
            ~Reset() {
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
            }
        } reset{st};

        CheckParameters(st, params);
        for (size_t i = 0; i < params.size(); ++i) Bind(st, static_cast<int>(i + 1), params[i]);

        const int ncol = sqlite3_column_count(st);
        if (names) {
            names->reserve(static_cast<size_t>(ncol));
            for (int c = 0; c < ncol; ++c) {
                const char* n = sqlite3_column_name(st, c);
                names->emplace_back(n ? n : "");
            }
        }
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc == SQLITE_INTERRUPT && expired_) {
                if (deadline.Cancelled()) throw SolveCancelled();
                throw deadline.Expired();
            }
            if (rc != SQLITE_ROW) Fail(db_);
            onRow(st, ncol);
        }
    }

    static void CheckParameters(sqlite3_stmt* st, const std::vector<Value>& params) {
        const int expected = sqlite3_bind_parameter_count(st);
        if (expected != static_cast<int>(params.size()))
            throw Error(kErrTooFewParameters, "Wrong number of parameters. Expected " + std::to_string(expected) +
                                                  ", given " + std::to_string(params.size()) + ".");
    }

    // Every kProgressSteps steps of a running statement; nonzero stops it.
    static int Progress(void* self) {
        auto* me = static_cast<SqliteDatabase*>(self);
        if (!me->deadline_ || !me->deadline_->Tick()) return 0;
        me->expired_ = true;
        return 1;
    }

    sqlite3_stmt* Prepare(const std::string& sql) {
        if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, &tail) != SQLITE_OK) Fail(db_);
        if (!st) throw Error(SQLITE_MISUSE, "The SQL text holds no statement.");
        if (!OnlyBlanks(tail)) {
            sqlite3_finalize(st);
            throw Error(SQLITE_MISUSE, "Only one SQL statement may be run at a time.");
        }
        if (cache_.size() >= kMaxCachedStatements) {
            for (auto& [s, old] : cache_) sqlite3_finalize(old);
            cache_.clear();
        }
        cache_.emplace(sql, st);
        return st;
    }

    void Bind(sqlite3_stmt* st, int i, const Value& v) {
        int rc = SQLITE_OK;
        switch (v.index()) {
            case 0: rc = sqlite3_bind_null(st, i); break;
            case 1: rc = sqlite3_bind_int64(st, i, std::get<int64_t>(v)); break;
            case 2: rc = sqlite3_bind_double(st, i, std::get<double>(v)); break;
            case 3: {
                const auto& s = std::get<std::string>(v);
                rc = sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const std::string iso = std::get<Date>(v).Iso();
                rc = sqlite3_bind_text(st, i, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
                break;
            }
        }
        if (rc != SQLITE_OK) Fail(db_);
    }

    // Column c of the current row into v (a text reuses v's storage).
    static void Column(sqlite3_stmt* st, int c, Value& v) {
        switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: v = static_cast<int64_t>(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: v = sqlite3_column_double(st, c); break;
            case SQLITE_NULL: v = std::monostate{}; break;
            default: {  // TEXT, and BLOB as its bytes
                const auto* p = static_cast<const char*>(sqlite3_column_blob(st, c));
                const auto n = static_cast<size_t>(sqlite3_column_bytes(st, c));
                if (auto* s = std::get_if<std::string>(&v))
                    s->assign(p ? p : "", n);
                else
                    v = std::string(p ? p : "", n);
            }
        }
    }

    // The same, as stored: a text stays in SQLite's buffer until the next step.
    static void ColumnCell(sqlite3_stmt* st, int c, Cell& v) {
        const int type = sqlite3_column_type(st, c);
        switch (type) {
            case SQLITE_INTEGER:
                v.kind = Cell::Kind::Integer;
                v.integer = sqlite3_column_int64(st, c);
                break;
            case SQLITE_FLOAT:
                v.kind = Cell::Kind::Real;
                v.real = sqlite3_column_double(st, c);
                break;
            case SQLITE_NULL: v.kind = Cell::Kind::Null; break;
            default: {
                const auto* p = static_cast<const char*>(sqlite3_column_blob(st, c));
                const auto n = static_cast<size_t>(sqlite3_column_bytes(st, c));
                v.kind = type == SQLITE_BLOB ? Cell::Kind::Blob : Cell::Kind::Text;
                v.bytes = std::string_view(p ? p : "", p ? n : 0);
            }
        }
    }

    sqlite3* db_;
    QueryDeadline* deadline_ = nullptr;  // of the query running now
    bool expired_ = false;
    std::string connect_;
    bool file_ = false;  // opened from the file connect_ names (not a copy in memory)
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace

std::unique_ptr<Database> WrapSqlite(sqlite3* handle, std::string connectText) {
    if (!handle) throw Error(kErrObjectClosed, "Object invalid or no longer set.");
    return std::make_unique<SqliteDatabase>(handle, std::move(connectText));
}

namespace {

// Whether the file's header says write-ahead log (bytes 18 and 19 both 2).
bool InWalMode(const std::string& path) {
    unsigned char head[20] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return got == sizeof head && head[18] == 2 && head[19] == 2;
}

std::string FileUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

}  // namespace

std::unique_ptr<Database> OpenSqliteFile(const std::string& path) {
    sqlite3* db = nullptr;
    // A write-ahead-log database is read through its -wal and -shm files,
    // which a read-only connection creates and cannot remove, and cannot
    // create where the user may not write. With no -wal file beside it every
    // page is in the file itself: read it as it stands, creating nothing. A
    // -wal file that is there (a writer at work) is read as usual.
    std::error_code ec;
    const bool immutable = InWalMode(path) && !std::filesystem::exists(path + "-wal", ec);
    int rc = immutable ? sqlite3_open_v2((FileUri(path) + "?immutable=1").c_str(), &db,
                                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr)
                       : sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        long code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw Error(code, "Could not open database '" + path + "': " + msg + ".");
    }
    // The file is only read: mapped, its pages are read in place instead of
    // copied through the page cache, which the funds' queries would turn over.
    sqlite3_exec(db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
    auto wrapped = std::make_unique<SqliteDatabase>(db, path);
    wrapped->MarkFile();
    // The header is read lazily; read the schema now so a damaged or foreign
    // file fails here rather than at the first query.
    try {
        wrapped->OpenRecordset("SELECT count(*) FROM sqlite_master", {});
    } catch (const Error& e) {
        throw Error(e.Number(), "Could not open database '" + path + "': " + e.Description() + ".");
    }
    return std::unique_ptr<Database>(std::move(wrapped));
}

}  // namespace merivo::db
