/*
 * Checks texts typed in windows or given as tool arguments and writes the accepted values into the
 * analysis parameters or the definition. Window texts are parsed by the regional conventions,
 * while most tool arguments for funds and restrictions go through Split and the C-form readers
 * ReadArgInteger and ReadArgNumber. The setters finish their checks before they write, so a
 * refusal changes nothing. CheckEntry writes nowhere and hands the number back to its caller.
 */
#include "model/parameter_checks.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <vector>

#include "core/regional.h"
#include "core/string_ids.h"
#include "core/strings.h"
#include "model/definition.h"
#include "optimiser/portfolio_problem.h"
#include "optimiser/problem_types.h"

namespace merivo {

bool IsPlainWholeNumber(const std::string& text) {
    if (text.empty() || text[0] == '0') return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

namespace {
// VB's CInt: halves go to the even neighbour.
std::optional<int> ToInt16(double v) {
    double r = std::nearbyint(v);  // default rounding mode: to nearest, ties to even
    // Checked on the rounded value, so 32767.4 is stored as 32767 but 32767.5 rounds to 32768 and
    // is refused. NaN passes both comparisons and is caught by isfinite.
    if (!std::isfinite(r) || r < -32768 || r > 32767) return std::nullopt;
    return static_cast<int>(r);
}

// The frontier points are stored in 16 bits; the analysis checks their range.
const char* const kPointsMessage = "El número de punts de la frontera ha de ser un enter fins a 32767";
const char* const kRateMessage = "El tipus d'interés ha de ser un real";

// Writes a fixed value already read as a number; the message when it does not fit.
std::optional<std::string> WriteFixed(AnalysisParameters& d, ParamMember m, double v) {
    if (m == ParamMember::fixed_value)
        d.fixed_value = v;
    else if (m == ParamMember::rate)
        d.rate = v;
    else {
        // The last branch stands for point_count, so callers must not pass members other than the
        // three fixed ones. Fractions round to a whole count: 20.5 gives 20, 21.5 gives 22.
        auto n = ToInt16(v);
        if (!n) return kPointsMessage;
        d.point_count = *n;
    }
    return std::nullopt;
}
// Indexed by ParamMember's numeric value, so the names must keep the enum's order: "lag" at index
// 3 is ParamMember::lag. Swapping two entries would send a text to the wrong parameter.
constexpr const char* kMemberNames[] = {"tproblem", "ldata",  "nreturns", "lag",      "lambda",
                                        "rvalue",   "npunts", "tint",     "suavitzat"};
}  // namespace

const char* ParamMemberName(ParamMember m) { return kMemberNames[static_cast<size_t>(m)]; }

// The inverse of ParamMemberName, by exact, case-sensitive comparison; the index found is the enum
// value.
std::optional<ParamMember> ParamMemberByName(const std::string& name) {
    for (size_t i = 0; i < std::size(kMemberNames); ++i)
        if (name == kMemberNames[i]) return static_cast<ParamMember>(i);
    return std::nullopt;
}

const char* FixedValueMember(int32_t problem_type) {
    const ProblemTypeRow* t = FindProblemType(problem_type);
    // An unknown number and a type without a value both end as nullptr, so SetFixedValue needs a
    // single test for them.
    return t ? ParamName(t->fixed) : nullptr;
}

std::optional<std::string> SetFixedValue(AnalysisParameters& d, const std::string& text) {
    const char* member = FixedValueMember(d.problem_type);
    if (!member) return std::nullopt;
    auto v = regional().ParseNumber(text);
    if (!v) return LoadResString(sid::kMsgFixedValueNotReal);
    // The dereference relies on the problem-type table naming its members as kMemberNames does; a
    // name absent there would leave an empty optional.
    return WriteFixed(d, *ParamMemberByName(member), *v);
}

std::optional<std::string> SetParameter(AnalysisParameters& d, ParamMember m, const std::string& text) {
    const Regional& rg = regional();
    switch (m) {
        case ParamMember::last_date: {
            auto v = rg.ParseDate(text);
            if (!v) return LoadResString(sid::kMsgLastDateNotDate);
            d.last_date = *v;
            return std::nullopt;
        }
        case ParamMember::return_count: {
            auto v = rg.ParseNumber(text);
            // Above 16 bits the value cannot be stored: refused with the field's message.
            if (!v || *v <= 2 || !IsPlainWholeNumber(text) || *v > 32767) return LoadResString(sid::kMsgReturnsCount);
            // Only whole numbers from 3 to 32767 get this far, so the cast drops no fraction and
            // cannot overflow.
            d.return_count = static_cast<int>(*v);
            return std::nullopt;
        }
        case ParamMember::lag: {
            auto v = rg.ParseNumber(text);
            // The parsed value gives the lower limit and the raw text the form: "5" is taken, "05"
            // is not, though both could parse as 5.
            if (!v || *v < 1 || !IsPlainWholeNumber(text)) return LoadResString(sid::kMsgLag);
            d.lag = *v;
            return std::nullopt;
        }
        case ParamMember::lambda: {
            auto v = rg.ParseNumber(text);
            if (!v) return LoadResString(sid::kMsgLambdaNotReal);
            d.lambda = *v;
            return std::nullopt;
        }
        case ParamMember::fixed_value:
        case ParamMember::point_count:
        case ParamMember::rate: {
            auto v = rg.ParseNumber(text);
            if (!v)
                return m == ParamMember::fixed_value ? LoadResString(sid::kMsgFixedValueNotReal)
                       : m == ParamMember::rate      ? kRateMessage
                                                     : kPointsMessage;
            return WriteFixed(d, m, *v);
        }
        case ParamMember::problem_type:
        case ParamMember::smoothing: {
            // The highest index follows the number of problem types. The test below reads a single
            // digit, so it holds for at most ten types.
            const int hi = m == ParamMember::problem_type ? kProblemTypeCount - 1 : 1;
            if (text.size() != 1 || text[0] < '0' || text[0] > '0' + hi)
                return std::string(ParamMemberName(m)) + " must be a whole number from 0 to " + std::to_string(hi);
            if (m == ParamMember::problem_type)
                d.problem_type = static_cast<ProblemType>(text[0] - '0');
            else
                d.smoothing = text[0] - '0';
            return std::nullopt;
        }
    }
    // Reached only by a value that is no enumerator; nothing is written then.
    return std::nullopt;
}

std::optional<std::string> SetParameter(AnalysisParameters& d, const std::string& member, const std::string& text) {
    if (auto m = ParamMemberByName(member)) return SetParameter(d, *m, text);
    return "unknown parameter: " + member;
}

std::optional<std::string> SetParameterArg(AnalysisParameters& d, const std::string& member, const std::string& text) {
    if (member != ParamMemberName(ParamMember::last_date)) return SetParameter(d, member, text);
    // A script's date does not follow the regional conventions.
    auto day = Date::ParseIso(text);
    // The length test demands the full ten characters, so "2024-1-5" is refused however ParseIso
    // reads it.
    if (!day || text.size() != 10) return LoadResString(sid::kMsgLastDateNotDate);
    d.last_date = *day;
    return std::nullopt;
}

// ---------------------------------------------------------------- funds and restrictions

namespace {

// The rules themselves, on the value as the definition holds it (a fraction
// for bounds and limits), whichever way it was typed.
bool FundBoundTaken(double fraction) { return std::isfinite(fraction); }
bool CoefficientTaken(double c) { return std::isfinite(c); }
bool LimitTaken(double fraction) { return std::isfinite(fraction); }

// One row per FundEntry, used by CheckEntry. The predicate judges the typed number after scaling,
// so percent fields and fraction arguments share the same rule.
struct EntryRule {
    FundEntry entry;
    int messageId;  // 0: refused without a message
    double scale;  // from the typed number to the definition's
    bool (*taken)(double);
};
// CheckEntry indexes this by the enum's value, so the rows must stay in FundEntry's order.
constexpr EntryRule kEntryRules[] = {
    {FundEntry::FundMin, 0, 0.01, FundBoundTaken},
    {FundEntry::FundMax, 0, 0.01, FundBoundTaken},
    {FundEntry::Coefficient, 0, 1, CoefficientTaken},
    {FundEntry::RestrictionMin, sid::kMsgMinNotReal, 0.01, LimitTaken},
    {FundEntry::RestrictionMax, sid::kMsgMaxNotReal, 0.01, LimitTaken},
};

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep)) out.push_back(cur);
    // getline yields no piece after a final separator, so it is added here: "3," gives "3" and "",
    // and the empty piece is then refused as a key. An empty text gives no pieces at all.
    if (!s.empty() && s.back() == sep) out.push_back("");
    return out;
}

