/*
 * Fills an RTF template with the values of a solved analysis. BuildReport cuts the template into
 * chunks and takes them through CollectMarkers, ExpandMarkers and ReplaceMarkers in that order, as
 * each step relies on the marker offsets left by the one before. Neighbouring chunks that look
 * like one table are held back and go to LayOutGrid together; others are written as they stand.
 * ItemText gives a marker's value as plain text, which RtfEscape then makes fit for the document.
 * ShowReport adds the reading of the template and a plain failure text.
 */
#include "reporting/report.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "analysis/analysis.h"
#include "analysis/smoothing_weights.h"
#include "analysis/statistics.h"
#include "core/appdir.h"
#include "core/regional.h"
#include "core/strings.h"
#include "core/cp1252.h"
#include "optimiser/problem_types.h"
#include "reporting/report_grid.h"

namespace merivo {
namespace {

// SplitRow takes a "\|" straight after a tab as part of the separator, so the two must change
// together. It also ends the control word: without it a value "Fund" would read as the word
// "\tabFund".
constexpr const char* kCellSep = "\\tab\\|";

// A negative count becomes 0, so the casts to size_t and the loops over funds or rows never see
// one.
int32_t Funds(const Analysis& s) { return std::max<int32_t>(0, s.problem.fund_count); }
int32_t Rows(const Analysis& s) { return std::max<int32_t>(0, s.problem.restriction_row_count); }

std::string ProblemTypeText(int32_t t) {
    const ProblemTypeRow* type = FindProblemType(t);
    return type ? type->report_text : "";
}

// An unknown problem type shows "?", a known one without a fixed value shows nothing.
std::string FixedValueText(const Analysis& s) {
    if (!FindProblemType(s.problem.parameters.problem_type)) return "?";
    const std::optional<double> v = FixedValue(s.problem.parameters);
    return v ? FormatGeneralNumber(*v) : "";
}

// (index - 1) mod n + 1 and (index - 1) div n + 1, for the matrix markers.
void MatrixPosition(int32_t index, int32_t n, int32_t& col, int32_t& row) {
    if (n < 1 || index < 1) {
        col = row = 0;  // out of range: the accessors give their defaults
        return;
    }
    // The matrix is read row by row: with n = 3, index 5 gives column 2 of row 2, and index 7
    // column 1 of row 3.
    col = (index - 1) % n + 1;
    row = (index - 1) / n + 1;
}

void AppendUnicodeEscape(std::string& out, int32_t unit) {
    if (unit > 32767) unit -= 65536;  // RTF writes \u as a signed 16-bit number
    out += "\\u" + std::to_string(unit) + "?";
}

}  // namespace

std::string FormatGeneralNumber(double v) { return regional().FormatGeneral(v); }

std::string FormatFixed3(double v) { return regional().FormatFixed(v, 3); }

std::string FormatPercent9(double v) {
    std::string s = regional().FormatFixed(v * 100, 3) + " %";
    // Pads on the left to 9 bytes, so a text of 6 gets 3 blanks; a longer one is kept whole.
    if (s.size() < 9) s.insert(0, 9 - s.size(), ' ');
    return s;
}

std::string FormatScientific(double v) {
    if (v == 0) v = 0;  // no "-0.00E+00"
    char buf[64];
    // to_chars writes a "." whatever the locale, and Localise adapts it afterwards. Two decimals
    // fit easily in 64 bytes, so the error code is not looked at. 0.000123 becomes "1.23e-04"
    // here.
    std::string s(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 2).ptr);
    auto e = s.find('e');
    // Infinity and NaN have no exponent, hence the npos test above.
    if (e != std::string::npos) s[e] = 'E';
    return regional().Localise(s);
}

std::string RtfEscape(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const size_t at = pos;
        char32_t c = NextCodePoint(utf8, pos);
        if (pos <= at) pos = at + 1;  // never stall on a malformed byte
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '{': out += "\\{"; break;
            case '}': out += "\\}"; break;
            // The blank ends the control word and is swallowed by the RTF reader; without it a
            // following letter would become part of the word.
            case '\t': out += "\\tab "; break;
            case '\n': out += "\\line "; break;
            case '\r':
                // A CR before an LF writes nothing, because the LF gives the break; CR LF is thus
                // one line break and a lone CR is one too.
                if (pos >= utf8.size() || utf8[pos] != '\n') out += "\\line ";
                break;
            default:
                // Other control characters are dropped.
                if (c < 0x20 || c == 0x7F) break;
                if (c < 0x80) {
                    out += static_cast<char>(c);
                } else if (c <= 0xFFFF) {
                    AppendUnicodeEscape(out, static_cast<int32_t>(c));
                } else {
                    const uint32_t u = static_cast<uint32_t>(c) - 0x10000;
                    AppendUnicodeEscape(out, static_cast<int32_t>(0xD800 + (u >> 10)));
                    AppendUnicodeEscape(out, static_cast<int32_t>(0xDC00 + (u & 0x3FF)));
                }
        }
    }
    return out;
}

