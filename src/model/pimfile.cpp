#include "model/pimfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <random>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <vector>

#include "core/host.h"
#include "core/regional.h"
#include "core/strings.h"
#include "model/classMyData1.h"
#include "model/protect.h"

namespace merivo {

// ---------------------------------------------------------------- Windows-1252

namespace {

constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char32_t Cp1252ToUnicode(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char32_t>(b);
}

std::optional<unsigned char> UnicodeToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) AppendCodePoint(out, Cp1252ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

char32_t NextCodePoint(std::string_view s, size_t& pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b = byte(pos);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len > 1 && pos + len <= s.size()) {
        char32_t c = b & (0x7F >> len);
        bool ok = true;
        for (size_t i = 1; i < len && ok; ++i) {
            ok = (byte(pos + i) & 0xC0) == 0x80;
            c = (c << 6) | (byte(pos + i) & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && c >= kMin[len] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
            pos += len;
            return c;
        }
    }
    ++pos;
    return len == 1 ? static_cast<char32_t>(b) : Cp1252ToUnicode(b);
}

// ---------------------------------------------------------------- checksum terms

double ChecksumTerm(std::string_view text) {
    double sum = 0;
    for (size_t pos = 0; pos < text.size();) {
        char32_t c = NextCodePoint(text, pos);
        auto code = UnicodeToCp1252(c);
        // A character the code page lacks still counts, by its code point.
        sum += code ? *code : static_cast<double>(c);
    }
    return sum;
}
double ChecksumTerm(const char* text) { return ChecksumTerm(std::string_view(text)); }
double ChecksumTerm(const std::string& text) { return ChecksumTerm(std::string_view(text)); }
double ChecksumTerm(bool flag) { return flag ? 2 : 1; }
double ChecksumTerm(int32_t whole) { return whole; }
double ChecksumTerm(int64_t whole) { return static_cast<double>(whole); }
double ChecksumTerm(double number) { return number; }
double ChecksumTerm(Date date) { return date.day; }

std::string ChecksumText(double checksum) { return regional().FormatGeneral(checksum); }

// ---------------------------------------------------------------- the stored values

namespace {

// Receives the stored values of a definition in file order, line by line.
// The writer and the checksum walk the same values, so they cannot disagree.
class PimSink {
public:
    virtual ~PimSink() = default;
    virtual void Text(const std::string& s) = 0;
    virtual void Whole(int64_t v) = 0;
    virtual void Number(double v) = 0;
    virtual void Flag(bool b) = 0;
    virtual void Day(Date d, double timeTerm) = 0;
    virtual void EndLine() = 0;
};

// A list entry, or an empty one where the list is shorter than its count.
template <class T>
T EntryOr(const std::vector<T>& v, size_t i) {
    return i < v.size() ? v[i] : T{};
}

// What a file held that the definition does not keep: the time of day of
// ldata (the definition keeps whole days) and each restriction's stored
// coefficient count (the definition counts its coefficients). A file's
// checksum covers them as they stood.
struct AsStored {
    double timeTerm = 0;
    std::vector<int16_t> n;  // restriction k's at k - 1
};

void Walk(const classMyData1& d, const std::string& connect, const AsStored& stored, PimSink& s) {
    s.Text(kPimHeader);
    s.EndLine();
    s.Whole(d.tdb);
    s.EndLine();
    s.Text(connect);
    s.EndLine();
    const int g = d.ngest();
    s.Whole(g);
    s.EndLine();
    for (int i = 0; i < g; ++i) {
        const Entrada& e = d.gest_list()[static_cast<size_t>(i)];
        s.Whole(e.id);
        s.Text(e.nom);
        s.Flag(e.sel);
        s.EndLine();
    }
    const int n = d.nfons();
    s.Whole(n);
    s.EndLine();
    for (int i = 0; i < n; ++i) {
        const Entrada& e = d.fons_list()[static_cast<size_t>(i)];
        Interval r = EntryOr(d.R1_list(), static_cast<size_t>(i));
        s.Whole(e.id);
        s.Text(e.nom);
        s.Flag(e.sel);
        s.Number(r.min);
        s.Number(r.max);
        s.EndLine();
    }
    s.Whole(d.tproblem);
    s.EndLine();
    s.Day(d.ldata, stored.timeTerm);
    s.EndLine();
    s.Whole(d.nreturns);
    s.EndLine();
    s.Number(d.lag);
    s.EndLine();
    s.Number(d.lambda);
    s.EndLine();
    s.Number(d.rvalue);
    s.EndLine();
    s.Whole(d.npunts);
    s.EndLine();
    s.Number(d.tint);
    s.EndLine();
    const int r = d.numR2();
    s.Whole(r);
    s.EndLine();
    for (int k = 1; k <= r; ++k) {
        const Restriccio& R = d.R2_list()[static_cast<size_t>(k)];
        s.Text(R.nom);
        s.Whole(static_cast<size_t>(k) <= stored.n.size() ? stored.n[static_cast<size_t>(k - 1)] : R.n());
        s.Number(R.min);
        s.Number(R.max);
        s.EndLine();
        if (n > 0) {
            for (int i = 0; i < n; ++i) s.Number(EntryOr(R.coef, static_cast<size_t>(i)));
            s.EndLine();
        }
    }
    s.Whole(d.suavitzat);
    s.EndLine();
}

class ChecksumSink : public PimSink {
public:
    double sum = 0;
    void Text(const std::string& v) override { sum += ChecksumTerm(v); }
    void Whole(int64_t v) override { sum += ChecksumTerm(v); }
    void Number(double v) override { sum += ChecksumTerm(v); }
    void Flag(bool v) override { sum += ChecksumTerm(v); }
    void Day(Date v, double timeTerm) override { sum += ChecksumTerm(v) + timeTerm; }
    void EndLine() override {}
};

// The Windows-1252 item text of a number: the shortest form that reads back
// to the very same value, so the checksum of a reloaded document cannot drift.
std::string NumberText(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WriterSink : public PimSink {
public:
    std::string out;
    void Text(const std::string& v) override {
        Sep();
        out += '"';
        for (size_t pos = 0; pos < v.size();) {
            char32_t c = NextCodePoint(v, pos);
            auto code = UnicodeToCp1252(c);
            if (c == U'"') {
                out += "\"\"";
            } else if (code && c >= 0x20) {
                out += static_cast<char>(*code);
            } else {
                char buf[24];
                std::snprintf(buf, sizeof buf, "\"&#x%X;", static_cast<unsigned>(c));
                out += buf;
            }
        }
        out += '"';
    }
    void Whole(int64_t v) override {
        Sep();
        out += std::to_string(v);
    }
    void Number(double v) override {
        Sep();
        out += NumberText(v);
    }
    void Flag(bool v) override {
        Sep();
        out += v ? "#TRUE#" : "#FALSE#";
    }
    void Day(Date v, double) override {
        Sep();
        int y, m, dd;
        v.ToYmd(y, m, dd);
        if (y < 0 || y > 9999) throw FileError("La data " + std::to_string(y) + " no es pot desar: l'any ha de tenir quatre xifres");
        char buf[32];
        std::snprintf(buf, sizeof buf, "#%04d-%02d-%02d#", y, m, dd);
        out += buf;
    }
    void EndLine() override {
        out += "\r\n";
        first_ = true;
    }

private:
    void Sep() {
        if (!first_) out += ',';
        first_ = false;
    }
    bool first_ = true;
};

bool IsOdbcText(int32_t tdb, const std::string& connect) {
    if (tdb == 2) return true;
    if (connect.size() < 5) return false;
    std::string head = connect.substr(0, 5);
    for (auto& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return head == "ODBC;";
}

void ShowFileMessage(const std::string& text) {
    host().Message(text, kAppTitle, Icon::Exclamation, Buttons::OK);
}

std::string ErrnoText(int e) { return std::system_category().message(e); }

}  // namespace

double Checksum(const classMyData1& d) {
    ChecksumSink s;
    Walk(d, d.connectstring, AsStored{}, s);
    return s.sum;
}

std::string FormatPIM(const classMyData1& d) {
    std::string connect = d.connectstring;
    if (IsOdbcText(d.tdb, connect)) {
        connect = ProtectConnectPassword(d.connectstring);
        // A text whose password item the reader would not find again (a
        // malformed connection text) must not be written: the file would not open.
        bool failed = false;
        if (UnprotectConnectPassword(connect, &failed) != d.connectstring || failed)
            throw FileError("La contrasenya del text de connexió ODBC no es pot desar protegida: el text de connexió "
                            "no té la forma esperada");
    }
    WriterSink w;
    Walk(d, connect, AsStored{}, w);
    w.Text("");  // reserved
    w.EndLine();
    w.out += NumberText(Checksum(d));
    w.out += "\r\n";
    return std::move(w.out);
}

// ---------------------------------------------------------------- safe writing

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // The close error, if any (a late write error of some file systems).
    int Close() {
        int e = 0;
        if (fd_ >= 0 && ::close(fd_) != 0) e = errno;
        fd_ = -1;
        return e;
    }

private:
    int fd_;
};

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t w = ::write(fd, bytes.data(), bytes.size());
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (w == 0) return EIO;
        bytes.remove_prefix(static_cast<size_t>(w));
    }
    return 0;
}

std::string FolderOf(const std::string& path) {
    auto p = path.find_last_of('/');
    if (p == std::string::npos) return ".";
    if (p == 0) return "/";
    return path.substr(0, p);
}

// The file a save lands in: a symbolic link is followed, so the link stays.
std::string SaveTarget(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string r = real;
            std::free(real);
            return r;
        }
    }
    return path;
}

