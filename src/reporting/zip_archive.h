#pragma once
// A zip archive built in memory, its entries deflated as their data arrives,
// so a large entry never sits in memory uncompressed. No zip64: an archive
// that would pass the 32-bit sizes of the plain format is refused.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace merivo {

class ZipArchive {
public:
    static constexpr uint64_t kPlainLimit = 0xFFFFFFFFu;

    // level: zlib's 1 (fastest) ... 9 (smallest). limit: the largest size of
    // an entry or of the archive (a smaller one only where it is tried out).
    explicit ZipArchive(int level = 1, uint64_t limit = kPlainLimit);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Starts an entry (ending the one before); its data goes through Write.
    // Each answers false once anything has failed; error() says what.
    bool Begin(std::string name);
    bool Write(std::string_view data);
    // The whole archive, or empty on a failure.
    std::string Finish();

    const std::string& error() const { return error_; }

private:
    struct Entry {
        std::string name;
        uint32_t crc = 0;
        uint64_t packed = 0, size = 0, offset = 0;
    };
    struct Deflater;

    bool End();
    bool Deflate(std::string_view data, bool last);
    bool Fail(std::string why);
    bool Fits(uint64_t n) const { return n <= limit_; }

    std::unique_ptr<Deflater> z_;
    int level_;
    uint64_t limit_;
    uint16_t time_ = 0, date_ = 0;  // MS-DOS form, local time
    std::string out_;
    std::vector<Entry> entries_;
    bool open_ = false;
    std::string error_;
};

}  // namespace merivo
