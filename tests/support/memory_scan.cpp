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
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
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

bool MaskedPassword::At(const unsigned char* p, bool utf16) const {
    const size_t step = utf16 ? 2 : 1;
    for (size_t i = 0; i < masked_.size(); ++i) {
        if ((p[i * step] ^ kMask) != masked_[i]) return false;
        if (utf16 && p[i * step + 1] != 0) return false;
    }
    return true;
}

std::vector<std::string> FindInOwnMemory(const MaskedPassword& password, bool utf16) {
    const size_t span = password.size() * (utf16 ? 2 : 1);
    constexpr size_t kChunk = 1 << 20;
    // The scan's own buffer is mapped apart and skipped.
    auto* buf = static_cast<unsigned char*>(
        ::mmap(nullptr, kChunk + span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (buf == MAP_FAILED) throw std::runtime_error("mmap failed");
    const auto own = reinterpret_cast<uintptr_t>(buf);
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0) throw std::runtime_error("cannot open /proc/self/mem");

    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(maps, line)) lines.push_back(line);
    for (const std::string& l : lines) {
        uintptr_t begin = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(l.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3 || perms[0] != 'r') continue;
        if (begin == own || l.find("[vvar") != std::string::npos || l.find("[vsyscall]") != std::string::npos) continue;
        for (uintptr_t at = begin; at < end; at += kChunk) {
            const size_t want = std::min<uintptr_t>(kChunk + span, end - at);
            const ssize_t got = ::pread(mem, buf, want, static_cast<off_t>(at));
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
                    found.push_back(where.str());
                }
            }
        }
    }
    ::close(mem);
    WipeSecret(buf, kChunk + span);
    ::munmap(buf, kChunk + span);
    return found;
}

std::vector<std::string> FindOursInOwnMemory(const MaskedPassword& password, bool utf16) {
    std::vector<std::string> ours;
    for (std::string& where : FindInOwnMemory(password, utf16)) {
        const size_t open = where.rfind(" [");
        const size_t stars = where.find('*', open);
        const std::string before = where.substr(open + 2, stars - open - 2);
        const bool drivers = !utf16 && before.size() >= 4 && before.compare(before.size() - 4, 4, "PWD=") == 0 &&
                             before.find("ODBC;") == std::string::npos;
        if (!drivers) ours.push_back(std::move(where));
    }
    return ours;
}

}  // namespace merivo::test
