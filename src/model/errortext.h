#pragma once
// The text shown for a failure: an engine error's description, else what()
// of any other exception the engine let through.
#include <exception>
#include <string>

#include "db/engine.h"

namespace merivo {

inline std::string ErrorDescription(const std::exception& e) {
    const auto* de = dynamic_cast<const db::Error*>(&e);
    return de ? de->Description() : std::string(e.what());
}

}  // namespace merivo
