/*
 * Builds and throws the error behind MERIVO_REQUIRE, composing its text once so that what() only
 * returns a stored string.
 */
#include "core/precondition.h"

#include <utility>

namespace merivo {

// message_ is declared last in the class, so the members it reads are already set.
PreconditionError::PreconditionError(std::string function, std::string expected, std::string came)
    : RunError(kErrSubscript),
      function_(std::move(function)),
      expected_(std::move(expected)),
      came_(std::move(came)),
      message_(function_ + ": expected " + expected_ + "; came " + (came_.empty() ? "something else" : came_)) {}

void FailPrecondition(const char* expected, std::string came, const char* function) {
    throw PreconditionError(function, expected, std::move(came));
}

}  // namespace merivo