// Replaces the file at path by bytes in one rename: the new content goes to a
// temporary file in the same folder and reaches the disk first, so any failure
// leaves the previous file exactly as it was. Answers 0 or the errno.
int ReplaceFile(const std::string& path, std::string_view bytes) {
    const std::string target = SaveTarget(path);
    struct stat old{};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return EISDIR;
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or pipe cannot be replaced; it takes the bytes as they come
        // (a pipe nobody reads fails at once instead of blocking).
        Fd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK));
        if (fd.get() < 0) return errno;
        if (int e = WriteAll(fd.get(), bytes)) return e;
        if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return errno;
        return fd.Close();
    }

    const std::string folder = FolderOf(target);
    const size_t slash = target.find_last_of('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device rd;
    std::string tmp;
    int f = -1;
    for (int attempt = 0; attempt < 100 && f < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
        tmp = folder + "/." + base + suffix;
        f = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (f < 0 && errno != EEXIST) return errno;
    }
    if (f < 0) return EEXIST;
    Fd fd(f);

    int e = WriteAll(fd.get(), bytes);
    if (!e && exists) {
        // Keep the file's permissions and owner where the file system lets us;
        // a file system without them is no reason to fail the save.
        (void)!::fchmod(fd.get(), old.st_mode & 07777);
        (void)!::fchown(fd.get(), old.st_uid, old.st_gid);
    }
    if (!e && ::fsync(fd.get()) != 0) e = errno;
    if (int ce = fd.Close(); !e) e = ce;
    if (!e && ::rename(tmp.c_str(), target.c_str()) != 0) e = errno;
    if (e) {
        ::unlink(tmp.c_str());
        return e;
    }
    // Make the rename itself durable.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return 0;
}

}  // namespace

