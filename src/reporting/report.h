#pragma once
// The report writer: fills the RTF template "plantilla.rtf" with the values of
// a solved analysis object. Markers "<itemNN>", "<itemNN+>" and "<itemNN->"
// stand for values; list and matrix markers repeat their paragraph (chunk) or
// spread across it. Engine code: no toolkit, usable by the tools and tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace merivo {

class Analysis;

// The template's item codes: what "<itemNN>" stands for. 16 to 19 stand for
// nothing and stay as written.
enum ReportItem : int {
    kItemManager = 0,  // the manager's name
    kItemFundName = 1,  // list: each fund's name
    kItemLastDate = 2,  // last_date
    kItemReturns = 3,  // return_count
    kItemLag = 4,  // lag
    kItemLambda = 5,  // lambda
    kItemFixedValue = 6,  // fixed_value, point_count or rate, by problem type
    kItemProblemType = 7,  // the problem type's name
    kItemSmoothing = 8,  // the smoothing type's name
    kItemMinWeight = 9,  // list: each fund's lower bound
    kItemMaxWeight = 10,  // list: each fund's upper bound
    kItemCovariance = 11,  // matrix: the covariance, fund by fund
    kItemRowName = 12,  // list: each restriction row's name
    kItemRowMin = 13,  // list: each row's lower limit
    kItemRowMax = 14,  // list: each row's upper limit
    kItemRowCoef = 15,  // matrix: each row's coefficients
    kItemInfo = 20,  // the solver's message
    kItemWeight = 21,  // list: each fund's weight in the solution
    kItemReturn = 22,  // annual_return
    kItemRisk = 23,  // annual_risk
    kItemEffectiveHoldings = 24,  // 1 / sum of the squared weights
    kItemDiversification = 25,  // the weighted risks over the portfolio's
};

// One marker found in a chunk.
struct Marker {
    int32_t start = 0;  // offset of its "<" in the chunk, from 0
    std::string text;  // the marker exactly as written
    int code = 0;  // item code 00 ... 99 (a ReportItem, or one that stays as written)
    int orient = 1;  // 2 for "-", otherwise 1
    int32_t index = 1;  // element of the list or matrix it shows, from 1
};

// The next chunk of the template from pos: up to and including the next line
// end followed by "\par", else the rest. False when pos is at or past the end.
bool ReadChunk(const std::string& tpl, size_t& pos, std::string& chunk);
// The marker at or after pos; false when there is none or the next "<item"
// is not a well-formed marker (which ends the scan of the chunk).
bool ParseMarker(const std::string& chunk, size_t& pos, Marker& entry);
std::vector<Marker> CollectMarkers(const std::string& chunk);
int32_t ListCount(const Marker& entry, const Analysis& s);
int32_t ColumnCount(const Marker& entry, const Analysis& s);
// Spreads "-" and matrix markers across the chunk and repeats it down.
void ExpandMarkers(std::string& chunk, std::vector<Marker>& entries, const Analysis& s);
// What a value's text becomes before it is written into the report (the
// batch solver's plain text spells out the control characters of names);
// null writes each value as it is.
using ValueText = std::string (*)(std::string_view);

// The chunk with every entry replaced by its value (shown, then RTF-escaped).
void ReplaceMarkers(std::string& chunk, const std::vector<Marker>& entries, const Analysis& s,
                    ValueText shown = nullptr);
// The value of one marker as plain text (before RTF escaping); markers of
// unknown codes, and 16 to 19, give their own text.
std::string ItemText(const Marker& entry, const Analysis& s);

// report = the filled template; empty when the analysis logged errors or
// never ran (error_count not 0).
void BuildReport(const std::string& tpl, std::string& report, const Analysis& s, ValueText shown = nullptr);
std::string BuildReport(const std::string& tpl, const Analysis& s);

// The number formats of the report, with the regional decimal separator.
std::string FormatFixed3(double v);  // "##0.0##"
std::string FormatPercent9(double v);  // "##0.0## %", left-padded to 9
std::string FormatScientific(double v);  // "Scientific": 1.23E-04
std::string FormatGeneralNumber(double v);

// Text as RTF: "\", "{", "}" escaped, tab and line breaks as control words,
// characters outside ASCII as \uN? (so a fund name can never change the
// document's structure).
std::string RtfEscape(const std::string& utf8);

// Reads a template file whole. On failure, error holds the description.
bool ReadTemplateFile(const std::string& path, std::string& text, std::string& error);

// What the results page shows for a solved object.
struct ReportOutput {
    bool rtf = false;  // true: text is the report's RTF; false: a plain failure text
    std::string text;
};
// The template's full path: plantilla.rtf in the application folder.
std::string ReportTemplatePath();
// Reads the template at templatePath (default: ReportTemplatePath()) and
// builds the report. When the template cannot be read, the text is the
// template's folder, CR LF and the error's description.
ReportOutput ShowReport(const Analysis& s, const std::string& templatePath = "", ValueText shown = nullptr);

}  // namespace merivo
