// The document file's reader: lines and items of the file into a content
// record, which reaches the definition only when the whole file has been read.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/appdir.h"
#include "core/cp1252.h"
#include "core/files.h"
#include "core/host.h"
#include "core/strings.h"
#include "model/definition.h"
#include "model/pim_format.h"
#include "model/pim_file.h"
#include "model/protect.h"

namespace merivo {
namespace {

using pim::FileError;
using pim::ShowFileMessage;

// The longest line a document can need is a coefficient line of 32767
// numbers; anything far beyond that is not a document.
constexpr size_t kMaxLine = 4u << 20;

// Cuts the stream into lines from a 64 KiB buffer. A line may span several fills, so it is put
// together in the caller's string. The line counter feeds the error messages, and one reader must
// serve the header and the Parser alike so that position and count stay in step.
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
                // At the end of the stream the loop stops, but text already gathered is still
                // returned, so a last line without a line end is not lost.
                if (got <= 0) break;
                pos_ = 0;
                end_ = static_cast<size_t>(got);
            }
            // Reached only when there is at least one byte to look at. This tells an empty line,
            // which is returned, from the end of the file, which is not.
            any = true;
            const char* b = buf_.data() + pos_;
            const void* nl = std::memchr(b, '\n', end_ - pos_);
            size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - b) : end_ - pos_;
            // Tested before the append, so input without any line end cannot grow the string past
            // 4 MiB. The current line is not counted yet, hence the + 1.
            if (line.size() + take > kMaxLine)
                throw FileError("Línia " + std::to_string(number_ + 1) + ": massa llarga");
            line.append(b, take);
            pos_ += take;
            if (nl) {
                ++pos_;
                break;
            }
        }
        if (!any) return false;
        // Done on the finished line and not on the buffer, because CR and LF may fall into two
        // different fills. Only one CR is taken off.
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

// Reads straight from the caller's bytes without copying them, so they must outlive this object.
// The const_cast is there because setg takes non-const pointers; LineReader only reads through
// them.
class MemoryBuf : public std::streambuf {
public:
    MemoryBuf(const char* data, size_t size) {
        char* p = const_cast<char*>(data);
        setg(p, p, p + size);
    }
};

// Keeps quoted and bare items apart after the quotes are gone, so that "12" in quotes is not taken
// for a number, nor a bare word for a text.
enum class Kind { Text, Raw };
struct Item {
    Kind kind;
    std::string value;  // UTF-8 for texts, the bare token otherwise
};

// Line() loads and splits one line, and the typed getters then read its items by index from 0. An
// index must be below the count passed to Line(), which has made sure that many items exist. The
// next call to Line() replaces the items.
class Parser {
public:
    explicit Parser(LineReader& r) : r_(r) {}

