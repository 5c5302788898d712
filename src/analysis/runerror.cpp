/*
 * Turns the exception in flight into a description and number by rethrowing it and matching its
 * type; the std::exception handler must stay below the specific ones, which it would otherwise
 * hide.
 */
#include "analysis/runerror.h"

#include <new>

#include "db/engine.h"

namespace merivo {

ErrorInfo DescribeCurrentException() {
    try {
        // With no exception being handled, this would call std::terminate.
        throw;
    } catch (const db::Error& e) {
        return {e.Description(), e.Number()};
    } catch (const RunError& e) {
        return {e.Description(), e.Number()};
    } catch (const std::bad_alloc&) {
        return {"Out of memory", kErrOutOfMemory};
    } catch (const std::out_of_range&) {
        return {"Subscript out of range", kErrSubscript};
    } catch (const std::exception& e) {
        return {e.what(), kErrInternal};
    } catch (...) {
        return {"Internal error", kErrInternal};
    }
}

}  // namespace merivo