// Chunks joined in order give the template back byte for byte, so whatever holds no marker can
// pass through unchanged.
bool ReadChunk(const std::string& tpl, size_t& pos, std::string& chunk) {
    if (pos >= tpl.size()) return false;
    // A paragraph ends at a line end followed by "\par"; templates saved with
    // bare line feeds split the same way as CR LF ones.
    size_t p = tpl.find("\n\\par", pos);
    if (p == std::string::npos) {
        chunk = tpl.substr(pos);
        pos = tpl.size();
    } else {
        // p is at the line feed, and "\n\par" is five characters. The match may be the start of a
        // longer word such as "\pard"; the next chunk then begins with the rest of that word.
        const size_t end = p + 5;
        chunk = tpl.substr(pos, end - pos);
        pos = end;
    }
    return true;
}

bool ParseMarker(const std::string& chunk, size_t& pos, Marker& entry) {
    if (pos >= chunk.size()) return false;
    const size_t p = chunk.find("<item", pos);
    if (p == std::string::npos) {
        pos = chunk.size();
        return false;
    }
    auto digit = [&](size_t i) { return i < chunk.size() && chunk[i] >= '0' && chunk[i] <= '9'; };
    // pos stays where it was and CollectMarkers stops, so well-formed markers later in the same
    // chunk also remain as literal text.
    if (!digit(p + 5) || !digit(p + 6)) return false;
    const int code = static_cast<int>((chunk[p + 5] - '0') * 10 + (chunk[p + 6] - '0'));
    int orient = 1;
    size_t signLen = 0;
    if (p + 7 < chunk.size() && (chunk[p + 7] == '+' || chunk[p + 7] == '-')) {
        // "+" means the same as no sign; only "-" changes the direction.
        orient = chunk[p + 7] == '-' ? 2 : 1;
        signLen = 1;
    }
    if (p + 7 + signLen >= chunk.size() || chunk[p + 7 + signLen] != '>') return false;
    entry.start = static_cast<int32_t>(p);
    // "<item07>" is 8 characters and "<item07->" is 9. ReplaceMarkers skips text.size() bytes, so
    // text must be exactly what stands in the chunk.
    entry.text = chunk.substr(p, 8 + signLen);
    entry.code = code;
    entry.orient = orient;
    entry.index = 1;
    pos = p + 8 + signLen;
    return true;
}

// The markers come out by rising start, without overlap; ExpandMarkers and ReplaceMarkers copy the
// text between them and depend on that order.
std::vector<Marker> CollectMarkers(const std::string& chunk) {
    std::vector<Marker> entries;
    entries.reserve(10);
    size_t pos = 0;
    Marker m;
    while (ParseMarker(chunk, pos, m)) entries.push_back(m);
    return entries;
}

// For a matrix this is the number of its rows. Single values and unknown codes count 1, so by
// themselves they do not repeat a chunk. A list can be empty and give 0.
int32_t ListCount(const Marker& entry, const Analysis& s) {
    switch (entry.code) {
        case kItemFundName:
        case kItemMinWeight:
        case kItemMaxWeight:
        case kItemCovariance:
        case kItemWeight: return Funds(s);
        case kItemRowName:
        case kItemRowMin:
        case kItemRowMax:
        case kItemRowCoef: return Rows(s);
        default: return 1;
    }
}

// Only the two matrices are wider than one column, and both have a column per fund.
int32_t ColumnCount(const Marker& entry, const Analysis& s) {
    return entry.code == kItemCovariance || entry.code == kItemRowCoef ? Funds(s) : 1;
}

