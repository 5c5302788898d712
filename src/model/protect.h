#pragma once
// Protection of stored passwords: a per-user secret key (desktop keyring when
// the program provides one, else a 0600 key file in the user's config folder)
// seals the password with libsodium; the sealed form is hex text behind a fixed
// prefix that no clear password starts with.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace merivo {

// No key could be found or kept: the message says why, in the program's words.
class ProtectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sealed form of a password (empty stays empty). Throws ProtectError when
// no key can be had; a password is never handed back in clear instead.
std::string protect(std::string_view password);
// The clear password: a sealed text is opened, any other text passes through as
// it stands. nullopt when a sealed text cannot be opened (another user's key,
// damaged text); then, when the key itself is at fault (a damaged or
// unreadable key file), why gets the message that says so. The answer is a
// copy in clear: for showing and comparing, never on the way to a connection.
std::optional<std::string> unprotect(const std::string& text, std::string* why = nullptr);
bool IsProtected(std::string_view text);

// The "PWD=" item of an ODBC connection text, protected for a file or the
// settings, or restored from there to the form kept in memory (sealed for this
// process, as SealConnectText keeps it; a clear value of an old file is sealed
// so too). The text to protect may hold its password in either form. A text
// without that item is returned unchanged. Restoring a value that cannot be
// opened leaves the password empty and sets *failed (and *why, as unprotect).
std::string ProtectConnectPassword(const std::string& connect);
std::string UnprotectConnectPassword(const std::string& connect, bool* failed = nullptr, std::string* why = nullptr);
// The text with the value of its "PWD=" item emptied (for when it cannot be sealed).
std::string WithoutConnectPassword(const std::string& connect);
// The text as a window shows it: every non-empty password value (clear or
// sealed, braces included) becomes "****", whatever its length.
std::string MaskConnectPassword(const std::string& connect);

// Where the key lives. The desktop installs a keyring-backed provider; without
// one the key file is used. load answers the key (32 raw bytes) or nullopt;
// store keeps a new one and answers whether it could.
struct KeyProvider {
    std::function<std::optional<std::string>()> load;
    std::function<bool(const std::string&)> store;
};
void SetKeyProvider(const KeyProvider* provider);  // nullptr = key file
// The key file's path (tests point it at a temporary folder).
std::string KeyFilePath();
void SetKeyFilePath(const std::string& path);

}  // namespace merivo
