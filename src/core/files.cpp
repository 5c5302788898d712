#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>
#include <system_error>

namespace merivo {
namespace {

// Temporary files of this routine end so; nothing else is ever removed.
constexpr std::string_view kTempSuffix = ".merivo-tmp";

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    // The close error, if any (a late write error of some file systems).
    int Close() {
        int e = 0;
        if (fd_ >= 0 && ::close(fd_) != 0) e = errno;
        fd_ = -1;
        return e;
    }

private:
    int fd_;
};

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t w = ::write(fd, bytes.data(), bytes.size());
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (w == 0) return EIO;
        bytes.remove_prefix(static_cast<size_t>(w));
    }
    return 0;
}

// Going past RLIMIT_FSIZE raises SIGXFSZ, whose default ends the process
// without a word. Ignored, the write fails with EFBIG and the save reports
// it. A handler the program installed itself is left alone.
void IgnoreFileSizeSignal() {
    struct sigaction now {};
    if (::sigaction(SIGXFSZ, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL) {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        ::sigaction(SIGXFSZ, &ign, nullptr);
    }
}

std::string FolderOf(const std::string& path) {
    auto p = path.find_last_of('/');
    if (p == std::string::npos) return ".";
    if (p == 0) return "/";
    return path.substr(0, p);
}

std::string NameOf(const std::string& path) {
    auto p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// The file a path lands in: symbolic links followed to their end, the last
// one possibly naming a file yet to be made. Answers 0 or the errno.
int ResolveTarget(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        if (hops == 40) return ELOOP;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) >= link.size()) return ENAMETOOLONG;
        link.resize(static_cast<size_t>(n));
        if (link.empty()) return ENOENT;
        target = link[0] == '/' ? link : FolderOf(target) + "/" + link;
    }
}

// A device or pipe takes the bytes as they come.
int WriteInto(const std::string& target, std::string_view bytes) {
    // Opened non-blocking so that a pipe without a reader fails at once;
    // then blocking again, so a slow reader is waited for.
    Fd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return errno;
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (int e = WriteAll(fd.get(), bytes)) return e;
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return errno;
    return fd.Close();
}

// Removes the temporary files of saves into this folder that were killed
// part-way. A temporary file is locked for as long as its save runs, so one
// that can be locked belongs to no live save.
void RemoveStaleTemporaries(int dir) {
    int scan = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scan < 0) return;
    DIR* d = ::fdopendir(scan);
    if (!d) {
        ::close(scan);
        return;
    }
    const uid_t me = ::geteuid();
    while (struct dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name.size() <= kTempSuffix.size() + 1 || name[0] != '.' ||
            name.substr(name.size() - kTempSuffix.size()) != kTempSuffix)
            continue;
        Fd fd(::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat open {
        }, named{};
        if (fd.get() < 0 || ::fstat(fd.get(), &open) != 0 || !S_ISREG(open.st_mode) || open.st_uid != me) continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // Still the file that was locked (not one a new save just put there)?
        if (::fstatat(dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == open.st_ino &&
            named.st_dev == open.st_dev)
            ::unlinkat(dir, e->d_name, 0);
    }
    ::closedir(d);
}

std::string TempName(const std::string& base) {
    static thread_local std::mt19937 rng{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(rng()));
    // Short enough for any file system's name limit.
    return "." + base.substr(0, 120) + suffix + std::string(kTempSuffix);
}

// Puts the content of the anonymous file fd under a fresh temporary name.
// Answers 0, or the errno; ENOTSUP when this system cannot link such a file.
int LinkAnonymous(int fd, int dir, std::string& name) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TempName(name);
        int r = ::linkat(fd, "", dir, candidate.c_str(), AT_EMPTY_PATH);
        if (r != 0 && (errno == EPERM || errno == ENOENT || errno == EINVAL))
            r = ::linkat(AT_FDCWD, proc.c_str(), dir, candidate.c_str(), AT_SYMLINK_FOLLOW);
        if (r == 0) {
            name = candidate;
            return 0;
        }
        if (errno == EEXIST) continue;
        if (errno == EPERM || errno == ENOENT || errno == EINVAL || errno == EOPNOTSUPP) return ENOTSUP;
        return errno;
    }
    return EEXIST;
}

// A new, locked, named temporary file in dir, opened into out; its name
// replaces the base name in name.
int CreateNamed(int dir, std::string& name, mode_t mode, Fd& out) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TempName(name);
        out.Reset(::openat(dir, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (out.get() < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        ::flock(out.get(), LOCK_EX);
        // Taken by a clean-up between the create and the lock: try another.
        struct stat st {};
        if (::fstat(out.get(), &st) == 0 && st.st_nlink == 0) continue;
        name = candidate;
        return 0;
    }
    return EEXIST;
}

// Fills fd with bytes and gives it the old file's permissions and owner.
int Fill(int fd, std::string_view bytes, const struct stat* old) {
    if (int e = WriteAll(fd, bytes)) return e;
    if (old) {
        // Where the file system or the user's rights do not allow it, the
        // save goes on with the file's usual mode.
        (void)!::fchown(fd, old->st_uid, old->st_gid);
        (void)!::fchmod(fd, old->st_mode & 07777);
    }
    if (::fsync(fd) != 0) return errno;
    return 0;
}

}  // namespace

std::string SystemErrorText(int errnum) { return std::system_category().message(errnum); }

int ReplaceFile(const std::string& path, std::string_view bytes) {
    IgnoreFileSizeSignal();
    std::string target;
    if (int e = ResolveTarget(path, target)) return e;

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return EISDIR;
    if (exists && !S_ISREG(old.st_mode)) return WriteInto(target, bytes);
    if (exists) {
        // The read-only mark of a file holds for everybody, root included.
        if ((old.st_mode & 0222) == 0) return EACCES;
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    }

    const std::string base = NameOf(target);
    Fd dir(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return errno;
    RemoveStaleTemporaries(dir.get());

    // An existing file's content stays private until it has that file's mode.
    const mode_t mode = exists ? 0600 : 0666;
    std::string temp = base;
    Fd fd(::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    bool linked = false;
    if (fd.get() >= 0) {
        ::flock(fd.get(), LOCK_EX);
        if (int e = Fill(fd.get(), bytes, exists ? &old : nullptr)) return e;
        int e = LinkAnonymous(fd.get(), dir.get(), temp);
        if (e && e != ENOTSUP) return e;
        linked = e == 0;
        if (!linked) fd.Close();
    }
    if (!linked) {
        // No anonymous files here: a named one, removed on every failure.
        temp = base;
        if (int e = CreateNamed(dir.get(), temp, mode, fd)) return e;
        if (int e = Fill(fd.get(), bytes, exists ? &old : nullptr)) {
            ::unlinkat(dir.get(), temp.c_str(), 0);
            return e;
        }
    }
    if (::renameat(dir.get(), temp.c_str(), dir.get(), base.c_str()) != 0) {
        int e = errno;
        ::unlinkat(dir.get(), temp.c_str(), 0);
        return e;
    }
    // The content reached the disk before the rename; now the rename does.
    // The lock goes with the close.
    fd.Close();
    ::fsync(dir.get());
    return 0;
}

}  // namespace merivo