void ExpandMarkers(std::string& chunk, std::vector<Marker>& entries, const Analysis& s) {
    if (entries.empty()) return;
    int32_t rep = 1;
    // The longest list decides the number of copies, at least one. A shorter list in the same
    // chunk gets indexes past its end, for which the accessors must have an answer.
    for (const Marker& e : entries) rep = std::max(rep, e.orient == 1 ? ListCount(e, s) : ColumnCount(e, s));

    // Across: each list marker becomes its copies, each followed by a cell
    // separator. Built anew so a long list costs one pass.
    std::string across;
    std::vector<Marker> spread;
    size_t prev = 0;
    for (const Marker& k : entries) {
        across.append(chunk, prev, static_cast<size_t>(k.start) - prev);
        prev = static_cast<size_t>(k.start) + k.text.size();
        const int32_t cols = ColumnCount(k, s);
        if (cols > 1 || k.orient == 2) {
            // A plain matrix marker spreads over its columns, a "-" marker over its list. An empty
            // list gives c = 0, and the marker disappears. A matrix of one fund without "-" takes
            // the other branch and gets no separator.
            const int32_t c = cols > 1 && k.orient == 1 ? cols : ListCount(k, s);
            for (int32_t r = 1; r <= c; ++r) {
                Marker m = k;
                m.index = r;
                // Offsets now count from the start of across, not of the old chunk, since the
                // copies before this one have moved everything.
                m.start = static_cast<int32_t>(across.size());
                across += k.text;
                across += kCellSep;
                spread.push_back(std::move(m));
            }
        } else {
            Marker m = k;
            m.start = static_cast<int32_t>(across.size());
            across += k.text;
            spread.push_back(std::move(m));
        }
    }
    across.append(chunk, prev, std::string::npos);

    // Down: the chunk repeated, copy r showing element r of each list.
    const size_t len = across.size();
    chunk.clear();
    chunk.reserve(len * static_cast<size_t>(rep));
    entries.clear();
    entries.reserve(spread.size() * static_cast<size_t>(rep));
    for (int32_t r = 1; r <= rep; ++r) {
        chunk += across;
        for (const Marker& e : spread) {
            Marker m = e;
            // The stride is how many elements one copy of the chunk uses up. For a plain matrix
            // marker over 3 funds, copy 2 and spread index 2 give (2 - 1) * 3 + 2 = 5, which
            // MatrixPosition reads as column 2 of row 2. A single value also gets a running index,
            // but ItemText ignores it, so the value repeats in every copy.
            const int32_t stride = e.orient == 1 ? ColumnCount(e, s) : ListCount(e, s);
            m.start = e.start + static_cast<int32_t>(static_cast<size_t>(r - 1) * len);
            m.index = (r - 1) * stride + e.index;
            entries.push_back(std::move(m));
        }
    }
}

// The solution's holding statistics; nullopt without a solution of some risk.
std::optional<HoldingStatistics> Holdings(const Analysis& s) {
    const size_t n = static_cast<size_t>(Funds(s));
    // The sizes are checked first because the loops below index weights and covariance directly.
    // Spare weights past the fund count are ignored.
    if (n == 0 || s.problem.solution.weights.size() < n || s.problem.statistics.covariance.size() != n * n)
        return std::nullopt;
    const std::span<const double> w(s.problem.solution.weights.data(), n);
    double variance = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) variance += w[i] * s.problem.statistics.covariance[i * n + j] * w[j];
    // Written as a negation so that a NaN variance is refused too, along with zero and negative
    // ones.
    if (!(variance > 0)) return std::nullopt;
    return PortfolioHoldingStatistics(w, s.problem.statistics.covariance);
}

// A marker's list number (from 1, as the template writes it) as an index;
// none (out of every range) below 1.
size_t ListIndex(int32_t number) { return number >= 1 ? static_cast<size_t>(number - 1) : SIZE_MAX; }

