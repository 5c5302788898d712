/*
 * Keeps short-lived secrets in libsodium's guarded memory and longer-lived ones as sealed hex
 * text. SealInMemory encrypts a clear text with keys made on first use, and OpenInMemory reverses
 * it into a SecretText, which owns its buffer and releases it through Free. Both share the one
 * Keys() object, so a seal opens only within the process that made it. Growth of a SecretText goes
 * through Reserve, which moves the bytes to a fresh block before the old one is freed.
 */
#include "core/secrets.h"

#include <sodium.h>
#include <sys/prctl.h>

#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace merivo {
namespace {

// Tells a sealed text from any other before its hex is decoded; SealInMemory writes it and
// OpenInMemory strips it.
constexpr std::string_view kSealPrefix = "$mvm$";

// The process's own keys: one seals, the other makes each text's nonce (so a
// text always seals alike). In guarded memory, made once.
struct ProcessKeys {
    unsigned char seal[crypto_secretbox_KEYBYTES];
    unsigned char nonce[crypto_generichash_KEYBYTES];
};

// The static's initialiser runs once even with several threads. If it throws, nothing is stored
// and the next call tries again. The block is kept until the process ends.
const ProcessKeys& Keys() {
    static ProcessKeys* keys = [] {
        if (sodium_init() < 0) throw std::runtime_error("No s'ha pogut iniciar la biblioteca de xifratge");
        auto* k = static_cast<ProcessKeys*>(sodium_malloc(sizeof(ProcessKeys)));
        if (!k) throw std::bad_alloc();
        crypto_secretbox_keygen(k->seal);
        crypto_generichash_keygen(k->nonce);
        // Must follow both keygen calls: a write to this memory from here on faults.
        sodium_mprotect_readonly(k);
        return k;
    }();
    return *keys;
}

}  // namespace

bool MakeNonDumpable() { return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

void WipeSecret(void* data, size_t size) {
    if (data && size) ::explicit_bzero(data, size);
}

void WipeSecret(std::string& text) {
    // The whole buffer: a text that shrank keeps its old end past size().
    WipeSecret(text.data(), text.capacity());
    text.clear();
}

SecretText::SecretText(std::string_view text) { Append(text); }

SecretText::~SecretText() { Free(); }

SecretText::SecretText(SecretText&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    // The source must give up the pointer, or both destructors would free one block.
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        Free();
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    return *this;
}

void SecretText::Free() noexcept {
    if (data_) sodium_free(data_);  // wipes as it frees
    data_ = nullptr;
    size_ = capacity_ = 0;
}

void SecretText::Reserve(size_t n) {
    if (n <= capacity_) return;
    if (sodium_init() < 0) throw std::runtime_error("No s'ha pogut iniciar la biblioteca de xifratge");
    // Capacity starts at 64 and doubles: a request for 100 gives 128. Few moves are then needed
    // when text is appended bit by bit.
    size_t grown = capacity_ < 64 ? 64 : capacity_;
    while (grown < n) grown *= 2;
    // The extra byte holds the closing NUL and is not counted in capacity_.
    auto* fresh = static_cast<char*>(sodium_malloc(grown + 1));
    if (!fresh) throw std::bad_alloc();
    std::memset(fresh, 0, grown + 1);
    if (size_) std::memcpy(fresh, data_, size_);
    // Free() zeroes size_, so the length is saved first and put back with the new block.
    const size_t size = size_;
    Free();
    data_ = fresh;
    size_ = size;
    capacity_ = grown;
}

// The text must not be a view of this object's own bytes, since Reserve may free them before the
// copy.
void SecretText::Append(std::string_view text) {
    if (text.empty()) return;
    Reserve(size_ + text.size());
    std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
    data_[size_] = 0;
}

// Shrinking keeps the block and its capacity, and only moves the NUL.
void SecretText::Resize(size_t n) {
    Reserve(n);
    if (n > size_) std::memset(data_ + size_, 0, n - size_);
    size_ = n;
    if (data_) data_[size_] = 0;
}

std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    std::string out(hex.size() / 2, '\0');
    size_t len = 0;
    const char* end = nullptr;
    // With no ignored characters given, decoding stops at the first non-hex one, so the length and
    // end tests refuse a partly read text.
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), hex.data(), hex.size(), nullptr, &len,
                       &end) != 0 ||
        len != out.size() || end != hex.data() + hex.size())
        return std::nullopt;
    return out;
}

// The box is nonce, MAC, then ciphertext. An 8-byte secret gives 24 + 16 + 8 = 48 bytes, so 96 hex
// digits behind the 5-character prefix. The nonce is a keyed hash of the text itself, which is
// what makes equal texts seal alike.
std::string SealInMemory(std::string_view clear) {
    const ProcessKeys& k = Keys();
    const auto* in = reinterpret_cast<const unsigned char*>(clear.data());
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    crypto_generichash(nonce, crypto_secretbox_NONCEBYTES, in, clear.size(), k.nonce, sizeof k.nonce);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, in, clear.size(), nonce, k.seal);
    // One byte more than the text, for the NUL that sodium_bin2hex writes; pop_back drops it
    // again.
    std::string out(kSealPrefix.size() + 2 * box.size() + 1, '\0');
    std::memcpy(out.data(), kSealPrefix.data(), kSealPrefix.size());
    sodium_bin2hex(out.data() + kSealPrefix.size(), 2 * box.size() + 1, nonce, box.size());
    out.pop_back();
    return out;
}

std::optional<SecretText> OpenInMemory(std::string_view sealed) {
    constexpr size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (sealed.substr(0, kSealPrefix.size()) != kSealPrefix) return std::nullopt;
    const std::optional<std::string> box = FromHex(sealed.substr(kSealPrefix.size()));
    // A box of exactly the overhead is accepted: it is the seal of an empty text.
    if (!box || box->size() < kOverhead) return std::nullopt;
    const ProcessKeys& k = Keys();
    const auto* nonce = reinterpret_cast<const unsigned char*>(box->data());
    SecretText clear;
    clear.Resize(box->size() - kOverhead);
    // Fails when the MAC does not match, as for a changed text or a seal made under another key.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   box->size() - crypto_secretbox_NONCEBYTES, nonce, k.seal) != 0)
        return std::nullopt;
    return clear;
}

}  // namespace merivo