// A fund key of the manager's fund list.
bool FundKeyArg(const Definition& d, const std::string& t, int32_t& id) {
    long v = 0;
    // The range is tested before narrowing, so a large number cannot wrap round to another fund's
    // key. A fund_index of zero counts as not found, and id is left alone on failure.
    if (!ReadArgInteger(t, v) || v < INT32_MIN || v > INT32_MAX || !d.fund_index(static_cast<int32_t>(v))) return false;
    id = static_cast<int32_t>(v);
    return true;
}

std::string NoFund(const std::string& t) { return "no fund '" + t + "' among the manager's funds"; }

}  // namespace

EntryCheck CheckEntry(FundEntry e, const std::string& text) {
    const EntryRule& rule = kEntryRules[static_cast<size_t>(e)];
    EntryCheck c;
    auto v = regional().ParseNumber(text);
    // The rule sees the scaled number but the caller gets the typed one: "25" for FundMin is
    // judged as 0.25 and answered as 25.
    if (v && rule.taken(*v * rule.scale))
        c.value = *v;
    else if (rule.messageId != 0)
        c.message = LoadResString(rule.messageId);
    return c;
}

std::optional<std::string> CrossedFundBounds(const std::string& fund, const Interval& bounds) {
    return CrossedBoundsReason(fund, bounds.min, bounds.max);
}

