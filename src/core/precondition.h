#pragma once
// What an engine function needs of its inputs, stated at its entry in one way:
//
//     MERIVO_REQUIRE(a.size() == b.size(), "as many weights as values",
//                    a.size(), " values, ", b.size(), " weights");
//
// The trailing arguments say what came; they are formatted only when the
// condition fails. A broken precondition is a fault of the caller, not of the
// user's data: it raises a PreconditionError, which users see as the line of
// a subscript out of range (the line such a fault has always given), while
// what() tells the programmer the function, what it expected and what came.
#include <sstream>
#include <string>

#include "core/runerror.h"

namespace merivo {

class PreconditionError : public RunError {
public:
    PreconditionError(std::string function, std::string expected, std::string came);
    const std::string& Function() const { return function_; }
    const std::string& Expected() const { return expected_; }
    const std::string& Came() const { return came_; }
    // "<function>: expected <expected>; came <came>".
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string function_, expected_, came_, message_;
};

// function: the failing function as the compiler names it (__PRETTY_FUNCTION__;
// std::source_location is not in every compiler this builds with).
[[noreturn]] void FailPrecondition(const char* expected, std::string came, const char* function);

template <class... Values>
std::string DescribeCame(const Values&... values) {
    std::ostringstream s;
    ((s << values), ...);
    return s.str();
}

}  // namespace merivo

#define MERIVO_REQUIRE(condition, expected, ...)                                                              \
    do {                                                                                                      \
        if (!(condition)) [[unlikely]]                                                                        \
            ::merivo::FailPrecondition((expected), ::merivo::DescribeCame(__VA_ARGS__), __PRETTY_FUNCTION__); \
    } while (false)
