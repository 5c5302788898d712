#pragma once
// Keeping database passwords out of what a crash or a debugger can read.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace merivo {

// At the start of main: no core file, and no debugger of the same user, can
// read this program's memory. False when the system refused.
bool MakeNonDumpable();

// Overwrites memory that held a password in clear (the compiler keeps the
// writes), then empties the text.
void WipeSecret(void* data, size_t size);
void WipeSecret(std::string& text);

// A text that holds a secret in clear for as long as one call needs it: kept
// in locked memory, wiped when it grows (no old copy is left behind) and when
// it goes. It cannot be copied, only moved. Always ends in a NUL.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text);
    ~SecretText();
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    void Append(std::string_view text);
    void Append(char c) { Append(std::string_view(&c, 1)); }
    // n bytes, the new ones zero (a buffer for a call to fill).
    void Resize(size_t n);
    char* data() { return data_ ? data_ : empty_; }
    const char* data() const { return data_ ? data_ : empty_; }
    const char* c_str() const { return data(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data(), size_}; }

private:
    void Reserve(size_t n);
    void Free() noexcept;
    char* data_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
    char empty_[1] = {0};
};

// The bytes a hex text (lower or upper case) spells; nullopt for any other text.
std::optional<std::string> FromHex(std::string_view hex);

// A secret sealed with a key this process makes for itself and never writes
// anywhere: hex text behind a prefix of its own, so that what is kept in
// memory holds no password in clear. The same text always gives the same
// seal, so sealed texts compare as their clear texts do.
std::string SealInMemory(std::string_view clear);
// The clear text of a seal made by this process; nullopt for any other text.
std::optional<SecretText> OpenInMemory(std::string_view sealed);

}  // namespace merivo
