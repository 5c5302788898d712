#pragma once
// The parameter fields' checks: a text typed for a parameter member is either
// written into the definition or refused with the field's message (string ids
// 1117 to 1121). The parameter page and merivo-solve share them.
#include <optional>
#include <string>

namespace merivo {

class classMyData1;

// member: tproblem, ldata, nreturns, lag, lambda, rvalue, npunts, tint, suavitzat.
// Answers nullopt when the value was written, else the message to show.
// tproblem and suavitzat take their index (0-5, 0-1); other texts are refused
// with a message naming the member.
std::optional<std::string> SetParameter(classMyData1& d, const std::string& member, const std::string& text);

// "#######": the text is decimal digits without a leading zero.
bool IsPlainWholeNumber(const std::string& text);

}  // namespace merivo