    // The items of the next line, exactly count of them.
    const std::vector<Item>& Line(size_t count, const char* what) {
        // A failed Next() does not advance the counter, so the missing line is the one after
        // Number().
        if (!r_.Next(line_))
            throw FileError("Final de fitxer inesperat: falta la línia " + std::to_string(r_.Number() + 1) + " (" +
                            what + ")");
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
    // Reads a whole number within lo to hi. from_chars accepts no plus sign, so a leading one is
    // removed first. Bad form and bad range get different messages: for Count(), "12a" is not a
    // whole number, while "40000" is one but lies outside 0 to 32767.
    int64_t Whole(size_t i, int64_t lo, int64_t hi) const {
        const std::string& t = Raw(i, "un número enter");
        std::string_view s = t;
        if (!s.empty() && s[0] == '+') s.remove_prefix(1);
        int64_t v = 0;
        auto res = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || res.ec == std::errc::invalid_argument || res.ptr != s.data() + s.size())
            throw Wrong(i, "un número enter");
        // A number too long even for 64 bits has been read to its last digit, so it passes the
        // form test above and is reported here as out of range.
        if (res.ec == std::errc::result_out_of_range || v < lo || v > hi)
            throw FileError(Where() + "el número " + t + " és fora de l'interval " + std::to_string(lo) + " a " +
                            std::to_string(hi));
        return v;
    }
    // The range check comes before the narrowing, so the cast cannot change the value. The same
    // holds for Short() and Long().
    int16_t Count(size_t i) const { return static_cast<int16_t>(Whole(i, 0, INT16_MAX)); }
    int16_t Short(size_t i) const { return static_cast<int16_t>(Whole(i, INT16_MIN, INT16_MAX)); }
    int32_t Long(size_t i) const { return static_cast<int32_t>(Whole(i, INT32_MIN, INT32_MAX)); }
    // from_chars ignores the regional settings, so the decimal mark is a point on any system. The
    // whole item has to be used up: "1,5" never gets here as one item, and "1.5x" is refused.
    double Number(size_t i) const {
        const std::string& t = Raw(i, "un número");
        std::string_view s = t;
        if (!s.empty() && s[0] == '+') s.remove_prefix(1);
        double v = 0;
        auto res = std::from_chars(s.data(), s.data() + s.size(), v);
        // nan, inf and infinity are no numbers of the file's own.
        if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v))
            throw Wrong(i, "un número");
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
        // Reads exactly len digits at a fixed place. Signs and blanks are refused, which a general
        // number parser might let through.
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
        // Two shapes are accepted: #2024-03-15# with 12 characters and #2024-03-15 18:00:00# with
        // 21. The length is tested first, so the fixed positions that follow exist.
        bool ok = (t.size() == 12 || t.size() == 21) && t.front() == '#' && t.back() == '#' && digits(1, 4, y) &&
                  t[5] == '-' && digits(6, 2, m) && t[8] == '-' && digits(9, 2, dd);
        if (ok && t.size() == 21)
            ok = t[11] == ' ' && digits(12, 2, hh) && t[14] == ':' && digits(15, 2, mi) && t[17] == ':' &&
                 digits(18, 2, ss) && hh < 24 && mi < 60 && ss < 60;
        // The parts have values only if the tests above held, so IsDay must stay behind ok. It
        // turns down days the calendar lacks, such as 2023-02-30.
        ok = ok && Date::IsDay(y, m, dd);
        if (!ok) throw Wrong(i, what);
        Date d = Date::FromYmd(y, m, dd);
        // Before day 0 the old date serial runs backwards within the day.
        double frac = (hh * 3600.0 + mi * 60.0 + ss) / 86400.0;
        // 18:00 gives 64800 / 86400 = 0.75. On day 10 the checksum counts 10.75, and on day -2 it
        // counts -2.75 rather than -1.25.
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
            // A bare item runs up to a comma or the end of the line, so only a quoted text can
            // stop before something else.
            if (s[p] != ',')
                throw FileError(Where() + "després del text " + std::to_string(items_.size()) + " hi ha " +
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
            // Bytes other than the quote are Windows-1252 and are turned into UTF-8 one at a time.
            if (c != '"') {
                AppendCodePoint(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
                ++p;
                continue;
            }
            // Two quotes in a row stand for one quote in the text, as the writer doubles them.
            if (p + 1 < s.size() && s[p + 1] == '"') {
                out += '"';
                p += 2;
                continue;
            }
            // A quote followed by & starts a character written by number. It cannot be a closing
            // quote, since only blanks, a comma or the end of the line may follow one. The text
            // "&#x3A9; inside the quotes gives U+03A9.
            if (p + 1 < s.size() && s[p + 1] == '&') {
                size_t q = p + 2;
                if (q + 1 >= s.size() || s[q] != '#' || s[q + 1] != 'x')
                    throw FileError(Where() + "caràcter codificat incorrecte");
                q += 2;
                uint32_t cp = 0;
                size_t nd = 0;
                // Stopping after seven digits keeps cp within 28 bits, so it cannot overflow; the
                // seventh digit is read only so that the test below can refuse it.
                while (q < s.size() && std::isxdigit(static_cast<unsigned char>(s[q])) && nd < 7) {
                    cp = cp * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(s[q]))
                                                             ? s[q] - '0'
                                                             : (std::tolower(s[q]) - 'a' + 10));
                    ++q;
                    ++nd;
                }
                // Wants one to six digits and the semicolon, and refuses values past the last
                // Unicode code point as well as surrogates, which have no valid UTF-8 form.
                if (nd == 0 || nd > 6 || q >= s.size() || s[q] != ';' || cp > 0x10FFFF ||
                    (cp >= 0xD800 && cp <= 0xDFFF))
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
    SourceType source_type = SourceType::None;
    std::string connect_string;
    std::vector<ListEntry> managers;
    std::vector<ListEntry> funds;
    std::vector<Interval> fund_bounds;
    AnalysisParameters par;
    // The last member sets asRead, so ChecksumOf counts the numbers as they stood in the file and
    // does not round them again.
    pim::AsStored stored{0, {}, true};
    std::vector<LinearRestriction> restrictions;  // 1 ... r
    std::string log_text;
    // Set when the file has the mark for an unchecked file in place of a checksum; ReadFrom then
    // skips the comparison.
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

// Reads the lines in the order in which Walk and FormatPIM write them. Only a foreign first line
// returns NotPim; later problems throw, with c partly filled. The definition is not touched here,
// so the caller can simply drop c.
Header ReadContent(LineReader& lines, PimContent& c) {
    Parser p(lines);
    std::string first;
    // An empty file has no line 1 to read: a short file like any other.
    if (!lines.Next(first)) throw FileError("Final de fitxer inesperat: falta la línia 1 (capçalera)");
    const auto quoted = [](const char* h) { return std::string("\"") + h + "\""; };
    // The first line is compared whole, quotes included, without going through the Parser. A
    // foreign file is thus reported as not being a document rather than as a faulty item.
    const bool next = first == quoted(kPimHeaderNext);
    if (!next && first != quoted(kPimHeader)) return Header::NotPim;

    p.Line(1, "tipus de base de dades");
    c.source_type = SourceOfCode(p.Long(0));
    p.Line(1, "connexió");
    c.connect_string = p.Text(0);
    // The test needs the source type, which is why that is read first. For such a source the file
    // has the password in protected form, and it is turned back before the text goes any further.
    // A reason given by the call is shown as it is; without one, the general message is used.
    if (IsOdbcSource(c.source_type, c.connect_string)) {
        bool failed = false;
        std::string why;
        c.connect_string = UnprotectConnectPassword(c.connect_string, &failed, &why);
        if (failed && !why.empty()) throw FileError(why);
        if (failed)
            throw FileError(
                "La contrasenya de la base de dades d'aquest document està protegida per a un altre usuari "
                "i no es pot llegir");
    }
    p.Line(1, "nombre de gestores");
    const int g = p.Count(0);
    ReserveFor(c.managers, g);
    for (int i = 0; i < g; ++i) {
        p.Line(3, "gestora");
        // Items in braces are evaluated from left to right, so with several wrong items on a line
        // the first one is reported.
        c.managers.push_back({p.Long(0), p.Text(1), p.Flag(2)});
    }
    p.Line(1, "nombre de fons");
    const int n = p.Count(0);
    ReserveFor(c.funds, n);
    ReserveFor(c.fund_bounds, n);
    for (int i = 0; i < n; ++i) {
        p.Line(5, "fons");
        c.funds.push_back({p.Long(0), p.Text(1), p.Flag(2)});
        // Grows together with funds, so that entry i of both lists belongs to the same fund.
        c.fund_bounds.push_back({p.Number(3), p.Number(4)});
    }
    p.Line(1, "tipus de problema");
    c.par.problem_type = static_cast<ProblemType>(p.Long(0));
    p.Line(1, "última data");
    c.par.last_date = p.Day(0, c.stored.timeTerm);
    p.Line(1, "número de returns");
    c.par.return_count = p.Short(0);
    p.Line(1, "lag");
    c.par.lag = p.Number(0);
    p.Line(1, "lambda");
    c.par.lambda = p.Number(0);
    p.Line(1, "valor fixat");
    c.par.fixed_value = p.Number(0);
    p.Line(1, "punts de la frontera");
    c.par.point_count = p.Short(0);
    p.Line(1, "tipus d'interès");
    c.par.rate = p.Number(0);
    p.Line(1, "nombre de restriccions");
    const int r = p.Count(0);
    ReserveFor(c.restrictions, r);
    for (int k = 0; k < r; ++k) {
        p.Line(4, "restricció");
        LinearRestriction R;
        R.name = p.Text(0);
        // This count is kept for the checksum only. The coefficients on the next line are counted
        // by n: with n = 5 and a stored count of 3, five numbers are read and the checksum counts
        // 3.
        c.stored.n.push_back(p.Short(1));
        R.min = p.Number(2);
        R.max = p.Number(3);
        // Without funds the writer leaves out the coefficient line, so asking for one would use up
        // the next restriction's line.
        if (n > 0) {
            p.Line(static_cast<size_t>(n), "coeficients");
            R.coef.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) R.coef[static_cast<size_t>(i)] = p.Number(static_cast<size_t>(i));
        }
        c.restrictions.push_back(std::move(R));
    }
    p.Line(1, "suavitzat");
    c.par.smoothing = p.Long(0);
    // Under the older header the line is absent and the estimator keeps its default.
    if (next) {
        p.Line(1, "estimador");
        c.par.estimator = p.Text(0);
    }
    p.Line(1, "text reservat");
    // Lies outside the checksum, because Walk ends before it.
    c.log_text = p.Text(0);
    p.Line(1, "checksum");
    // The mark is looked for as a bare token before Number() gets the item, since Number() throws
    // on what is not a number.
    c.unchecked = p.Token(0) == kPimUncheckedChecksum;
    if (!c.unchecked) c.checksum = p.Number(0);
    return Header::Ok;
}

