// The RTF reader and the report writer on any bytes: the input is read as RTF
// and used as a report template; neither may crash or hang, and the reader
// only ever gives valid UTF-8 and bounded paragraph state.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/analysis.h"
#include "reporting/report.h"
#include "reporting/rtf_reader.h"

using namespace merivo;

namespace {

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

void Check(std::string_view rtfText) {
    const rtf::Document doc = rtf::Parse(rtfText);
    for (const rtf::Paragraph& p : doc.paragraphs) {
        if (p.tabs.size() > rtf::kMaxTabStops) __builtin_trap();
        for (const rtf::Run& r : p.runs)
            if (r.text.empty() || !ValidUtf8(r.text)) __builtin_trap();
    }
    for (const rtf::Font& f : doc.fonts)
        if (!ValidUtf8(f.name)) __builtin_trap();
}

const Analysis& Solved() {
    static Analysis* s = [] {
        auto* o = new Analysis;
        o->problem.solution.error_count = 0;
        o->manager = "G{es}t\\ora";
        o->problem.fund_count = 3;
        o->series.resize(3);
        o->series[0].name = "Alfa";
        o->series[1].name = "B\xC3\xA9ta";
        o->series[2].name = "\xF0\x9F\x98\x80";
        o->problem.solution.weights = {0.25, 0.5, 0.25};
        o->problem.min_weights = {0, 0, 0};
        o->problem.max_weights = {1, 1, 1};
        o->problem.statistics.covariance = {1, 2, 3, 2, 4, 5, 3, 5, 6};
        o->problem.restriction_rows.resize(1);
        o->problem.restriction_rows[0].name = "r";
        o->problem.restriction_rows[0].coef = {1, 0, 1};
        o->problem.restriction_row_count = 1;
        o->problem.solution.info = "trobada soluci\xC3\xB3 \xC3\xB3ptima!";
        return o;
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    Check(in);
    const std::string report = BuildReport(std::string(in), Solved());
    // The writer only replaces markers: a template without one comes back as it was.
    if (report.find("<item") == std::string::npos && in.find("<item") == std::string_view::npos && report != in)
        __builtin_trap();
    Check(report);
    return 0;
}
