#pragma once
// The checks of what a user types for a definition: the analysis parameters
// (the parameter page, the defaults dialog, the smoothing window and
// merivo-solve's --set), a fund's bounds and coefficients and a restriction's
// limits (pages 3 and 4, merivo-solve's --funds, --bound and --restriction).
// A text is either taken or refused with the message to show; the windows and
// the tool show what these answer.
#include <cstdint>
#include <optional>
#include <string>

#include "core/records.h"

namespace merivo {

class Definition;

// ---------------------------------------------------------------- parameters

// The analysis parameters, each with its own check.
enum class ParamMember {
    problem_type,
    last_date,
    return_count,
    lag,
    lambda,
    fixed_value,
    point_count,
    rate,
    smoothing
};

// The member's name, as merivo-solve's --set and the messages write it.
const char* ParamMemberName(ParamMember m);
std::optional<ParamMember> ParamMemberByName(const std::string& name);

// Answers nullopt when the value was written, else the message to show, which
// names the member's own field (the defaults dialog has one per member).
// problem_type and smoothing take their index (a problem type, 0-1).
std::optional<std::string> SetParameter(AnalysisParameters& d, ParamMember m, const std::string& text);
// The same by the member's name; a name that is none is refused with a
// message naming it.
std::optional<std::string> SetParameter(AnalysisParameters& d, const std::string& member, const std::string& text);

// merivo-solve's --set MEMBER=VALUE: as SetParameter, except that last_date is
// written YYYY-MM-DD whatever the regional conventions are.
std::optional<std::string> SetParameterArg(AnalysisParameters& d, const std::string& member, const std::string& text);

// The member the fixed-value field edits for problem type problem_type (its row of
// the problem-type table); nullptr for the types that take no value and for a
// number that is no type.
const char* FixedValueMember(int32_t problem_type);

// The fixed-value field of the parameter page, for d.problem_type: a text that is
// no number is refused with kMsgFixedValueNotReal "El valor fixat ha de ser un real" whatever
// member it holds, a number of points that does not fit with the points'
// message. The types that take no value check and write nothing.
std::optional<std::string> SetFixedValue(AnalysisParameters& d, const std::string& text);

// "#######": the text is decimal digits without a leading zero.
bool IsPlainWholeNumber(const std::string& text);

// ---------------------------------------------------------------- funds and restrictions

// The numbers typed on pages 3 and 4: a fund's bounds (percent), a fund's
// coefficient in a restriction, and a restriction's limits (percent).
enum class FundEntry { FundMin, FundMax, Coefficient, RestrictionMin, RestrictionMax };

// What a typed number comes to: its value, or no value and the message that
// refuses it (empty where the field refuses without one: a grid cell keeps
// its number).
struct EntryCheck {
    std::optional<double> value;
    std::string message;
};
// One number on its own: a minimum is not compared with its maximum here
// (crossing bounds or limits are taken, and the solve explains why they
// leave no portfolio).
EntryCheck CheckEntry(FundEntry e, const std::string& text);

// A fund's bounds (fractions) whose minimum is above its maximum: what to
// tell while they are kept, in the words of the solve's explanation;
// nullopt when they do not cross.
std::optional<std::string> CrossedFundBounds(const std::string& fund, const Interval& bounds);

// merivo-solve's arguments: nullopt when the definition took them, else the
// message (the tool's usage error).
// --funds id,id,...: ticks exactly these funds of the manager's.
std::optional<std::string> SelectFundsArg(Definition& d, const std::string& list);
// --bound ID:MIN:MAX, the bounds as fractions.
std::optional<std::string> SetBoundArg(Definition& d, const std::string& arg);
// --restriction NAME:MIN:MAX:ID=COEF,...: restriction k (1 ... restriction_count() + 1),
// limits as fractions, the funds not named with coefficient 0.
std::optional<std::string> PutRestrictionArg(Definition& d, int k, const std::string& arg);

// A whole number or a number as the tool's arguments write them (C form,
// nothing after it); numbers must be finite.
bool ReadArgInteger(const std::string& s, long& v);
bool ReadArgNumber(const std::string& s, double& v);

}  // namespace merivo