bool ReadArgInteger(const std::string& s, long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    // The end pointer must reach the terminator, so "12x" is refused. v is overwritten even when
    // the answer is false.
    return end && *end == '\0';
}

bool ReadArgNumber(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    // strtod accepts "inf" and "nan" and turns "1e999" into infinity; the isfinite test refuses
    // all three.
    return end && *end == '\0' && std::isfinite(v);
}

std::optional<std::string> SelectFundsArg(Definition& d, const std::string& list) {
    std::vector<int32_t> ids;
    for (const std::string& t : Split(list, ','))
        if (!FundKeyArg(d, t, ids.emplace_back())) return NoFund(t);
    // Reached once the whole list has resolved, so one bad key keeps the previous selection. An
    // empty list passes an empty set of keys.
    d.select_funds_by_id(ids);
    return std::nullopt;
}

std::optional<std::string> SetBoundArg(Definition& d, const std::string& arg) {
    auto p = Split(arg, ':');
    long id = 0;
    double lo = 0, hi = 0;
    // The form is judged before the key is looked up, so a malformed argument gets the usage
    // message and a well-formed unknown ID gets NoFund. A minimum above the maximum passes:
    // 12:0.3:0.1 is stored as given.
    if (p.size() != 3 || !ReadArgInteger(p[0], id) || !ReadArgNumber(p[1], lo) || !ReadArgNumber(p[2], hi) ||
        !FundBoundTaken(lo) || !FundBoundTaken(hi))
        return "--bound takes ID:MIN:MAX, not '" + arg + "'";
    int32_t key = 0;
    if (!FundKeyArg(d, p[0], key)) return NoFund(p[0]);
    d.set_fund_bounds(d.fund_index(key), Interval{lo, hi});
    return std::nullopt;
}

std::optional<std::string> PutRestrictionArg(Definition& d, int k, const std::string& arg) {
    auto p = Split(arg, ':');
    double lo = 0, hi = 0;
    if (p.size() < 3 || p.size() > 4 || p[0].empty() || !ReadArgNumber(p[1], lo) || !ReadArgNumber(p[2], hi) ||
        !LimitTaken(lo) || !LimitTaken(hi))
        return "--restriction takes NAME:MIN:MAX:ID=COEF,..., not '" + arg + "'";
    if (d.fund_count() < 1) return "--restriction needs funds";
    std::vector<Definition::FundCoef> coefs;
    // The coefficient part may be absent or empty, which leaves coefs empty. Within it an empty
    // piece is refused, so "3=1," fails on its trailing comma.
    if (p.size() == 4 && !p[3].empty()) {
        for (const std::string& t : Split(p[3], ',')) {
            auto kv = Split(t, '=');
            long id = 0;
            double c = 0;
            if (kv.size() != 2 || !ReadArgInteger(kv[0], id) || !ReadArgNumber(kv[1], c) || !CoefficientTaken(c))
                return "restriction coefficient '" + t + "' is not ID=COEF";
            int32_t key = 0;
            if (!FundKeyArg(d, kv[0], key)) return NoFund(kv[0]);
            coefs.push_back({key, c});
        }
    }
    // Called last, so an error in a later coefficient cannot leave a half-written restriction.
    d.put_restriction(k, p[0], lo, hi, coefs);
    return std::nullopt;
}

}  // namespace merivo
