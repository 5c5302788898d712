// Jet/ACE files: read with libmdb, copied into an in-memory SQLite database
// with the values the file stores, then queried through the SQLite backend.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
// mdbtools.h includes these inside its extern "C" block; glib's C++ parts
// must be seen first, outside it.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "db/engine.h"
#include "db/jet_import.h"
#include "db/sqlite_backend.h"

namespace merivo::db {
namespace {

// Text of the longest memo the copy keeps whole: 64,000 characters of up to
// three UTF-8 bytes each.
constexpr size_t kMemoBytes = 64000 * 3 + 16;

std::string Quote(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

const char* DeclaredType(int jetType) {
    switch (jetType) {
        case kJetBool:
        case kJetByte:
        case kJetInt:
        case kJetLongInt:
        case kJetComplex: return "INTEGER";
        case kJetMoney:
        case kJetFloat:
        case kJetDouble:
        case kJetNumeric: return "REAL";
        case kJetBinary:
        case kJetOle: return "BLOB";
        default: return "TEXT";  // text, memo, replication id, date/time (ISO text, as in SQLite fund files)
    }
}

}  // namespace

std::optional<std::string> JetDateText(double serial) {
    // Years 100 to 9999, the range a Jet date can hold.
    if (!std::isfinite(serial) || serial < -657434.0 || serial >= 2958466.0) return std::nullopt;
    const double whole = std::trunc(serial);
    long long secs = std::llround(std::fabs(serial - whole) * 86400.0);
    int32_t day = static_cast<int32_t>(whole);
    if (secs >= 86400) {  // rounds up to the next midnight
        secs -= 86400;
        ++day;
    }
    const std::string iso = Date(day).Iso();
    if (secs == 0) return iso;
    const int t = static_cast<int>(secs);  // below 86400 here
    char buf[32];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
    return iso + buf;
}

JetCopy::JetCopy() {
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(kErrInvalidArgument, "Cannot create the in-memory copy of the database: " + msg);
    }
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) Fail("BEGIN");
}

JetCopy::~JetCopy() {
    if (insert_) sqlite3_finalize(insert_);
    if (db_) sqlite3_close(db_);
}

void JetCopy::Fail(const std::string& what) {
    throw Error(kErrInvalidArgument, "Cannot copy the database (" + what + "): " + sqlite3_errmsg(db_));
}

