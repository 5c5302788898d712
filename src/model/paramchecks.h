#pragma once
// The parameter fields' checks: a text typed for a parameter member is either
// written into the definition or refused with the field's message (string ids
// 1117 to 1121). The parameter page and merivo-solve share them.
#include <cstdint>
#include <optional>
#include <string>

#include "core/records.h"

namespace merivo {

// member: tproblem, ldata, nreturns, lag, lambda, rvalue, npunts, tint, suavitzat.
// Answers nullopt when the value was written, else the message to show, which
// names the member's own field (the defaults dialog has one per member).
// tproblem and suavitzat take their index (a problem type, 0-1); other texts are refused
// with a message naming the member.
std::optional<std::string> SetParameter(Parametres& d, const std::string& member, const std::string& text);

// The member the fixed-value field edits for problem type tproblem (its row of
// the problem-type table); nullptr for the types that take no value and for a
// number that is no type.
const char* FixedValueMember(int32_t tproblem);

// The fixed-value field of the parameter page, for d.tproblem: a text that is
// no number is refused with 1121 "El valor fixat ha de ser un real" whatever
// member it holds, a number of points that does not fit with the points'
// message. The types that take no value check and write nothing.
std::optional<std::string> SetFixedValue(Parametres& d, const std::string& text);

// "#######": the text is decimal digits without a leading zero.
bool IsPlainWholeNumber(const std::string& text);

}  // namespace merivo