int16_t WritePIM(const classMyData1& d, const std::string& path) {
    std::string bytes;
    try {
        bytes = FormatPIM(d);
    } catch (const std::exception& ex) {
        ShowFileMessage(ex.what());
        return kCancel;
    }
    if (int e = ReplaceFile(path, bytes)) {
        ShowFileMessage("No s'ha pogut desar " + path + ": " + ErrnoText(e));
        return kCancel;
    }
    return kYes;
}

// ---------------------------------------------------------------- reading

namespace {

// The longest line a document can need is a coefficient line of 32767
// numbers; anything far beyond that is not a document.
constexpr size_t kMaxLine = 4u << 20;

class LineReader {
public:
    explicit LineReader(std::streambuf& in) : in_(in) {}

    // The next line without its CR LF (or LF); false at the end of the file.
    bool Next(std::string& line) {
        line.clear();
        bool any = false;
        for (;;) {
            if (pos_ == end_) {
                std::streamsize got = in_.sgetn(buf_.data(), static_cast<std::streamsize>(buf_.size()));
                if (got <= 0) break;
                pos_ = 0;
                end_ = static_cast<size_t>(got);
            }
            any = true;
            const char* b = buf_.data() + pos_;
            const void* nl = std::memchr(b, '\n', end_ - pos_);
            size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - b) : end_ - pos_;
            if (line.size() + take > kMaxLine) throw FileError("Línia " + std::to_string(number_ + 1) + ": massa llarga");
            line.append(b, take);
            pos_ += take;
            if (nl) {
                ++pos_;
                break;
            }
        }
        if (!any) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++number_;
        return true;
    }
    long Number() const { return number_; }

private:
    std::streambuf& in_;
    std::array<char, 65536> buf_{};
    size_t pos_ = 0, end_ = 0;
    long number_ = 0;
};