void JetCopy::EndTable() {
    if (insert_) sqlite3_finalize(insert_);
    insert_ = nullptr;
    // Indexes after the rows: cheaper than keeping them up to date row by row.
    int n = 0;
    for (const auto& cols : indexes_) {
        std::string sql = "CREATE INDEX " + Quote("jet_" + std::to_string(tableCount_) + "_" + std::to_string(++n)) +
                          " ON " + Quote(table_) + " (";
        for (size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + Quote(cols[i]);
        sql += ")";
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail("index of " + table_);
    }
    indexes_.clear();
}

void JetCopy::AddTable(const std::string& name, const std::vector<JetColumn>& columns) {
    EndTable();
    ++tableCount_;
    table_ = name;
    columns_ = columns;
    std::string create = "CREATE TABLE " + Quote(name) + " (";
    std::string insert = "INSERT INTO " + Quote(name) + " VALUES (";
    for (size_t i = 0; i < columns.size(); ++i) {
        create += (i ? ", " : "") + Quote(columns[i].name) + " " + DeclaredType(columns[i].type);
        insert += i ? ", ?" : "?";
    }
    if (columns.empty()) return;  // a table without columns holds nothing to copy
    create += ")";
    insert += ")";
    if (sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail("table " + name);
    if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK) Fail("table " + name);
}

void JetCopy::AddRow(const std::vector<JetCell>& cells) {
    if (!insert_) return;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const int p = static_cast<int>(i) + 1;
        const JetCell& c = i < cells.size() ? cells[i] : JetCell{};
        const int type = columns_[i].type;
        int rc = SQLITE_OK;
        if (const auto* n = std::get_if<int64_t>(&c)) {
            rc = sqlite3_bind_int64(insert_, p, *n);
        } else if (const auto* d = std::get_if<double>(&c)) {
            if (type == kJetDateTime) {
                if (auto text = JetDateText(*d))
                    rc = sqlite3_bind_text(insert_, p, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
                else
                    rc = sqlite3_bind_null(insert_, p);  // no date at all: a damaged value
            } else if (std::isfinite(*d)) {
                rc = sqlite3_bind_double(insert_, p, *d);
            } else {
                rc = sqlite3_bind_null(insert_, p);
            }
        } else if (const auto* s = std::get_if<std::string>(&c)) {
            if (type == kJetBinary || type == kJetOle)
                rc = sqlite3_bind_blob(insert_, p, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            else
                rc = sqlite3_bind_text(insert_, p, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(insert_, p);
        }
        if (rc != SQLITE_OK) Fail("row of " + table_);
    }
    if (sqlite3_step(insert_) != SQLITE_DONE) Fail("row of " + table_);
    sqlite3_reset(insert_);
    ++rows_;
}

void JetCopy::AddIndex(const std::vector<std::string>& columns) {
    if (columns.empty()) return;
    for (const auto& have : indexes_)
        if (have == columns) return;  // a key and a relationship often index the same columns
    indexes_.push_back(columns);
}

sqlite3* JetCopy::TakeHandle() {
    EndTable();
    // Without statistics the planner may walk an index by range where the
    // join gives it an equality (the price query joins rates on the date).
    if (sqlite3_exec(db_, "ANALYZE", nullptr, nullptr, nullptr) != SQLITE_OK) Fail("ANALYZE");
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) Fail("COMMIT");
    sqlite3* handle = db_;
    db_ = nullptr;
    return handle;
}

std::unique_ptr<Database> JetCopy::Finish(const std::string& connect) { return WrapSqlite(TakeHandle(), connect); }

namespace {

// Little-endian reads from a page.
uint64_t Le(const unsigned char* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

double LeDouble(const unsigned char* p) {
    const uint64_t bits = Le(p, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float LeFloat(const unsigned char* p) {
    const uint32_t bits = static_cast<uint32_t>(Le(p, 4));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A Jet decimal: a sign byte, then a 128-bit magnitude as four 32-bit words,
// most significant first, each little-endian; scaled by 10^-scale.
double NumericValue(const unsigned char* p, int scale) {
    unsigned __int128 m = 0;
    for (int w = 0; w < 4; ++w) m = (m << 32) | static_cast<uint32_t>(Le(p + 1 + 4 * w, 4));
    long double v = static_cast<long double>(m);
    if (scale > 0) v /= std::pow(10.0L, scale);
    return static_cast<double>((p[0] & 0x80) ? -v : v);
}

std::string Owned(char* text) {
    std::string s = text ? text : "";
    g_free(text);
    return s;
}

class JetReader {
public:
    explicit JetReader(std::string path) : path_(std::move(path)) {}
    ~JetReader() {
        if (mdb_) mdb_close(mdb_);
    }

    // The copy of every user table.
    sqlite3* Read() {
        mdb_ = mdb_open(path_.c_str(), MDB_NOFLAGS);
        if (!mdb_)
            throw Error(kErrUnrecognizedFormat, "The file '" + path_ +
                                                 "' cannot be read as a Jet/ACE database: it is damaged, encrypted "
                                                 "or of a version this program does not know.");
        mdb_set_bind_size(mdb_, kMemoBytes);
        if (!mdb_read_catalog(mdb_, MDB_TABLE)) Damaged("its list of tables cannot be read");

        JetCopy copy;
        for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
            if (!entry || !mdb_is_user_table(entry)) continue;
            CopyTable(entry, copy);
        }
        return copy.TakeHandle();
    }

private:
    [[noreturn]] void Damaged(const std::string& what) {
        throw Error(kErrUnrecognizedFormat, "The file '" + path_ + "' is damaged: " + what + ".");
    }

    void CopyTable(MdbCatalogEntry* entry, JetCopy& copy) {
        const std::string name = entry->object_name;
        MdbTableDef* table = mdb_read_table(entry);
        if (!table) Damaged("table '" + name + "' cannot be read");
        struct Free {
            MdbTableDef* t;
            ~Free() { mdb_free_tabledef(t); }
        } release{table};
        if (!mdb_read_columns(table)) Damaged("the columns of table '" + name + "' cannot be read");
        mdb_read_indices(table);

        std::vector<JetColumn> columns;
        std::vector<MdbColumn*> cols;
        for (unsigned j = 0; j < table->num_cols; ++j) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, j));
            cols.push_back(col);
            columns.push_back({col->name, col->col_type});
        }
        // OLE values are read through a bound buffer of one page at least.
        std::vector<std::vector<char>> oleBuffers;
        for (unsigned j = 0; j < cols.size(); ++j)
            if (cols[j]->col_type == MDB_OLE) {
                oleBuffers.emplace_back(MDB_PGSIZE * 2);
                mdb_bind_column(table, static_cast<int>(j + 1), oleBuffers.back().data(), nullptr);
            }

        copy.AddTable(name, columns);
        mdb_rewind_table(table);
        std::vector<JetCell> cells(cols.size());
        while (mdb_fetch_row(table)) {
            for (size_t j = 0; j < cols.size(); ++j) cells[j] = Cell(name, cols[j]);
            copy.AddRow(cells);
        }

        if (table->indices)
            for (unsigned k = 0; k < table->num_idxs && k < table->indices->len; ++k) {
                auto* idx = static_cast<MdbIndex*>(g_ptr_array_index(table->indices, k));
                if (!idx || idx->index_type == 2) continue;  // the other side of a relationship
                std::vector<std::string> keys;
                for (unsigned c = 0; c < idx->num_keys && c < MDB_MAX_IDX_COLS; ++c) {
                    const int n = idx->key_col_num[c];
                    if (n < 1 || n > static_cast<int>(cols.size())) {
                        keys.clear();
                        break;
                    }
                    keys.push_back(cols[static_cast<size_t>(n - 1)]->name);
                }
                copy.AddIndex(keys);
            }
    }

    JetCell Cell(const std::string& table, MdbColumn* col) {
        const int type = col->col_type;
        const int start = col->cur_value_start;
        const int len = col->cur_value_len;
        // A yes/no value lives in the row's null mask: set means false.
        if (type == MDB_BOOL) return static_cast<int64_t>(len == 0 ? 1 : 0);
        if (len <= 0) return std::monostate{};
        const int page = mdb_->fmt ? static_cast<int>(mdb_->fmt->pg_size) : MDB_PGSIZE;
        if (start < 0 || start + len > page || page > MDB_PGSIZE)
            Damaged("a value of table '" + table + "' lies outside its page");
        const unsigned char* p = mdb_->pg_buf + start;
        const auto need = [&](int n) {
            if (len < n) Damaged("a value of table '" + table + "' is cut short");
        };
        switch (type) {
            case MDB_BYTE: need(1); return static_cast<int64_t>(p[0]);
            case MDB_INT: need(2); return static_cast<int64_t>(static_cast<int16_t>(Le(p, 2)));
            case MDB_LONGINT:
            case MDB_COMPLEX: need(4); return static_cast<int64_t>(static_cast<int32_t>(Le(p, 4)));
            case MDB_MONEY: need(8); return static_cast<double>(static_cast<int64_t>(Le(p, 8))) / 10000.0;
            case MDB_FLOAT: need(4); return static_cast<double>(LeFloat(p));
            case MDB_DOUBLE:
            case MDB_DATETIME: need(8); return LeDouble(p);
            case MDB_NUMERIC: need(17); return NumericValue(p, col->col_scale);
            case MDB_BINARY: return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
            case MDB_OLE: {
                size_t size = 0;
                void* data = mdb_ole_read_full(mdb_, col, &size);
                std::string bytes(static_cast<const char*>(data), data ? size : 0);
                std::free(data);
                return bytes;
            }
            case MDB_TEXT:
            case MDB_MEMO:
            case MDB_REPID:
                return Owned(mdb_col_to_string(mdb_, mdb_->pg_buf, start, type, len));
            default: return std::monostate{};
        }
    }

    std::string path_;
    MdbHandle* mdb_ = nullptr;
};

}  // namespace

// libmdb can loop for ever, or crash, on a damaged file, so it reads in a
// child process under a deadline and hands the finished copy back through a
// pipe as a serialized SQLite database.
namespace {

constexpr char kDataRecord = 'D';
constexpr char kErrorRecord = 'E';

bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

[[noreturn]] void ChildMain(const std::string& path, int out) {
    // libmdb writes its warnings to stderr; they mean nothing to the user.
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull >= 0) ::dup2(devnull, STDERR_FILENO);
    try {
        sqlite3* db = JetReader(path).Read();
        sqlite3_int64 size = 0;
        unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
        // A copy without tables has no pages at all and serializes to nothing.
        if (!bytes && size > 0) throw Error(kErrInvalidArgument, "Cannot copy the database: out of memory.");
        if (!bytes) size = 0;
        const uint64_t n = static_cast<uint64_t>(size);
        const bool ok = WriteAll(out, &kDataRecord, 1) && WriteAll(out, &n, sizeof n) && WriteAll(out, bytes, n);
        ::_exit(ok ? 0 : 3);
    } catch (const Error& e) {
        const int64_t number = e.Number();
        const std::string& text = e.Description();
        const uint64_t n = text.size();
        WriteAll(out, &kErrorRecord, 1) && WriteAll(out, &number, sizeof number) && WriteAll(out, &n, sizeof n) &&
            WriteAll(out, text.data(), n);
        ::_exit(1);
    } catch (...) {
        ::_exit(2);
    }
}

class Child {
public:
    Child(pid_t pid, int in) : pid_(pid), in_(in) {}
    ~Child() {
        if (in_ >= 0) ::close(in_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Reap();
        }
    }
    // Reads n bytes before the deadline; false on end of data, error or time out.
    bool Read(void* data, size_t n, std::chrono::steady_clock::time_point deadline, bool& late) {
        char* p = static_cast<char*>(data);
        while (n > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                late = true;
                return false;
            }
            pollfd pfd{in_, POLLIN, 0};
            const int r = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return false;
            if (r == 0) continue;
            const ssize_t got = ::read(in_, p, n);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    // How the child ended: its exit status, or -signal.
    int Reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    pid_t pid_;
    int in_;
};

// The reader gets a minute, and a second more per megabyte of file.
std::chrono::seconds Allowance(const std::string& path) {
    struct stat st {};
    const long long mb = ::stat(path.c_str(), &st) == 0 ? st.st_size / (1024 * 1024) : 0;
    return std::chrono::seconds(60 + mb);
}

}  // namespace

std::unique_ptr<Database> OpenJetFile(const std::string& path) {
    // libmdb says nothing about why it cannot open a file; find out first.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(kErrFileNotFound, "Could not open file '" + path + "': " + std::strerror(errno) + ".");
    ::close(fd);
    if (SniffFile(path) != FileKind::Jet)
        throw Error(kErrUnrecognizedFormat, "The file '" + path + "' is not a Jet/ACE database.");
    return OpenJetFile(path, Allowance(path));
}

std::unique_ptr<Database> OpenJetFile(const std::string& path, std::chrono::milliseconds allowance) {
    // The character-set converters libmdb opens are loaded here once and kept,
    // so the child never has to load a module after fork().
    static const bool converters = [] {
        for (const char* from : {"UCS-2LE", "CP1252"})
            for (const auto& pair : {std::pair<const char*, const char*>{"UTF-8", from}, {from, "UTF-8"}})
                (void)iconv_open(pair.first, pair.second);
        return true;
    }();
    (void)converters;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw Error(kErrInvalidArgument, std::string("Cannot start reading the database: ") + std::strerror(errno) + ".");
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw Error(kErrInvalidArgument, std::string("Cannot start reading the database: ") + std::strerror(e) + ".");
    }
    if (pid == 0) {
        ::close(fds[0]);
        ChildMain(path, fds[1]);
    }
    ::close(fds[1]);
    Child child(pid, fds[0]);
    const auto deadline = std::chrono::steady_clock::now() + allowance;
    const std::string damaged = "The file '" + path + "' is damaged: ";
    bool late = false;
    char kind = 0;
    if (child.Read(&kind, 1, deadline, late)) {
        if (kind == kErrorRecord) {
            int64_t number = 0;
            uint64_t n = 0;
            std::string text;
            if (child.Read(&number, sizeof number, deadline, late) && child.Read(&n, sizeof n, deadline, late) &&
                n < (1u << 20)) {
                text.resize(n);
                if (child.Read(text.data(), n, deadline, late)) throw Error(static_cast<long>(number), text);
            }
        } else if (kind == kDataRecord) {
            uint64_t n = 0;
            if (child.Read(&n, sizeof n, deadline, late)) {
                auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(n ? n : 1));
                if (!bytes) throw Error(kErrInvalidArgument, "Cannot copy the database: out of memory.");
                if (!child.Read(bytes, n, deadline, late)) {
                    sqlite3_free(bytes);
                } else {
                    child.Reap();
                    sqlite3* db = nullptr;
                    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
                        sqlite3_free(bytes);
                        sqlite3_close(db);
                        throw Error(kErrInvalidArgument, "Cannot copy the database: out of memory.");
                    }
                    if (n == 0) {
                        sqlite3_free(bytes);
                        return WrapSqlite(db, path);
                    }
                    if (sqlite3_deserialize(db, "main", bytes, static_cast<sqlite3_int64>(n), static_cast<sqlite3_int64>(n),
                                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK) {
                        const std::string msg = sqlite3_errmsg(db);
                        sqlite3_close(db);
                        throw Error(kErrInvalidArgument, "Cannot copy the database: " + msg);
                    }
                    return WrapSqlite(db, path);
                }
            }
        }
    }
    if (late) throw Error(kErrUnrecognizedFormat, damaged + "reading it did not come to an end.");
    throw Error(kErrUnrecognizedFormat, damaged + "the reader stopped on it.");
}

}  // namespace merivo::db
