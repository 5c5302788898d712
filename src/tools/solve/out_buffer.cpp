/*
 * Formats doubles as text, gathers it in a buffer and passes that to the stream; a failed write
 * stays recorded in ok_.
 */
#include "tools/solve/out_buffer.h"

#include <charconv>
#include <cmath>

namespace merivo {

bool OutBuffer::Number(double v) {
    if (!std::isfinite(v)) return false;
    // Most weights of a frontier are exactly zero.
    if (v == 0) {
        // Zero compares equal to -0, so the sign bit decides.
        Append(std::signbit(v) ? "-0" : "0");
        return true;
    }
    char b[32];
    const auto [end, ec] = std::to_chars(b, b + sizeof b, v);
    if (ec != std::errc()) return false;
    Append(std::string_view(b, static_cast<size_t>(end - b)));
    return true;
}

bool OutBuffer::Flush() {
    if (!buf_.empty()) {
        // fwrite stands before ok_, so later blocks are still tried after a failure.
        ok_ = std::fwrite(buf_.data(), 1, buf_.size(), to_) == buf_.size() && ok_;
        buf_.clear();
    }
    return ok_;
}

}  // namespace merivo