class MemoryBuf : public std::streambuf {
public:
    MemoryBuf(const char* data, size_t size) {
        char* p = const_cast<char*>(data);
        setg(p, p, p + size);
    }
};

enum class Kind { Text, Raw };
struct Item {
    Kind kind;
    std::string value;  // UTF-8 for texts, the bare token otherwise
};

class Parser {
public:
    explicit Parser(LineReader& r) : r_(r) {}

    // The items of the next line, exactly count of them.
    const std::vector<Item>& Line(size_t count, const char* what) {
        if (!r_.Next(line_))
            throw FileError("Final de fitxer inesperat: falta la línia " + std::to_string(r_.Number() + 1) + " (" + what + ")");
        Split();
        if (items_.size() != count)
            throw FileError(Where() + "s'esperaven " + std::to_string(count) + " elements (" + what + ") i n'hi ha " +
                            std::to_string(items_.size()));
        return items_;
    }

    std::string Text(size_t i) const {
        if (items_[i].kind != Kind::Text) throw Wrong(i, "un text entre cometes");
        return items_[i].value;
    }
    int64_t Whole(size_t i, int64_t lo, int64_t hi) const {
        const std::string& t = Raw(i, "un número enter");
        std::string_view s = t;
        if (!s.empty() && s[0] == '+') s.remove_prefix(1);
        int64_t v = 0;
        auto res = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || res.ec == std::errc::invalid_argument || res.ptr != s.data() + s.size())
            throw Wrong(i, "un número enter");
        if (res.ec == std::errc::result_out_of_range || v < lo || v > hi)
            throw FileError(Where() + "el número " + t + " és fora de l'interval " + std::to_string(lo) + " a " +
                            std::to_string(hi));
        return v;
    }
    int16_t Count(size_t i) const { return static_cast<int16_t>(Whole(i, 0, INT16_MAX)); }
    int16_t Short(size_t i) const { return static_cast<int16_t>(Whole(i, INT16_MIN, INT16_MAX)); }
    int32_t Long(size_t i) const { return static_cast<int32_t>(Whole(i, INT32_MIN, INT32_MAX)); }
    double Number(size_t i) const {
        const std::string& t = Raw(i, "un número");
        std::string_view s = t;
        if (!s.empty() && s[0] == '+') s.remove_prefix(1);
        double v = 0;
        auto res = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size()) throw Wrong(i, "un número");
        return v;
    }
    bool Flag(size_t i) const {
        const std::string& t = Raw(i, "un valor lògic (#TRUE# o #FALSE#)");
        if (t == "#TRUE#") return true;
        if (t == "#FALSE#") return false;
        throw Wrong(i, "un valor lògic (#TRUE# o #FALSE#)");
    }
    // A date with its time of day as the checksum counts it.
    Date Day(size_t i, double& timeTerm) const {
        const char* what = "una data (#AAAA-MM-DD#)";
        const std::string& t = Raw(i, what);
        auto digits = [&](size_t at, size_t len, int& out) {
            if (at + len > t.size()) return false;
            out = 0;
            for (size_t k = at; k < at + len; ++k) {
                if (t[k] < '0' || t[k] > '9') return false;
                out = out * 10 + (t[k] - '0');
            }
            return true;
        };
        int y, m, dd, hh = 0, mi = 0, ss = 0;
        bool ok = (t.size() == 12 || t.size() == 21) && t.front() == '#' && t.back() == '#' && digits(1, 4, y) &&
                  t[5] == '-' && digits(6, 2, m) && t[8] == '-' && digits(9, 2, dd);
        if (ok && t.size() == 21)
            ok = t[11] == ' ' && digits(12, 2, hh) && t[14] == ':' && digits(15, 2, mi) && t[17] == ':' &&
                 digits(18, 2, ss) && hh < 24 && mi < 60 && ss < 60;
        static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (ok) {
            bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            ok = m >= 1 && m <= 12 && dd >= 1 && dd <= mdays[m - 1] + (m == 2 && leap ? 1 : 0);
        }
        if (!ok) throw Wrong(i, what);
        Date d = Date::FromYmd(y, m, dd);
        // Before day 0 the old date serial runs backwards within the day.
        double frac = (hh * 3600.0 + mi * 60.0 + ss) / 86400.0;
        timeTerm = d.day < 0 ? -frac : frac;
        return d;
    }
    // An unquoted item as it stands.
    std::string Token(size_t i) const { return items_[i].kind == Kind::Raw ? items_[i].value : std::string(); }
    std::string Where() const { return "Línia " + std::to_string(r_.Number()) + ": "; }

