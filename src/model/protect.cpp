#include "model/protect.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/files.h"
#include "core/host.h"
#include "core/secrets.h"
#include "core/strings.h"
#include "db/odbc_sources.h"

namespace merivo {
namespace {

// "$" opens no password a person types into a connection dialog in practice,
// and the form needs no braces inside a connection text.
constexpr const char* kPrefix = "$mv1$";
// Must equal the length of kPrefix; IsProtected and unprotect both cut the text at this position.
constexpr size_t kPrefixLen = 5;
constexpr size_t kKeyBytes = crypto_secretbox_KEYBYTES;
// The size of a sealed empty text: 24 nonce bytes and 16 authentication bytes make 40 bytes, or 80
// hex digits.
constexpr size_t kMinSealedHex = 2 * (crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);

struct State {
    std::mutex lock;
    const KeyProvider* provider = nullptr;
    std::string keyFile;  // empty = the user's config folder
    std::optional<std::string> key;  // the key in use, once known
};
State& state() {
    static State s;
    return s;
}

// sodium_init may be called repeatedly: it answers 1 when already done, and only a negative result
// is a failure.
void InitSodium() {
    if (sodium_init() < 0) throw ProtectError("No s'ha pogut iniciar la biblioteca de xifratge");
}

std::string ErrnoText(int e) { return SystemErrorText(e); }

// Tries XDG_CONFIG_HOME, then HOME, then the user's passwd entry. Relative values of the two
// variables are ignored, since they would move the key with the working folder. An empty answer
// means that no folder was found.
std::string DefaultKeyFilePath() {
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        std::string h = home && home[0] == '/' ? home : "";
        if (h.empty())
            if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) h = pw->pw_dir;
        if (h.empty()) return {};
        base = h + "/.config";
    }
    return base + "/" + kAppTitle + "/passwords.key";
}

// The caller must hold s.lock. The mutex is not recursive, so this function cannot take it itself.
std::string KeyPathLocked(State& s) { return s.keyFile.empty() ? DefaultKeyFilePath() : s.keyFile; }

// sodium_bin2hex also writes a final zero, hence the extra byte that the resize then drops.
std::string ToHex(const unsigned char* p, size_t n) {
    std::string out(2 * n + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), p, n);
    out.resize(2 * n);
    return out;
}

// The key file's key; nullopt when there is no file. A file that is there but
// unusable is an error: overwriting it would lose every password sealed with it.
std::optional<std::string> ReadKeyFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw ProtectError("No s'ha pogut llegir la clau de les contrasenyes " + path + ": " + ErrnoText(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        throw ProtectError("La clau de les contrasenyes " + path + " no és un fitxer d'aquest usuari");
    // Only the user may read it; mend a copy that lost its mode.
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    char buf[2 * kKeyBytes + 4];
    ssize_t got = 0, n = 0;
    while (got < static_cast<ssize_t>(sizeof buf) && (n = ::read(fd, buf + got, sizeof buf - got)) > 0) got += n;
    std::string hex(buf, static_cast<size_t>(got < 0 ? 0 : got));
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
    auto key = FromHex(hex);
    if (!key || key->size() != kKeyBytes) throw ProtectError("La clau de les contrasenyes " + path + " està malmesa");
    return key;
}

void MakeFolders(const std::string& folder) {
    std::string part;
    size_t p = 0;
    while (p != std::string::npos) {
        p = folder.find('/', p + 1);
        part = folder.substr(0, p);
        if (part.empty()) continue;
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw ProtectError("No s'ha pogut crear la carpeta " + part +
                               " per a la clau de les contrasenyes: " + ErrnoText(errno));
    }
}

// Writes a new key file, or answers the key of a file another run wrote first.
std::string WriteKeyFile(const std::string& path, const std::string& key) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) throw ProtectError("Camí de la clau no vàlid: " + path);
    MakeFolders(path.substr(0, slash));
    // The temporary file lies beside the target because link() works only within one file system.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());  // mode 0600
    if (fd < 0)
        throw ProtectError("No s'ha pogut desar la clau de les contrasenyes a " + path + ": " + ErrnoText(errno));
    const std::string text = ToHex(reinterpret_cast<const unsigned char*>(key.data()), key.size()) + "\n";
    int err = 0;
    // The key must be on disk before it gets its final name, so that a crash cannot leave an
    // incomplete file there. A short write counts as a failure.
    if (::fchmod(fd, 0600) != 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(fd) != 0)
        err = errno ? errno : EIO;
    ::close(fd);
    // link() never replaces: when two runs race, the first key wins and both use it.
    if (!err && ::link(tmp.c_str(), path.c_str()) != 0) err = errno;
    ::unlink(tmp.c_str());
    // Another run's key is adopted in place of this one. If its file has vanished again by now,
    // the EEXIST error is reported below.
    if (err == EEXIST) {
        if (auto other = ReadKeyFile(path)) return *other;
    }
    if (err) throw ProtectError("No s'ha pogut desar la clau de les contrasenyes a " + path + ": " + ErrnoText(err));
    return key;
}