// Moves the content into the definition, which leaves the lists in c used up. c.stored,
// c.unchecked and c.checksum stay intact for the comparison that follows in ReadFrom.
void Commit(PimContent& c, Definition& d) {
    d.source_type = c.source_type;
    d.connect_string = std::move(c.connect_string);
    d.manager_list() = std::move(c.managers);
    d.fund_list() = std::move(c.funds);
    d.fund_bounds_list() = std::move(c.fund_bounds);
    d.parameters = c.par;
    auto& restrictions = d.restriction_list();
    // Entry 0 is the template that Walk skips and the file does not hold. It is copied out before
    // clear() destroys it, then put back in front: three restrictions read make a list of four.
    LinearRestriction templ = restrictions.empty() ? TemplateRestriction() : restrictions.front();
    restrictions.clear();
    restrictions.reserve(c.restrictions.size() + 1);
    restrictions.push_back(std::move(templ));
    for (auto& r : c.restrictions) restrictions.push_back(std::move(r));
    d.log_text = std::move(c.log_text);
}

// Yes means read and accepted, No means a foreign file or a wrong checksum, and Cancel means a
// line that could not be read. The message has been shown by then. After a wrong checksum the
// definition already holds the new values, while the other failures leave it as it was.
Answer ReadFrom(Definition& d, std::streambuf& in) {
    LineReader lines(in);
    PimContent c;
    try {
        if (ReadContent(lines, c) == Header::NotPim) {
            ShowFileMessage(d.document_name + " no és un fitxer PIM");
            return Answer::No;
        }
    } catch (const std::exception& ex) {
        ShowFileMessage(ex.what());
        return Answer::Cancel;
    }
    // Has to come before the check, because ChecksumOf walks a Definition and not the content
    // record.
    Commit(c, d);
    if (!c.unchecked) {
        // Compared as formatted text: the stored value has gone through decimal digits, so the two
        // doubles need not be equal to the last bit.
        if (ChecksumText(pim::ChecksumOf(d, c.stored)) != ChecksumText(c.checksum)) {
            ShowFileMessage(d.document_name + " és un fitxer PIM invàlid");
            return Answer::No;
        }
    }
    return Answer::Yes;
}

}  // namespace