private:
    const std::string& Raw(size_t i, const char* what) const {
        if (items_[i].kind != Kind::Raw) throw Wrong(i, what);
        return items_[i].value;
    }
    FileError Wrong(size_t i, const char* what) const {
        return FileError(Where() + "l'element " + std::to_string(i + 1) + " no és " + what);
    }

    void Split() {
        items_.clear();
        const std::string& s = line_;
        size_t p = 0;
        auto blanks = [&] {
            while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
        };
        for (;;) {
            blanks();
            Item it{Kind::Raw, {}};
            if (p < s.size() && s[p] == '"') {
                it.kind = Kind::Text;
                it.value = QuotedText(p);
                blanks();
            } else {
                size_t start = p;
                while (p < s.size() && s[p] != ',') ++p;
                size_t stop = p;
                while (stop > start && (s[stop - 1] == ' ' || s[stop - 1] == '\t')) --stop;
                it.value = s.substr(start, stop - start);
            }
            items_.push_back(std::move(it));
            if (p == s.size()) break;
            if (s[p] != ',') throw FileError(Where() + "després del text " + std::to_string(items_.size()) + " hi ha " +
                                             "caràcters que no són una coma");
            ++p;
        }
        // An empty line holds no item at all.
        if (items_.size() == 1 && items_[0].kind == Kind::Raw && items_[0].value.empty()) items_.clear();
    }

    // The text of the quoted item at p (p on the opening quote); p ends past
    // the closing quote.
    std::string QuotedText(size_t& p) {
        const std::string& s = line_;
        std::string out;
        ++p;
        for (;;) {
            if (p >= s.size()) throw FileError(Where() + "falten les cometes que tanquen el text");
            char c = s[p];
            if (c != '"') {
                AppendCodePoint(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
                ++p;
                continue;
            }
            if (p + 1 < s.size() && s[p + 1] == '"') {
                out += '"';
                p += 2;
                continue;
            }
            if (p + 1 < s.size() && s[p + 1] == '&') {
                size_t q = p + 2;
                if (q + 1 >= s.size() || s[q] != '#' || s[q + 1] != 'x') throw FileError(Where() + "caràcter codificat incorrecte");
                q += 2;
                uint32_t cp = 0;
                size_t nd = 0;
                while (q < s.size() && std::isxdigit(static_cast<unsigned char>(s[q])) && nd < 7) {
                    cp = cp * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(s[q])) ? s[q] - '0'
                                                                                     : (std::tolower(s[q]) - 'a' + 10));
                    ++q;
                    ++nd;
                }
                if (nd == 0 || nd > 6 || q >= s.size() || s[q] != ';' || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    throw FileError(Where() + "caràcter codificat incorrecte");
                AppendCodePoint(out, cp);
                p = q + 1;
                continue;
            }
            ++p;  // the closing quote
            return out;
        }
    }

    LineReader& r_;
    std::string line_;
    std::vector<Item> items_;
};