// The key in use. With create, a missing key is made and kept; without, a
// missing key answers nullopt.
std::optional<std::string> Key(bool create) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.key) return s.key;
    InitSodium();
    if (s.provider && s.provider->load)
        if (auto k = s.provider->load(); k && k->size() == kKeyBytes) return s.key = *k;
    const std::string path = KeyPathLocked(s);
    if (!path.empty())
        if (auto k = ReadKeyFile(path)) return s.key = *k;
    if (!create) return std::nullopt;
    std::string fresh(kKeyBytes, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(fresh.data()));
    if (s.provider && s.provider->store && s.provider->store(fresh)) return s.key = fresh;
    if (path.empty())
        throw ProtectError(
            "No es troba la carpeta de configuració de l'usuari per desar-hi la clau de les contrasenyes");
    return s.key = WriteKeyFile(path, fresh);
}

}  // namespace

bool IsProtected(std::string_view text) {
    if (text.substr(0, kPrefixLen) != kPrefix) return false;
    const size_t n = text.size() - kPrefixLen;
    if (n < kMinSealedHex || n % 2) return false;
    for (size_t i = kPrefixLen; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

std::string protect(std::string_view password) {
    if (password.empty()) return {};
    const std::string key = *Key(true);
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(password.data()),
                          password.size(), nonce, reinterpret_cast<const unsigned char*>(key.data()));
    return kPrefix + ToHex(nonce, box.size());
}

namespace {

// The clear text of a sealed one, in memory that is wiped after use.
std::optional<SecretText> OpenSealed(std::string_view text, std::string* why) {
    std::optional<std::string> key;
    try {
        key = Key(false);
    } catch (const ProtectError& e) {
        if (why) *why = e.what();
        return std::nullopt;
    }
    if (!key) return std::nullopt;
    auto box = FromHex(text.substr(kPrefixLen));
    if (!box) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box->data());
    SecretText clear;
    clear.Resize(box->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   box->size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key->data())) != 0)
        return std::nullopt;
    return clear;
}

// Every password item of a connection text ("PWD=", and the "PASSWORD=" some
// drivers write back in the completed text), each value replaced by what
// change makes of it as written (braces included). Only the other parts of the
// text are copied: a clear value is read in place.
template <class Change>
std::string EachPassword(const std::string& connect, Change change) {
    std::string out;
    size_t from = 0;
    for (const db::ConnectSpan& s : db::ScanConnectText(connect)) {
        if (!db::IsPasswordKey(std::string_view(connect).substr(s.keyBegin, s.keyEnd - s.keyBegin))) continue;
        auto with = change(std::string_view(connect).substr(s.valueBegin, s.valueEnd - s.valueBegin));
        if (!with) continue;
        out.append(connect, from, s.valueBegin - from);
        out += *with;
        from = s.valueEnd;
    }
    out.append(connect, from, std::string::npos);
    return out;
}

}  // namespace

std::optional<std::string> unprotect(const std::string& text, std::string* why) {
    if (!IsProtected(text)) return text;
    auto clear = OpenSealed(text, why);
    if (!clear) return std::nullopt;
    return std::string(clear->view());
}

// Sealed as written, so that opening gives back the very same text; a value
// kept sealed in memory is opened only for as long as sealing it again takes.
std::string ProtectConnectPassword(const std::string& connect) {
    return EachPassword(connect, [](std::string_view raw) -> std::optional<std::string> {
        if (raw.empty() || IsProtected(raw)) return std::nullopt;
        if (auto kept = OpenInMemory(raw)) return protect(kept->view());
        return protect(raw);
    });
}

std::string UnprotectConnectPassword(const std::string& connect, bool* failed, std::string* why) {
    bool any = false;
    std::string out = EachPassword(connect, [&any, why](std::string_view raw) -> std::optional<std::string> {
        if (raw.empty()) return std::nullopt;
        // A text written before passwords were sealed holds it in clear.
        if (!IsProtected(raw)) return OpenInMemory(raw) ? std::nullopt : std::optional(SealInMemory(raw));
        auto clear = OpenSealed(raw, why);
        if (!clear) any = true;
        return clear ? SealInMemory(clear->view()) : std::string();
    });
    if (failed) *failed = any;
    return out;
}

std::string WithoutConnectPassword(const std::string& connect) {
    return EachPassword(connect, [](std::string_view) -> std::optional<std::string> { return std::string(); });
}

std::string MaskConnectPassword(const std::string& connect) {
    return EachPassword(connect, [](std::string_view raw) -> std::optional<std::string> {
        if (raw.empty()) return std::nullopt;  // an empty password hides nothing
        return std::string("****");
    });
}

// The cached key is dropped so that the next use asks the new provider; a null provider leaves
// only the key file.
void SetKeyProvider(const KeyProvider* provider) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.provider = provider;
    s.key.reset();
}

std::string KeyFilePath() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return KeyPathLocked(s);
}

// An empty path goes back to the default location. The cached key belongs to the old file and is
// dropped with it.
void SetKeyFilePath(const std::string& path) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.keyFile = path;
    s.key.reset();
}

}  // namespace merivo