// Gives unescaped text; ReplaceMarkers does the escaping. Single values do not look at index.
std::string ItemText(const Marker& e, const Analysis& s) {
    const int32_t i = e.index;
    int32_t col = 0, row = 0;
    switch (e.code) {
        case kItemManager: return s.manager;
        case kItemFundName: return s.get_series(ListIndex(i)).name;
        case kItemLastDate: return regional().FormatDate(s.problem.parameters.last_date);
        case kItemReturns: return FormatGeneralNumber(s.problem.parameters.return_count);
        case kItemLag: return FormatGeneralNumber(s.problem.parameters.lag);
        case kItemLambda: return FormatGeneralNumber(s.problem.parameters.lambda);
        case kItemFixedValue: return FixedValueText(s);
        case kItemProblemType: return ProblemTypeText(s.problem.parameters.problem_type);
        case kItemSmoothing:
            return s.problem.parameters.smoothing == kSmoothExponential ? "exponencial"
                   : s.problem.parameters.smoothing == kSmoothLinear    ? "linial"
                                                                        : "";
        case kItemMinWeight: return FormatFixed3(s.problem.get_min_weight(ListIndex(i)));
        case kItemMaxWeight: return FormatFixed3(s.problem.get_max_weight(ListIndex(i)));
        case kItemCovariance:
            MatrixPosition(i, Funds(s), col, row);
            return FormatScientific(s.problem.get_covariance(ListIndex(col), ListIndex(row)));
        case kItemRowName: return s.problem.get_restriction_row(ListIndex(i)).name;
        case kItemRowMin: return FormatGeneralNumber(s.problem.get_restriction_row(ListIndex(i)).min);
        case kItemRowMax: return FormatGeneralNumber(s.problem.get_restriction_row(ListIndex(i)).max);
        case kItemRowCoef: {
            MatrixPosition(i, Funds(s), col, row);
            const LinearRestriction r = s.problem.get_restriction_row(ListIndex(row));
            // col is 0 when the index was out of range, and a row may hold fewer coefficients than
            // there are funds; both show as 0.
            const bool in = col >= 1 && static_cast<size_t>(col) <= r.coef.size();
            return FormatGeneralNumber(in ? r.coef[static_cast<size_t>(col - 1)] : 0.0);
        }
        case kItemInfo: return s.problem.solution.info;
        case kItemWeight: return FormatPercent9(s.problem.get_weight(ListIndex(i)));
        case kItemReturn: return FormatGeneralNumber(s.problem.solution.annual_return);
        case kItemRisk: return FormatGeneralNumber(s.problem.solution.annual_risk);
        case kItemEffectiveHoldings:
        case kItemDiversification: {
            // Worked out anew for each of these markers; without usable statistics the marker is
            // replaced by nothing.
            const auto h = Holdings(s);
            if (!h) return "";
            return FormatFixed3(e.code == kItemEffectiveHoldings ? h->effectiveHoldings : h->diversificationRatio);
        }
        default: return e.text;  // 16 ... 19 and unknown codes stay as written
    }
}

// The entries must belong to this very chunk and be in rising order. Afterwards their offsets no
// longer fit, as the values differ in length from the markers.
void ReplaceMarkers(std::string& chunk, const std::vector<Marker>& entries, const Analysis& s, ValueText shown) {
    if (entries.empty()) return;
    std::string out;
    out.reserve(chunk.size());
    size_t prev = 0;
    for (const Marker& e : entries) {
        out.append(chunk, prev, static_cast<size_t>(e.start) - prev);
        // shown runs before the escaping, so it sees plain text and whatever it adds is escaped as
        // well. Values go to a separate string and are not scanned again: a fund named "<item01>"
        // stays that name.
        out += RtfEscape(shown ? shown(ItemText(e, s)) : ItemText(e, s));
        prev = static_cast<size_t>(e.start) + e.text.size();
    }
    out.append(chunk, prev, std::string::npos);
    chunk = std::move(out);
}

// Paragraphs for under the title: the estimator when it is not the sample
// covariance, and what the result warns. Empty for a plain solve, whose
// report stays as the template makes it.
std::string EstimateBanner(const Analysis& s) {
    std::string out;
    // An estimator id without a row adds no paragraph, just as the default one does.
    const CovarianceEstimatorRow* row = FindCovarianceEstimator(s.problem.parameters.estimator);
    if (row && row->id != kDefaultCovarianceEstimator)
        out += "\\pard\\plain\\qc\\sa120\\f0\\fs20 " +
               RtfEscape(FillIn(LoadResString(sid::kReportEstimator),
                                {LoadResString(row->label), FormatGeneralNumber(s.problem.statistics.shrinkage)})) +
               "\\par\n";
    // Warnings appear with the default estimator too, each as a bold paragraph. "\pard\plain"
    // resets the formatting, so neither the title's nor the previous paragraph's carries over.
    for (const std::string& w : s.problem.solution.warnings)
        out += "\\pard\\plain\\qc\\sa120\\f0\\fs20\\b " + RtfEscape(w) + "\\par\n";
    return out;
}