// Everything a file holds, read before any of it reaches the definition.
struct PimContent {
    int32_t tdb = 0;
    std::string connectstring;
    std::vector<Entrada> gest;
    std::vector<Entrada> fons;
    std::vector<Interval> R1;
    int32_t tproblem = 0;
    Date ldata;
    AsStored stored;
    int16_t nreturns = 0;
    double lag = 0, lambda = 0, rvalue = 0;
    int16_t npunts = 0;
    double tint = 0;
    std::vector<Restriccio> R2;  // 1 ... r
    int32_t suavitzat = 0;
    std::string LogTxt;
    bool unchecked = false;
    double checksum = 0;
};

// Reserve for a count read from the file, but never more than a file could
// fill: the lines have to be there for the entries to exist.
template <class T>
void ReserveFor(std::vector<T>& v, int count) {
    v.reserve(static_cast<size_t>(std::min(count, 1024)));
}

enum class Header { Ok, NotPim };

Header ReadContent(LineReader& lines, PimContent& c) {
    Parser p(lines);
    std::string first;
    if (!lines.Next(first)) return Header::NotPim;
    if (first != std::string("\"") + kPimHeader + "\"") return Header::NotPim;

    p.Line(1, "tipus de base de dades");
    c.tdb = p.Long(0);
    p.Line(1, "connexió");
    c.connectstring = p.Text(0);
    if (IsOdbcText(c.tdb, c.connectstring)) {
        bool failed = false;
        c.connectstring = UnprotectConnectPassword(c.connectstring, &failed);
        if (failed)
            throw FileError("La contrasenya de la base de dades d'aquest document està protegida per a un altre usuari "
                            "i no es pot llegir");
    }
    p.Line(1, "nombre de gestores");
    const int g = p.Count(0);
    ReserveFor(c.gest, g);
    for (int i = 0; i < g; ++i) {
        p.Line(3, "gestora");
        c.gest.push_back({p.Long(0), p.Text(1), p.Flag(2)});
    }
    p.Line(1, "nombre de fons");
    const int n = p.Count(0);
    ReserveFor(c.fons, n);
    ReserveFor(c.R1, n);
    for (int i = 0; i < n; ++i) {
        p.Line(5, "fons");
        c.fons.push_back({p.Long(0), p.Text(1), p.Flag(2)});
        c.R1.push_back({p.Number(3), p.Number(4)});
    }
    p.Line(1, "tipus de problema");
    c.tproblem = p.Long(0);
    p.Line(1, "última data");
    c.ldata = p.Day(0, c.stored.timeTerm);
    p.Line(1, "número de returns");
    c.nreturns = p.Short(0);
    p.Line(1, "lag");
    c.lag = p.Number(0);
    p.Line(1, "lambda");
    c.lambda = p.Number(0);
    p.Line(1, "valor fixat");
    c.rvalue = p.Number(0);
    p.Line(1, "punts de la frontera");
    c.npunts = p.Short(0);
    p.Line(1, "tipus d'interès");
    c.tint = p.Number(0);
    p.Line(1, "nombre de restriccions");
    const int r = p.Count(0);
    ReserveFor(c.R2, r);
    for (int k = 0; k < r; ++k) {
        p.Line(4, "restricció");
        Restriccio R;
        R.nom = p.Text(0);
        c.stored.n.push_back(p.Short(1));
        R.min = p.Number(2);
        R.max = p.Number(3);
        if (n > 0) {
            p.Line(static_cast<size_t>(n), "coeficients");
            R.coef.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) R.coef[static_cast<size_t>(i)] = p.Number(static_cast<size_t>(i));
        }
        c.R2.push_back(std::move(R));
    }
    p.Line(1, "suavitzat");
    c.suavitzat = p.Long(0);
    p.Line(1, "text reservat");
    c.LogTxt = p.Text(0);
    p.Line(1, "checksum");
    c.unchecked = p.Token(0) == kPimUncheckedChecksum;
    if (!c.unchecked) c.checksum = p.Number(0);
    return Header::Ok;
}

