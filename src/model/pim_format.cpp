// What the document file's reader and writer share: checksum terms, the walk
// over the stored values, number texts and the file's messages.
#include "model/pim_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

#include "core/cp1252.h"
#include "core/host.h"
#include "core/regional.h"
#include "core/strings.h"
#include "db/odbc_sources.h"
#include "model/definition.h"
#include "model/pim_file.h"

namespace merivo {

// Adds up the Windows-1252 codes of the characters, so the text has to be valid input for
// NextCodePoint, which moves pos on. The order of the characters leaves no trace: "AB" and "BA"
// both give 65 + 66 = 131. An empty text adds 0.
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
// A false flag counts 1 rather than 0, so switching a flag always moves the sum by 1.
double ChecksumTerm(bool flag) { return flag ? 2 : 1; }
double ChecksumTerm(int32_t whole) { return whole; }
double ChecksumTerm(int64_t whole) { return static_cast<double>(whole); }
double ChecksumTerm(double number) { return number; }
// Only the whole day counts here; ChecksumSink adds the time of day as a term of its own.
double ChecksumTerm(Date date) { return date.day; }

// The reader puts both the stored and the computed checksum through this text before comparing
// them, so differences the general format does not show do not count.
std::string ChecksumText(double checksum) { return regional().FormatGeneral(checksum); }

namespace pim {
namespace {

// A list entry, or an empty one where the list is shorter than its count.
template <class T>
T EntryOr(const std::vector<T>& v, size_t i) {
    return i < v.size() ? v[i] : T{};
}

// Adds up the terms of the values that Walk hands over. Line ends add nothing, so the sum depends
// on the values and not on how they are spread over lines.
class ChecksumSink : public Sink {
public:
    explicit ChecksumSink(bool asRead) : asRead_(asRead) {}
    double sum = 0;
    void Text(const std::string& v) override { sum += ChecksumTerm(v); }
    void Whole(int64_t v) override { sum += ChecksumTerm(v); }
    // When saving, a number has to count as the reader will get it back from its text. 0.1 + 0.2
    // is held as 0.30000000000000004 but written as 0.3, so it counts as 0.3. Numbers just read
    // are taken as they are.
    void Number(double v) override { sum += ChecksumTerm(asRead_ ? v : AsWritten(v)); }
    void Flag(bool v) override { sum += ChecksumTerm(v); }
    void Day(Date v, double timeTerm) override { sum += ChecksumTerm(v) + timeTerm; }
    void EndLine() override {}

private:
    bool asRead_;
};

}  // namespace

// The order of the calls is the file's layout, and ReadContent expects the same order and the same
// items per line. A value added, moved or dropped here needs the same change there. The counts go
// before their lists because the reader uses them to know how many lines follow. The reserved text
// and the checksum come after the walk and are not part of the sum.
void Walk(const Definition& d, const std::string& connect, const AsStored& stored, Sink& s) {
    s.Text(PimHeaderFor(d.parameters));
    s.EndLine();
    s.Whole(SourceCode(d.source_type));
    s.EndLine();
    s.Text(connect);
    s.EndLine();
    const int g = d.manager_count();
    s.Whole(g);
    s.EndLine();
    for (int i = 0; i < g; ++i) {
        const ListEntry& e = d.manager_list()[static_cast<size_t>(i)];
        s.Whole(e.id);
        s.Text(e.name);
        s.Flag(e.selected);
        s.EndLine();
    }
    const int n = d.fund_count();
    s.Whole(n);
    s.EndLine();
    for (int i = 0; i < n; ++i) {
        const ListEntry& e = d.fund_list()[static_cast<size_t>(i)];
        // A fund without stored bounds still gets both numbers, from a default Interval, since the
        // reader demands five items on a fund line.
        Interval r = EntryOr(d.fund_bounds_list(), static_cast<size_t>(i));
        s.Whole(e.id);
        s.Text(e.name);
        s.Flag(e.selected);
        s.Number(r.min);
        s.Number(r.max);
        s.EndLine();
    }
    const AnalysisParameters& p = d.parameters;
    s.Whole(p.problem_type);
    s.EndLine();
    s.Day(p.last_date, stored.timeTerm);
    s.EndLine();
    s.Whole(p.return_count);
    s.EndLine();
    s.Number(p.lag);
    s.EndLine();
    s.Number(p.lambda);
    s.EndLine();
    s.Number(p.fixed_value);
    s.EndLine();
    s.Whole(p.point_count);
    s.EndLine();
    s.Number(p.rate);
    s.EndLine();
    const int r = d.restriction_count();
    s.Whole(r);
    s.EndLine();
    // Entry 0 of the list is the template restriction, which is not stored, so the walk runs from
    // 1 to r.
    for (int k = 1; k <= r; ++k) {
        const LinearRestriction& R = d.restriction_list()[static_cast<size_t>(k)];
        s.Text(R.name);
        // Restriction k finds its count at k - 1, so the first one uses stored.n[0]. When saving,
        // stored.n is empty and the restriction's own count is used.
        s.Whole(static_cast<size_t>(k) <= stored.n.size() ? stored.n[static_cast<size_t>(k - 1)] : R.n());
        s.Number(R.min);
        s.Number(R.max);
        s.EndLine();
        // Without funds there is no coefficient line at all, not even an empty one; the reader
        // leaves it out under the same condition.
        if (n > 0) {
            // The line has exactly n numbers: a shorter coefficient list is filled up with zeros.
            for (int i = 0; i < n; ++i) s.Number(EntryOr(R.coef, static_cast<size_t>(i)));
            s.EndLine();
        }
    }
    s.Whole(p.smoothing);
    s.EndLine();
    // The line exists only under the newer header, which PimHeaderFor picks by the same test. If
    // the two disagreed, the reader would take the next line for the estimator or the estimator
    // for the next line.
    if (NeedsNextPimFormat(p)) {
        s.Text(p.estimator);
        s.EndLine();
    }
}

// Tries 15 significant digits first and drops one at a time until the text reads back as a finite
// number. The largest double, 1.7976931348623157e308, rounds up to 1.79769313486232e+308 at 15
// digits, which overflows; at 14 digits it becomes 1.7976931348623e+308, which fits. A value that
// is itself infinite or not a number returns on the first pass.
std::string NumberText(double v) {
    char buf[64];
    for (int digits = 15;; --digits) {
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
        double back = 0;
        const bool reads = std::from_chars(buf, res.ptr, back).ec == std::errc() && std::isfinite(back);
        if (reads || !std::isfinite(v) || digits == 1) return std::string(buf, res.ptr);
    }
}

double AsWritten(double v) {
    const std::string t = NumberText(v);
    // from_chars leaves its target alone when it fails, so v is the result in that case.
    double back = v;
    std::from_chars(t.data(), t.data() + t.size(), back);
    return back;
}

double ChecksumOf(const Definition& d, const AsStored& stored) {
    ChecksumSink s(stored.asRead);
    if (!IsOdbcSource(d.source_type, d.connect_string)) {
        Walk(d, d.connect_string, stored, s);
        return s.sum;
    }
    // The sum covers the clear text, which the definition keeps sealed: it is
    // added from a buffer that is wiped after.
    Walk(d, std::string(), stored, s);
    return s.sum + ChecksumTerm(db::OpenConnectText(d.connect_string).view());
}

void ShowFileMessage(const std::string& text) { host().Message(text, kAppTitle, Icon::Exclamation, Buttons::OK); }

}  // namespace pim

// Any estimator other than the default needs the newer format; documents with the default one keep
// the older header and have no estimator line.
bool NeedsNextPimFormat(const AnalysisParameters& p) { return p.estimator != AnalysisParameters{}.estimator; }

const char* PimHeaderFor(const AnalysisParameters& p) { return NeedsNextPimFormat(p) ? kPimHeaderNext : kPimHeader; }

// The sum for saving: no time of day, the definition's own coefficient counts, and numbers rounded
// as NumberText writes them. FormatPIM stores this value.
double Checksum(const Definition& d) { return pim::ChecksumOf(d, pim::AsStored{}); }

}  // namespace merivo
