#pragma once
// The engine's error numbers, one table for every layer, and the run-time
// error that carries one. The numbers are those of the old run-time and
// database engine, so the lines and boxes users see keep familiar figures.
//
// The arithmetic of doubles never traps, so the stages test for a zero
// divisor, an overflow or a bad index themselves and raise a RunError.
#include <stdexcept>
#include <string>

namespace merivo {

enum ErrNum : long {
    kErrInvalidCall = 5,  // Invalid procedure call or argument
    kErrOverflow = 6,
    kErrOutOfMemory = 7,
    kErrSubscript = 9,  // Subscript out of range
    kErrDivisionByZero = 11,
    kErrTypeMismatch = 13,
    kErrInternal = 51,  // anything the engine did not foresee
    kErrObjectNotSet = 91,  // Object variable or With block variable not set
    kErrInvalidNull = 94,  // Invalid use of Null
    kErrInvalidArgument = 3001,  // the database engine refused an argument or an operation
    kErrNoCurrentRecord = 3021,
    kErrDuplicateKey = 3022,  // two rows with one key
    kErrFileNotFound = 3024,
    kErrTooFewParameters = 3061,
    kErrOdbcCallFailed = 3146,
    kErrInvalidOperation = 3219,
    kErrQueryTimeout = 3234,  // the database did not answer within the query deadline
    kErrItemNotFound = 3265,
    kErrUnrecognizedFormat = 3343,
    kErrObjectClosed = 3420,
};

// The standard description of a number ("Division by zero"); "Internal
// error" for a number not in the table.
const char* ErrorText(long number);

class RunError : public std::runtime_error {
public:
    RunError(long number, const std::string& description)
        : std::runtime_error(description), number_(number), description_(description) {}
    // With the number's standard description.
    explicit RunError(ErrNum number) : RunError(number, ErrorText(number)) {}
    long Number() const { return number_; }
    const std::string& Description() const { return description_; }

private:
    long number_;
    std::string description_;
};

inline RunError Overflow() { return RunError(kErrOverflow); }
inline RunError DivisionByZero() { return RunError(kErrDivisionByZero); }
inline RunError SubscriptOutOfRange() { return RunError(kErrSubscript); }
inline RunError InvalidCall() { return RunError(kErrInvalidCall); }

struct ErrorInfo {
    std::string description;
    long number = 0;
};

// Describes the exception being handled; call only inside a catch block.
ErrorInfo DescribeCurrentException();

}  // namespace merivo
