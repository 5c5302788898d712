#pragma once
// The text shown for a failure: an engine error's description, else what()
// of any other exception the engine let through.
#include <exception>
#include <string>

#include "core/runerror.h"

namespace merivo {

inline std::string ErrorDescription(const std::exception& e) {
    const auto* re = dynamic_cast<const RunError*>(&e);
    return re ? re->Description() : std::string(e.what());
}

}  // namespace merivo
