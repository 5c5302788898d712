/*
 * Searches the readable memory of this process for a password that is itself kept only XORed with
 * a constant. Scan lists the mappings, reads each in chunks into a buffer of its own and records
 * every match with the text before it. FindInOwnMemory returns all the matches, while
 * FindOursInOwnMemory uses that text to leave some out.
 */
#include "support/memory_scan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace merivo::test {
namespace {

constexpr unsigned char kMask = 0xA5;

}  // namespace

MaskedPassword::MaskedPassword(size_t length) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    // Both bounds are included: the array has 62 characters and a NUL, so sizeof is 63 and the
    // last index is 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    // These two are added whatever the length, so a length below 2 still gives two characters and
    // First() has a byte to read.
    masked_.push_back(static_cast<unsigned char>('Z' ^ kMask));
    masked_.push_back(static_cast<unsigned char>('q' ^ kMask));
    while (masked_.size() < length) masked_.push_back(static_cast<unsigned char>(kChars[pick(rd)] ^ kMask));
}

SecretText MaskedPassword::Clear() const {
    SecretText out;
    for (unsigned char m : masked_) out.Append(static_cast<char>(m ^ kMask));
    return out;
}

char MaskedPassword::CharAt(size_t i) const { return static_cast<char>(masked_.at(i) ^ kMask); }

unsigned char MaskedPassword::First() const { return static_cast<unsigned char>(masked_[0] ^ kMask); }

// The caller must have size() bytes readable at p, or twice that for UTF-16, which is matched as
// little-endian with a zero high byte. Memory is masked for the comparison, so the password is
// never unmasked here.
bool MaskedPassword::At(const unsigned char* p, bool utf16) const {
    const size_t step = utf16 ? 2 : 1;
    for (size_t i = 0; i < masked_.size(); ++i) {
        if ((p[i * step] ^ kMask) != masked_[i]) return false;
        if (utf16 && p[i * step + 1] != 0) return false;
    }
    return true;
}

namespace {

struct Copy {
    std::string where;
    // The text it ends, back to the NUL before it (all of it when the scan's
    // chunk starts first, which then holds it whole or not at all).
    std::string before;
    bool whole = false;
};

std::vector<Copy> Scan(const MaskedPassword& password, bool utf16) {
    const size_t span = password.size() * (utf16 ? 2 : 1);
    constexpr size_t kChunk = 1 << 20;
    // The scan's own buffer is mapped apart and skipped.
    auto* buf = static_cast<unsigned char*>(
        ::mmap(nullptr, kChunk + span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (buf == MAP_FAILED) throw std::runtime_error("mmap failed");
    const auto own = reinterpret_cast<uintptr_t>(buf);
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0) throw std::runtime_error("cannot open /proc/self/mem");

    std::vector<Copy> found;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    // The list is complete before the scan starts, so memory allocated for hits cannot change it
    // midway.
    std::vector<std::string> lines;
    while (std::getline(maps, line)) lines.push_back(line);
    for (const std::string& l : lines) {
        uintptr_t begin = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(l.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3 || perms[0] != 'r') continue;
        if (begin == own || l.find("[vvar") != std::string::npos || l.find("[vsyscall]") != std::string::npos) continue;
        for (uintptr_t at = begin; at < end; at += kChunk) {
            // Reads span bytes beyond the chunk, so a copy crossing the boundary is seen whole.
            // The i < kChunk limit below leaves a copy starting in that extra part to the next
            // chunk, which keeps it from being counted twice.
            const size_t want = std::min<uintptr_t>(kChunk + span, end - at);
            const ssize_t got = ::pread(mem, buf, want, static_cast<off_t>(at));
            // Gives up the rest of this region only; the next one is still read.
            if (got <= 0) break;
            const size_t n = static_cast<size_t>(got);
            const unsigned char first = password.First();
            for (size_t i = 0; i + span <= n && i < kChunk; ++i) {
                const void* hit = std::memchr(buf + i, first, std::min(n - span + 1, kChunk) - i);
                if (!hit) break;
                i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - buf);
                if (password.At(buf + i, utf16)) {
                    std::ostringstream where;
                    where << l << " +0x" << std::hex << (at + i - begin);
                    // What lies around it says whose copy it is.
                    where << " [";
                    for (size_t k = i >= 96 ? i - 96 : 0; k < std::min(n, i + span + 96); ++k) {
                        const unsigned char c = (k >= i && k < i + span) ? '*' : buf[k];
                        where << (c >= 32 && c < 127 ? static_cast<char>(c) : '.');
                    }
                    where << "]";
                    size_t from = i;
                    while (from > 0 && buf[from - 1] != 0 && i - from < 4096) --from;
                    // The last field is true only if the walk back ended at a NUL, not at the
                    // buffer's start or the 4096 limit.
                    found.push_back({where.str(), std::string(reinterpret_cast<const char*>(buf + from), i - from),
                                     from > 0 && buf[from - 1] == 0});
                }
            }
        }
    }
    ::close(mem);
    // The buffer held raw memory, matches included, so it is wiped before it is given back.
    WipeSecret(buf, kChunk + span);
    ::munmap(buf, kChunk + span);
    return found;
}

}  // namespace

std::vector<std::string> FindInOwnMemory(const MaskedPassword& password, bool utf16) {
    std::vector<std::string> found;
    for (Copy& c : Scan(password, utf16)) found.push_back(std::move(c.where));
    return found;
}

std::vector<std::string> FindOursInOwnMemory(const MaskedPassword& password, bool utf16) {
    std::vector<std::string> ours;
    for (Copy& c : Scan(password, utf16)) {
        const std::string& b = c.before;
        // "DSN=x;PWD=" before a match drops it, "ODBC;DSN=x;PWD=" keeps it. Text not seen back to
        // its NUL, and any UTF-16 match, is kept too.
        const bool drivers = !utf16 && c.whole && b.size() >= 4 && b.compare(b.size() - 4, 4, "PWD=") == 0 &&
                             b.find("ODBC;") == std::string::npos;
        if (!drivers) ours.push_back(std::move(c.where));
    }
    return ours;
}

}  // namespace merivo::test