// Reads a document from memory. Unlike ReadPIM it resolves no database path and opens no database.
Answer ReadPIMText(Definition& d, std::string_view bytes) {
    MemoryBuf buf(bytes.data(), bytes.size());
    return ReadFrom(d, buf);
}

// Looks for a relative database path first in the document's folder, then through AppDataFile. For
// "data\x.mdb" and the document /docs/a.pim, the first place tried is /docs/data/x.mdb. If neither
// is a regular file, the text comes back unchanged, so a later message or attempt still has what
// the document said.
std::string ResolveDatabasePath(const std::string& connect, const std::string& documentPath) {
    namespace fs = std::filesystem;
    if (connect.empty()) return connect;
    std::string rel = connect;
    // Only the copy gets forward slashes; the returns of connect keep the text as stored. A share
    // path starts with two slashes after this and so counts as absolute below.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    // An absolute path (from the root, a drive letter or a share) names its place.
    const bool drive = rel.size() >= 2 && std::isalpha(static_cast<unsigned char>(rel[0])) && rel[1] == ':';
    if (rel[0] == '/' || drive) return connect;
    std::error_code ec;
    // The error_code overload reports a failure as false instead of throwing, so a place that
    // cannot be looked at counts as not found.
    auto isFile = [&](const fs::path& p) { return fs::is_regular_file(p, ec); };
    const fs::path beside = fs::path(documentPath).parent_path() / rel;
    if (isFile(beside)) return fs::absolute(beside, ec).lexically_normal().string();
    const fs::path app(AppDataFile(rel));
    if (isFile(app)) return fs::absolute(app, ec).lexically_normal().string();
    return connect;
}

