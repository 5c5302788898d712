#pragma once
// The batch solver's standard output: text gathered in one buffer and
// written in blocks of a megabyte, numbers formatted in place.
#include <cstdio>
#include <string>
#include <string_view>

namespace merivo {

class OutBuffer {
public:
    explicit OutBuffer(std::FILE* to) : to_(to) { buf_.reserve(kBlock + 4096); }
    ~OutBuffer() { Flush(); }
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;

    void Append(std::string_view s) {
        buf_.append(s);
        if (buf_.size() >= kBlock) Flush();
    }
    void Append(char c) {
        buf_ += c;
        if (buf_.size() >= kBlock) Flush();
    }
    // The shortest text that reads back as the same double; false (nothing
    // written) for a value that is not finite.
    bool Number(double v);
    // Writes what is gathered; false when the stream refused it.
    bool Flush();

private:
    static constexpr size_t kBlock = size_t{1} << 20;
    std::FILE* to_;
    std::string buf_;
    bool ok_ = true;
};

}  // namespace merivo
