// Jet/ACE files: the reader program (merivo-jetreader) reads them with libmdb
// and hands back their copy, an SQLite database, which the SQLite backend then
// queries. libmdb can loop, crash or allocate without end on a damaged file,
// and it is not safe to run after fork() in a program with threads, so it runs
// in a program of its own under limits of memory and time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "core/appdir.h"
#include "core/host.h"
#include "core/files.h"
#include "db/engine.h"
#include "db/jet_import.h"
#include "db/jet_protocol.h"
#include "db/sqlite_backend.h"

extern char** environ;

namespace merivo::db {
namespace {

std::atomic<uint64_t> g_reads{0};

[[noreturn]] void CannotStart(const std::string& why) {
    throw Error(kErrInvalidArgument, "Cannot start reading the database: " + why + ".");
}

// The reader beside the running program, or in an installed tree's libexec.
std::string ReaderProgram() {
    const auto found = FindProgram(kJetReaderName);
    if (!found)
        CannotStart(std::string("the program ") + kJetReaderName + " is missing from " + ExecutableFolder() +
                    " and from its libexec folder");
    return *found;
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
    bool Read(void* data, size_t n, std::chrono::steady_clock::time_point deadline) {
        char* p = static_cast<char*>(data);
        while (n > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                late_ = true;
                return false;
            }
            pollfd pfd{in_, POLLIN, 0};
            const int r = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return false;
            if (r == 0) {
                host().DoEvents();  // a big file takes a while: the windows stay painted
                continue;
            }
            const ssize_t got = ::read(in_, p, n);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    // Whether the reader ran out of its time: the deadline passed, or its CPU
    // limit ended it.
    bool Late() {
        if (late_) return true;
        if (pid_ > 0) {
            ::close(in_);
            in_ = -1;
            const int status = Reap();
            return status == -SIGXCPU || status == -SIGKILL;
        }
        return false;
    }
    // How the reader ended: its exit status, or -signal.
    int Reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    pid_t pid_;
    int in_;
    bool late_ = false;
};

// The copy handed over, as an in-memory database of this program.
std::unique_ptr<Database> Deserialize(unsigned char* bytes, uint64_t n, const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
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

pid_t Spawn(const std::string& reader, const std::string& path, const JetReaderLimits& limits, int out) {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attr);
    // libmdb writes its warnings to the standard streams; they mean nothing to the user.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, out, kJetReaderFd);
    posix_spawn_file_actions_addclosefrom_np(&files, kJetReaderFd + 1);
    // Whatever this program blocks or handles, the reader starts plain.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const long long ms = std::max<long long>(limits.time.count(), 1);
    const std::string memory = std::to_string(limits.memory);
    const std::string cpu = std::to_string((ms + 999) / 1000);
    const std::string parent = std::to_string(::getpid());
    const char* argv[] = {reader.c_str(), memory.c_str(), cpu.c_str(), parent.c_str(), path.c_str(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, reader.c_str(), &files, &attr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) CannotStart(reader + ": " + SystemErrorText(rc));
    return pid;
}

}  // namespace

uint64_t JetFileReads() { return g_reads.load(); }

JetReaderLimits JetReaderLimitsFor(const std::string& path) {
    struct stat st {};
    const uint64_t size = ::stat(path.c_str(), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // A minute, and a second more per megabyte; the copy, its serialized form
    // and libmdb's pages fit in a few times the file's size.
    return {std::chrono::seconds(60 + static_cast<long long>(size >> 20)), (uint64_t{256} << 20) + 8 * size};
}

std::unique_ptr<Database> OpenJetFile(const std::string& path) {
    // libmdb says nothing about why it cannot open a file; find out first.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(kErrFileNotFound, "Could not open file '" + path + "': " + SystemErrorText(errno) + ".");
    ::close(fd);
    if (SniffFile(path) != FileKind::Jet)
        throw Error(kErrUnrecognizedFormat, "The file '" + path + "' is not a Jet/ACE database.");
    return OpenJetFile(path, JetReaderLimitsFor(path));
}

std::unique_ptr<Database> OpenJetFile(const std::string& path, std::chrono::milliseconds allowance) {
    JetReaderLimits limits = JetReaderLimitsFor(path);
    limits.time = allowance;
    return OpenJetFile(path, limits);
}

std::unique_ptr<Database> OpenJetFile(const std::string& path, const JetReaderLimits& limits) {
    const std::string reader = ReaderProgram();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) CannotStart(SystemErrorText(errno));
    pid_t pid = -1;
    try {
        pid = Spawn(reader, path, limits, fds[1]);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[1]);
    ++g_reads;
    // The reader ends with the thread that started it (PR_SET_PDEATHSIG);
    // this one waits for it here, so the two end together.
    Child child(pid, fds[0]);
    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    const std::string damaged = "The file '" + path + "' is damaged: ";
    char kind = 0;
    if (child.Read(&kind, 1, deadline)) {
        if (kind == kJetErrorRecord) {
            int64_t number = 0;
            uint64_t n = 0;
            std::string text;
            if (child.Read(&number, sizeof number, deadline) && child.Read(&n, sizeof n, deadline) && n < (1u << 20)) {
                text.resize(n);
                if (child.Read(text.data(), n, deadline)) throw Error(static_cast<long>(number), text);
            }
        } else if (kind == kJetDataRecord) {
            uint64_t n = 0;
            if (child.Read(&n, sizeof n, deadline)) {
                auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(n ? n : 1));
                if (!bytes) throw Error(kErrInvalidArgument, "Cannot copy the database: out of memory.");
                if (child.Read(bytes, n, deadline)) {
                    child.Reap();
                    return Deserialize(bytes, n, path);
                }
                sqlite3_free(bytes);
            }
        }
    }
    if (child.Late()) throw Error(kErrUnrecognizedFormat, damaged + "reading it did not come to an end.");
    throw Error(kErrUnrecognizedFormat, damaged + "the reader stopped on it.");
}

}  // namespace merivo::db
