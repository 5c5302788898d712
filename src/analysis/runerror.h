#pragma once
// Run-time errors of the analysis stages. The arithmetic of doubles never
// traps, so the stages test for a zero divisor, an overflow or a bad index
// themselves and raise one of these, with the number and description the user
// sees in the error list or the unexpected-error box.
#include <stdexcept>
#include <string>

namespace merivo {

class RunError : public std::runtime_error {
public:
    RunError(long number, const std::string& description) : std::runtime_error(description), number_(number) {}
    long Number() const { return number_; }
    std::string Description() const { return what(); }

private:
    long number_;
};

// The usual numbers of the errors the stages raise.
inline constexpr long kErrOverflow = 6;
inline constexpr long kErrOutOfMemory = 7;
inline constexpr long kErrSubscript = 9;
inline constexpr long kErrDivisionByZero = 11;
inline constexpr long kErrObjectNotSet = 91;
inline constexpr long kErrInternal = 51;

inline RunError Overflow() { return RunError(kErrOverflow, "Overflow"); }
inline RunError DivisionByZero() { return RunError(kErrDivisionByZero, "Division by zero"); }
inline RunError SubscriptOutOfRange() { return RunError(kErrSubscript, "Subscript out of range"); }

struct ErrorInfo {
    std::string description;
    long number = 0;
};

// Describes the exception being handled; call only inside a catch block.
ErrorInfo DescribeCurrentException();

}  // namespace merivo