void BuildReport(const std::string& tpl, std::string& report, const Analysis& s, ValueText shown) {
    // Cleared before the error check, so a failed analysis leaves no earlier report in the
    // caller's string.
    report.clear();
    if (s.problem.solution.error_count != 0) return;
    size_t pos = 0;
    std::string chunk;
    // Paragraphs with the same tab stops, one after another, of which one
    // lists funds or restrictions, form a grid (a heading over its rows) and
    // are written as tables. Other paragraphs, and a list across a
    // paragraph alone, stay as the template has them.
    const Twips textWidth = TemplateTextWidth(tpl);
    std::vector<std::string> grid;
    std::string gridTabs;
    bool gridLists = false;
    // Writes out the paragraphs held back: as a table when there are at least two and one of them
    // lists something, otherwise unchanged. gridTabs is left to the loop, which sets it right
    // after.
    auto flush = [&] {
        if (grid.size() > 1 && gridLists) {
            report += LayOutGrid(grid, textWidth);
        } else {
            for (const std::string& g : grid) report += g;
        }
        grid.clear();
        gridLists = false;
    };
    std::string banner = EstimateBanner(s);
    while (ReadChunk(tpl, pos, chunk)) {
        // Under the first paragraph (the title): after the first chunk that
        // ends at a whole \par (a chunk may end inside \pard or \paperw).
        const bool paragraphEnds =
            chunk.ends_with("\\par") && (pos >= tpl.size() || !std::isalpha(static_cast<unsigned char>(tpl[pos])));
        std::vector<Marker> entries = CollectMarkers(chunk);
        // Decided before the expansion, on the markers as the template has them. A plain list of a
        // single fund does not count, while matrices and "-" markers do at any size.
        const bool lists = std::any_of(entries.begin(), entries.end(), [&](const Marker& e) {
            return e.orient == 2 || ColumnCount(e, s) > 1 || ListCount(e, s) > 1 || e.code == kItemCovariance ||
                   e.code == kItemRowCoef;
        });
        // Paragraphs without tab stops of their own join only when each
        // spreads a list across it.
        const bool across = std::any_of(entries.begin(), entries.end(), [&](const Marker& e) {
            return e.orient == 2 || e.code == kItemCovariance || e.code == kItemRowCoef;
        });
        std::string tabs = TabStopWords(chunk);
        // Serves only as a key for comparison. Real tab stop words start with a backslash, so it
        // cannot match them.
        if (tabs.empty() && across) tabs = "across";
        // Without a key the chunk is always cut off from the one before and, by the same test or
        // the key change, from the one after. It ends up alone and is written as it stands.
        if (tabs.empty() || tabs != gridTabs) flush();
        gridTabs = tabs;
        // Expansion must come first: it gives each copy its own index and offset, which the
        // replacement then uses.
        ExpandMarkers(chunk, entries, s);
        ReplaceMarkers(chunk, entries, s, shown);
        gridLists = gridLists || lists;
        grid.push_back(std::move(chunk));
        chunk.clear();
        if (!banner.empty() && paragraphEnds) {
            // The title is still held in grid at this point; without this flush the banner would
            // land above it. Clearing the banner then makes it appear once.
            flush();
            report += banner;
            banner.clear();
        }
    }
    // The last group has no following chunk to push it out.
    flush();
}

std::string BuildReport(const std::string& tpl, const Analysis& s) {
    std::string report;
    BuildReport(tpl, report, s);
    return report;
}

bool ReadTemplateFile(const std::string& path, std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    text.clear();
    std::error_code ec;
    // The error_code form does not throw for a missing file; st carries the outcome.
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) {
        error = "File not found";
        return false;
    }
    // Tested apart because on some platforms a directory can be opened as a stream and fails only
    // on reading.
    if (fs::is_directory(st)) {
        error = "Path/File access error";
        return false;
    }
    // Binary mode keeps CR LF as stored, so the template's own line ends reach the report.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = errno == EACCES ? "Permission denied" : "Path/File access error";
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        text.clear();
        error = "Device I/O error";
        return false;
    }
    return true;
}

std::string ReportTemplatePath() { return AppDataFile("plantilla.rtf"); }

ReportOutput ShowReport(const Analysis& s, const std::string& templatePath, ValueText shown) {
    const std::string path = templatePath.empty() ? ReportTemplatePath() : templatePath;
    ReportOutput out;
    std::string tpl, error;
    if (!ReadTemplateFile(path, tpl, error)) {
        std::string folder = std::filesystem::path(path).parent_path().string();
        // A bare file name has no parent folder, so the message names the application folder
        // instead.
        if (folder.empty()) folder = AppFolder();
        out.text = folder + "\r\n" + error;
        return out;
    }
    // Set once the template is read, even if the analysis had errors; the text is then empty but
    // still counts as RTF.
    out.rtf = true;
    BuildReport(tpl, out.text, s, shown);
    return out;
}

}  // namespace merivo
