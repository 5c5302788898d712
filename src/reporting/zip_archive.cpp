/*
 * Builds the archive in one growing string, out_, with deflate writing directly onto its end. An
 * entry starts as a local header whose checksum and sizes are zero; its data is compressed and
 * counted piece by piece, and End goes back to fill in the three numbers. Finish closes the last
 * entry and adds the central directory from the entries noted along the way. One zlib stream
 * serves the entries in turn, so only the last entry can be open.
 */
#include "reporting/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>

namespace merivo {

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50, kCentralHeader = 0x02014b50, kEndOfCentral = 0x06054b50;
constexpr uint16_t kVersion = 20, kDeflated = 8;
constexpr size_t kCrcAt = 14;  // within a local header
constexpr uint16_t kMostEntries = 0xFFFF;

// Low byte first, as the zip format wants: kLocalHeader goes out as 50 4B 03 04.
void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint64_t v) {
    Put16(out, static_cast<uint32_t>(v & 0xFFFF));
    Put16(out, static_cast<uint32_t>((v >> 16) & 0xFFFF));
}
void Set32(std::string& out, size_t at, uint64_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

struct ZipArchive::Deflater {
    z_stream s{};
    bool ready = false;
    ~Deflater() {
        if (ready) deflateEnd(&s);
    }
};

ZipArchive::ZipArchive(int level, uint64_t limit)
    : z_(std::make_unique<Deflater>()), level_(level), limit_(limit < kPlainLimit ? limit : kPlainLimit) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    if (localtime_r(&now, &t) && t.tm_year >= 80) {
        // Seconds are halved to fit five bits: 13:45:30 gives 26624 + 1440 + 15 = 28079.
        time_ = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
        date_ = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    } else {
        date_ = (1 << 5) | 1;  // 1 January 1980, the format's first day
    }
}

ZipArchive::~ZipArchive() = default;

bool ZipArchive::Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    open_ = false;
    return false;
}

bool ZipArchive::Begin(std::string name) {
    if (!error_.empty() || !End()) return false;
    // The end record counts the entries in 16 bits.
    if (entries_.size() >= kMostEntries) return Fail("massa fitxers dins l'arxiu");
    if (!z_->ready) {
        // Negative window bits ask for raw deflate data, without zlib's own header and checksum,
        // which have no place in a zip entry.
        if (deflateInit2(&z_->s, level_, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            return Fail("no s'ha pogut començar la compressió");
        // Set only after a successful init, because the destructor calls deflateEnd on the
        // strength of it.
        z_->ready = true;
    } else if (deflateReset(&z_->s) != Z_OK) {
        return Fail("no s'ha pogut començar la compressió");
    }
    Entry e;
    e.name = std::move(name);
    e.offset = out_.size();
    Put32(out_, kLocalHeader);
    Put16(out_, kVersion);
    Put16(out_, 0);  // flags: sizes in this header, patched at the end
    Put16(out_, kDeflated);
    Put16(out_, time_);
    Put16(out_, date_);
    Put32(out_, 0);  // CRC-32
    Put32(out_, 0);  // compressed size
    Put32(out_, 0);  // size
    Put16(out_, static_cast<uint32_t>(e.name.size()));
    Put16(out_, 0);  // no extra field
    out_ += e.name;
    entries_.push_back(std::move(e));
    open_ = true;
    return true;
}

bool ZipArchive::Write(std::string_view data) {
    if (!open_) return error_.empty() ? Fail("cap fitxer començat dins l'arxiu") : false;
    Entry& e = entries_.back();
    e.size += data.size();
    if (!Fits(e.size)) return Fail("el llibre passaria de 4 GB");
    // zlib takes at most 4 GB at once.
    while (data.size() > 0) {
        const size_t n = std::min<size_t>(data.size(), 1u << 30);
        e.crc = static_cast<uint32_t>(crc32(e.crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n)));
        if (!Deflate(data.substr(0, n), false)) return false;
        data.remove_prefix(n);
    }
    return true;
}

bool ZipArchive::Deflate(std::string_view data, bool last) {
    z_stream& s = z_->s;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
        // Straight into the archive: room at its end, cut back to what came.
        const size_t at = out_.size();
        const size_t room = std::clamp<size_t>(deflateBound(&s, s.avail_in), 1u << 16, 4u << 20);
        // Growing may move the string, so next_out is taken afresh from at in each turn. The room
        // is 64 KB for small input and at most 4 MB; longer output takes more turns.
        out_.resize(at + room);
        s.next_out = reinterpret_cast<Bytef*>(out_.data() + at);
        s.avail_out = static_cast<uInt>(room);
        const int rc = deflate(&s, flush);
        out_.resize(at + room - s.avail_out);
        if (rc == Z_STREAM_ERROR) return Fail("la compressió ha fallat");
        if (!Fits(out_.size())) return Fail("el llibre passaria de 4 GB");
        // Before the end, zlib may hold back input it has taken until a later call. With last,
        // Z_OK only means the room ran out, so the loop goes on until the stream has ended.
        if (last ? rc == Z_STREAM_END : s.avail_in == 0) return true;
    }
}

bool ZipArchive::End() {
    // Nothing to close is no failure, which lets the first Begin and an archive without entries
    // through.
    if (!open_) return error_.empty();
    if (!Deflate({}, true)) return false;
    open_ = false;
    Entry& e = entries_.back();
    // 30 is the fixed part of the local header: an entry at 100 with an 8-byte name, in a string
    // now 638 long, has 638 - 100 - 30 - 8 = 500 compressed bytes.
    e.packed = out_.size() - e.offset - 30 - e.name.size();
    Set32(out_, e.offset + kCrcAt, e.crc);
    Set32(out_, e.offset + kCrcAt + 4, e.packed);
    Set32(out_, e.offset + kCrcAt + 8, e.size);
    return true;
}

std::string ZipArchive::Finish() {
    if (!End()) return {};
    const uint64_t directory = out_.size();
    for (const Entry& e : entries_) {
        Put32(out_, kCentralHeader);
        Put16(out_, kVersion);  // made by: MS-DOS attributes, version 2.0
        Put16(out_, kVersion);
        Put16(out_, 0);
        Put16(out_, kDeflated);
        Put16(out_, time_);
        Put16(out_, date_);
        Put32(out_, e.crc);
        Put32(out_, e.packed);
        Put32(out_, e.size);
        Put16(out_, static_cast<uint32_t>(e.name.size()));
        Put16(out_, 0);  // extra field
        Put16(out_, 0);  // comment
        Put16(out_, 0);  // disk
        Put16(out_, 0);  // internal attributes
        Put32(out_, 0);  // external attributes
        Put32(out_, e.offset);
        out_ += e.name;
    }
    const uint64_t directorySize = out_.size() - directory;
    Put32(out_, kEndOfCentral);
    Put16(out_, 0);
    Put16(out_, 0);
    Put16(out_, static_cast<uint32_t>(entries_.size()));
    Put16(out_, static_cast<uint32_t>(entries_.size()));
    Put32(out_, directorySize);
    Put32(out_, directory);
    Put16(out_, 0);  // comment
    // Put32 keeps only the low 32 bits, so an offset too large was written cut; the archive is
    // then over the limit as well and is dropped here.
    if (!Fits(out_.size())) {
        Fail("el llibre passaria de 4 GB");
        return {};
    }
    return std::move(out_);
}

}  // namespace merivo
