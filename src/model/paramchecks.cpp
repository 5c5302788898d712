/*
 * Turns the text typed for a parameter into a value of the definition, or answers the message that
 * refuses it. SetParameter picks the target by the member's name and SetFixedValue by the
 * definition's problem type; both hand rvalue, tint and npunts to WriteFixed once the text has
 * parsed. Tests come before assignments, so a refused text leaves the definition as it was.
 */
#include "model/paramchecks.h"

#include <cmath>

#include "core/regional.h"
#include "core/strings.h"
#include "model/classMyData1.h"

namespace merivo {

bool IsPlainWholeNumber(const std::string& text) {
    // Testing the first character refuses "0" itself as well as "0250"; the loop then refuses
    // signs, separators and exponents, so "250" passes but "+250" and "2.5" do not.
    if (text.empty() || text[0] == '0') return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

namespace {
// VB's CInt: halves go to the even neighbour.
std::optional<int16_t> ToInt16(double v) {
    double r = std::nearbyint(v);  // default rounding mode: to nearest, ties to even
    // The range is tested after rounding: 32767.4 becomes 32767 and fits, while 32767.5 becomes
    // 32768 and is refused. NaN needs the isfinite test, since both comparisons are false for it.
    if (!std::isfinite(r) || r < -32768 || r > 32767) return std::nullopt;
    return static_cast<int16_t>(r);
}

// The frontier points are stored in 16 bits; the analysis checks their range.
const char* const kPointsMessage = "El número de punts de la frontera ha de ser un enter fins a 32767";
const char* const kRateMessage = "El tipus d'interés ha de ser un real";

// Writes a fixed value already read as a number; the message when it does not fit.
std::optional<std::string> WriteFixed(classMyData1& d, const std::string& member, double v) {
    if (member == "rvalue") d.rvalue = v;
    else if (member == "tint") d.tint = v;
    else {
        // Any name but the two above lands here, so callers must pass only rvalue, tint or npunts.
        // A fraction is rounded, not refused: 20.5 stores 20.
        auto n = ToInt16(v);
        if (!n) return kPointsMessage;
        d.npunts = *n;
    }
    return std::nullopt;
}
}  // namespace

const char* FixedValueMember(int tproblem) {
    switch (tproblem) {
        case kProblemFixedRisk: case kProblemFixedReturn: return "rvalue";
        case kProblemFrontier: return "npunts";
        case kProblemOptimalPoint: return "tint";
        default: return nullptr;
    }
}

std::optional<std::string> SetFixedValue(classMyData1& d, const std::string& text) {
    const char* member = FixedValueMember(d.tproblem);
    // Nullopt here means there was nothing to write, and the text is not even parsed.
    if (!member) return std::nullopt;
    auto v = regional().ParseNumber(text);
    if (!v) return LoadResString(sid::kMsgFixedValueNotReal);
    return WriteFixed(d, member, *v);
}

std::optional<std::string> SetParameter(classMyData1& d, const std::string& member, const std::string& text) {
    const Regional& rg = regional();
    if (member == "ldata") {
        auto v = rg.ParseDate(text);
        if (!v) return LoadResString(sid::kMsgLastDateNotDate);
        d.ldata = *v;
        return std::nullopt;
    }
    if (member == "nreturns") {
        auto v = rg.ParseNumber(text);
        // Above 16 bits the value cannot be stored: refused with the field's message.
        if (!v || *v <= 2 || !IsPlainWholeNumber(text) || *v > 32767) return LoadResString(sid::kMsgReturnsCount);
        // The tests leave whole numbers from 3 to 32767, so the cast loses nothing.
        d.nreturns = static_cast<int16_t>(*v);
        return std::nullopt;
    }
    if (member == "lag") {
        auto v = rg.ParseNumber(text);
        if (!v || *v < 1 || !IsPlainWholeNumber(text)) return LoadResString(sid::kMsgLag);
        d.lag = *v;
        return std::nullopt;
    }
    if (member == "lambda") {
        auto v = rg.ParseNumber(text);
        if (!v) return LoadResString(sid::kMsgLambdaNotReal);
        d.lambda = *v;
        return std::nullopt;
    }
    if (member == "rvalue" || member == "npunts" || member == "tint") {
        auto v = rg.ParseNumber(text);
        if (!v) return member == "rvalue" ? LoadResString(sid::kMsgFixedValueNotReal) : member == "tint" ? kRateMessage : kPointsMessage;
        return WriteFixed(d, member, *v);
    }
    if (member == "tproblem" || member == "suavitzat") {
        int hi = member == "tproblem" ? kProblemOptimalPoint : 1;
        // Exactly one character is accepted, which makes the digit comparison a full range check
        // as long as hi stays below 10.
        if (text.size() != 1 || text[0] < '0' || text[0] > '0' + hi)
            return member + " must be a whole number from 0 to " + std::to_string(hi);
        if (member == "tproblem") d.tproblem = text[0] - '0';
        else d.suavitzat = text[0] - '0';
        return std::nullopt;
    }
    return "unknown parameter: " + member;
}

}  // namespace merivo
