// merivo-jetreader: reads a Jet/ACE file with libmdb and hands its copy (an
// SQLite database) back to the program that started it. libmdb may loop, crash
// or allocate without end on a damaged file, so it runs here, alone, under
// limits of memory and time, and never inside a program with threads.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
// mdbtools.h includes these inside its extern "C" block; glib's C++ parts
// must be seen first, outside it.
#include <glib.h>
#include <mdbtools.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "db/engine.h"
#include "db/jet_import.h"
#include "db/jet_protocol.h"

#if defined(__SANITIZE_ADDRESS__)
#define MERIVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MERIVO_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef MERIVO_ADDRESS_SANITIZER
// AddressSanitizer reserves terabytes of address space before main, so an
// address-space limit cannot hold the reader there; its own resident-memory
// limit does, set from the memory argument before the program starts.
extern "C" __attribute__((no_sanitize("address", "undefined"), visibility("default"))) const char*
__asan_default_options() {
    // This runs before the sanitizer's own start: raw system calls and
    // plain loops only, nothing it intercepts.
    static char options[80] = "detect_leaks=0";
    const long fd = ::syscall(SYS_openat, AT_FDCWD, "/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return options;
    char cmd[512];
    const long n = ::syscall(SYS_read, fd, cmd, sizeof cmd - 1);
    ::syscall(SYS_close, fd);
    if (n <= 0) return options;
    cmd[n] = '\0';
    long i = 0;
    while (i < n && cmd[i] != '\0') ++i;  // past argv[0]
    unsigned long long bytes = 0;
    int digits = 0;
    for (++i; i < n && cmd[i] >= '0' && cmd[i] <= '9' && digits < 19; ++i, ++digits)
        bytes = bytes * 10 + static_cast<unsigned>(cmd[i] - '0');  // argv[1], the limit in bytes
    if (digits == 0 || (i < n && cmd[i] != '\0')) return options;
    unsigned long long mb = (bytes >> 20) + 1;
    // The reader lives for one answer; what libmdb still holds on a damaged
    // file goes with its end, so leaks are not looked for.
    const char head[] = "detect_leaks=0:hard_rss_limit_mb=";
    char* o = options;
    for (const char* h = head; *h; ++h) *o++ = *h;
    char rev[24];
    int k = 0;
    do rev[k++] = static_cast<char>('0' + mb % 10);
    while ((mb /= 10) > 0);
    while (k > 0) *o++ = rev[--k];
    *o = '\0';
    return options;
}
#endif

namespace merivo::db {
namespace {

// Text of the longest memo the copy keeps whole: 64,000 characters of up to
// three UTF-8 bytes each.
constexpr size_t kMemoBytes = 64000 * 3 + 16;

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
            case MDB_REPID: return Owned(mdb_col_to_string(mdb_, mdb_->pg_buf, start, type, len));
            default: return std::monostate{};
        }
    }

    std::string path_;
    MdbHandle* mdb_ = nullptr;
};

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

void SendError(long number, const std::string& text) {
    const int64_t n64 = number;
    const uint64_t len = text.size();
    (void)(WriteAll(kJetReaderFd, &kJetErrorRecord, 1) && WriteAll(kJetReaderFd, &n64, sizeof n64) &&
           WriteAll(kJetReaderFd, &len, sizeof len) && WriteAll(kJetReaderFd, text.data(), len));
}

bool ParseNumber(const char* s, unsigned long long& v) {
    const char* e = s + std::strlen(s);
    auto [p, ec] = std::from_chars(s, e, v);
    return ec == std::errc() && p == e && p != s;
}

void Limit(int resource, rlim_t soft, rlim_t hard) {
    rlimit r{soft, hard};
    ::setrlimit(resource, &r);
}

int Run(int argc, char** argv) {
    unsigned long long memory = 0, cpu = 0, parent = 0;
    if (argc != 5 || !ParseNumber(argv[1], memory) || !ParseNumber(argv[2], cpu) || !ParseNumber(argv[3], parent))
        return kJetReaderUsage;
    // End with the program that waits for the copy; if it is gone already,
    // nobody will read the answer.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (static_cast<unsigned long long>(::getppid()) != parent) return kJetReaderCannotWrite;
#ifndef MERIVO_ADDRESS_SANITIZER
    Limit(RLIMIT_AS, memory, memory);
#endif
    Limit(RLIMIT_CPU, cpu, cpu + 2);  // SIGXCPU at the soft limit, SIGKILL at the hard one
    Limit(RLIMIT_CORE, 0, 0);  // a crash on a damaged file leaves no core file behind
    const std::string path = argv[4];
    try {
        sqlite3* db = JetReader(path).Read();
        sqlite3_int64 size = 0;
        unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
        // A copy without tables has no pages at all and serializes to nothing.
        if (!bytes && size > 0) throw std::bad_alloc();
        if (!bytes) size = 0;
        const uint64_t n = static_cast<uint64_t>(size);
        const bool ok = WriteAll(kJetReaderFd, &kJetDataRecord, 1) && WriteAll(kJetReaderFd, &n, sizeof n) &&
                        WriteAll(kJetReaderFd, bytes, n);
        sqlite3_free(bytes);
        sqlite3_close(db);
        return ok ? 0 : kJetReaderCannotWrite;
    } catch (const std::bad_alloc&) {
        SendError(kErrUnrecognizedFormat, "The file '" + path +
                                              "' is damaged: reading it needs more memory than a file of its size can "
                                              "hold.");
    } catch (const Error& e) {
        // The copy runs out of memory only under the limit, which no sound file reaches.
        if (e.Number() == SQLITE_NOMEM || e.Description().find("out of memory") != std::string::npos)
            SendError(kErrUnrecognizedFormat, "The file '" + path +
                                                  "' is damaged: reading it needs more memory than a file of its size "
                                                  "can hold.");
        else
            SendError(e.Number(), e.Description());
    } catch (...) {
        return kJetReaderCrashed;
    }
    return 1;
}

}  // namespace
}  // namespace merivo::db

int main(int argc, char** argv) { return merivo::db::Run(argc, argv); }