void Commit(PimContent& c, classMyData1& d) {
    d.tdb = c.tdb;
    d.connectstring = std::move(c.connectstring);
    d.gest_list() = std::move(c.gest);
    d.fons_list() = std::move(c.fons);
    d.R1_list() = std::move(c.R1);
    d.tproblem = c.tproblem;
    d.ldata = c.ldata;
    d.nreturns = c.nreturns;
    d.lag = c.lag;
    d.lambda = c.lambda;
    d.rvalue = c.rvalue;
    d.npunts = c.npunts;
    d.tint = c.tint;
    auto& R2 = d.R2_list();
    Restriccio templ = R2.empty() ? TemplateRestriction() : R2.front();
    R2.clear();
    R2.reserve(c.R2.size() + 1);
    R2.push_back(std::move(templ));
    for (auto& r : c.R2) R2.push_back(std::move(r));
    d.suavitzat = c.suavitzat;
    d.LogTxt = std::move(c.LogTxt);
}

int16_t ReadFrom(classMyData1& d, std::streambuf& in) {
    LineReader lines(in);
    PimContent c;
    try {
        if (ReadContent(lines, c) == Header::NotPim) {
            ShowFileMessage(d.nomdoc + " no és un fitxer PIM");
            return kNo;
        }
    } catch (const std::exception& ex) {
        ShowFileMessage(ex.what());
        return kCancel;
    }
    Commit(c, d);
    if (!c.unchecked) {
        ChecksumSink s;
        Walk(d, d.connectstring, c.stored, s);
        if (ChecksumText(s.sum) != ChecksumText(c.checksum)) {
            ShowFileMessage(d.nomdoc + " és un fitxer PIM invàlid");
            return kNo;
        }
    }
    return kYes;
}

}  // namespace

int16_t ReadPIMText(classMyData1& d, std::string_view bytes) {
    MemoryBuf buf(bytes.data(), bytes.size());
    return ReadFrom(d, buf);
}

int16_t ReadPIM(classMyData1& d, const std::string& path) {
    // Only a regular file is a document; a pipe or device could block forever.
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ShowFileMessage("No es pot obrir " + path + ": " +
                        (S_ISDIR(st.st_mode) ? ErrnoText(EISDIR) : std::string("no és un fitxer normal")));
        return kCancel;
    }
    std::filebuf file;
    if (!file.open(path, std::ios::in | std::ios::binary)) {
        int e = errno;
        ShowFileMessage("No es pot obrir " + path + ": " + ErrnoText(e ? e : ENOENT));
        return kCancel;
    }
    int16_t r = ReadFrom(d, file);
    file.close();
    if (r != kYes) return r;

    if (CheckDatabase(d.tdb, d.connectstring) != kYes) {
        host().Message("No es possible obrir la base de dades", kAppTitle, Icon::None, Buttons::OK);
        return kCancel;
    }
    d.LoadDB(d.tdb, d.connectstring);
    return kYes;
}

// ---------------------------------------------------------------- the document's file commands

int classMyData1::SaveFile(const std::string& filename) {
    const std::string old = nomdoc;
    if (!filename.empty()) {
        nomdoc = filename;
    } else if (!HasFolderSeparator(nomdoc)) {
        auto chosen = host().AskSaveFileName(LoadResString(1152), LoadResString(1151), FileBaseName(nomdoc));
        if (!chosen) return kCancel;
        if (chosen->empty()) return kNo;
        nomdoc = *chosen;
    }
    if (WritePIM(*this, nomdoc) == kYes) return kYes;
    nomdoc = old;
    return kCancel;
}

int classMyData1::LoadFile(const std::string& filename) {
    nomdoc = filename;
    return ReadPIM(*this, nomdoc) == kYes ? kYes : kNo;
}

}  // namespace merivo