// Reads the document, finds its database, tests it and loads it, in that order. Yes comes only
// when the database check has passed too. If that check fails the answer is Cancel, though the
// definition already holds the document's values.
Answer ReadPIM(Definition& d, const std::string& path) {
    // Only a regular file is a document; a pipe or device could block forever.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ShowFileMessage("No es pot obrir " + path + ": " +
                        (S_ISDIR(st.st_mode) ? SystemErrorText(EISDIR) : std::string("no és un fitxer normal")));
        return Answer::Cancel;
    }
    std::filebuf file;
    if (!file.open(path, std::ios::in | std::ios::binary)) {
        // Taken at once, since the calls that build the message may change errno. If open() left
        // no error number, the message falls back to ENOENT.
        int e = errno;
        ShowFileMessage("No es pot obrir " + path + ": " + SystemErrorText(e ? e : ENOENT));
        return Answer::Cancel;
    }
    const Answer r = ReadFrom(d, file);
    file.close();
    if (r != Answer::Yes) return r;

    // Must wait until ReadFrom is done: the checksum covers the connection text as stored, and a
    // resolved path would change the sum.
    if (d.source_type == SourceType::File) d.connect_string = ResolveDatabasePath(d.connect_string, path);
    // The check's connection is the document's: the source is opened (a Jet
    // file copied) once.
    OpenSource checked;
    if (CheckDatabase(d.source_type, d.connect_string, &checked) != Answer::Yes) {
        host().Message("No es possible obrir la base de dades", kAppTitle, Icon::None, Buttons::OK);
        return Answer::Cancel;
    }
    d.LoadDatabase(d.source_type, d.connect_string, &checked);
    return Answer::Yes;
}

}  // namespace merivo
