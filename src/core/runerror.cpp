/*
 * Turns error numbers into their standard texts, and the exception being handled into a
 * description with a number. A RunError built from a number alone takes its text from the same
 * table, so both routes show one wording.
 */
#include "core/runerror.h"

#include <new>

namespace merivo {

const char* ErrorText(long number) {
    switch (number) {
        case kErrInvalidCall: return "Invalid procedure call or argument";
        case kErrOverflow: return "Overflow";
        case kErrOutOfMemory: return "Out of memory";
        case kErrSubscript: return "Subscript out of range";
        case kErrDivisionByZero: return "Division by zero";
        case kErrTypeMismatch: return "Type mismatch";
        case kErrObjectNotSet: return "Object variable or With block variable not set";
        case kErrInvalidNull: return "Invalid use of Null";
        case kErrInvalidArgument: return "Invalid argument.";
        case kErrNoCurrentRecord: return "No current record.";
        case kErrFileNotFound: return "Could not find file.";
        case kErrTooFewParameters: return "Too few parameters.";
        case kErrOdbcCallFailed: return "ODBC--call failed.";
        case kErrInvalidOperation: return "Invalid operation.";
        case kErrQueryTimeout: return "Query timeout expired.";
        case kErrItemNotFound: return "Item not found in this collection.";
        case kErrUnrecognizedFormat: return "Unrecognized database format.";
        case kErrObjectClosed: return "Object invalid or no longer set.";
        default: return "Internal error";
    }
}

ErrorInfo DescribeCurrentException() {
    try {
        // Rethrows the current exception so that the handlers can sort it by type; with none being
        // handled this would end the program. The std::exception handler must stay after the three
        // more specific ones, which derive from it and would otherwise lose their own numbers.
        throw;
    } catch (const RunError& e) {
        return {e.Description(), e.Number()};
    } catch (const std::bad_alloc&) {
        return {ErrorText(kErrOutOfMemory), kErrOutOfMemory};
    } catch (const std::out_of_range&) {
        // A failed checked access, such as vector::at, gets the subscript number instead of the
        // library's wording.
        return {ErrorText(kErrSubscript), kErrSubscript};
    } catch (const std::exception& e) {
        // Other standard exceptions keep their own text but share the internal error number.
        return {e.what(), kErrInternal};
    } catch (...) {
        return {ErrorText(kErrInternal), kErrInternal};
    }
}

}  // namespace merivo
