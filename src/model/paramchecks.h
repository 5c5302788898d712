#pragma once
// The parameter fields' checks: a text typed for a parameter member is either
// written into the definition or refused with the field's message (string ids
// sid::kMsgLastDateNotDate to sid::kMsgFixedValueNotReal). The parameter page
// and merivo-solve share them.
#include <optional>
#include <string>

namespace merivo {

class classMyData1;

// member: tproblem, ldata, nreturns, lag, lambda, rvalue, npunts, tint, suavitzat.
// Answers nullopt when the value was written, else the message to show, which
// names the member's own field (the defaults dialog has one per member).
// tproblem and suavitzat take their index (0-5, 0-1); other texts are refused
// with a message naming the member.
std::optional<std::string> SetParameter(classMyData1& d, const std::string& member, const std::string& text);

// The member the fixed-value field edits for problem type tproblem: rvalue
// (fixed risk or return), npunts (frontier) or tint (optimal point); nullptr
// for the types that take no value (maximum return, minimum risk).
const char* FixedValueMember(int tproblem);

// The fixed-value field of the parameter page, for d.tproblem: a text that is
// no number is refused with sid::kMsgFixedValueNotReal whatever
// member it holds, a number of points that does not fit with the points'
// message. The types that take no value check and write nothing.
std::optional<std::string> SetFixedValue(classMyData1& d, const std::string& text);

// "#######": the text is decimal digits without a leading zero.
bool IsPlainWholeNumber(const std::string& text);

}  // namespace merivo
