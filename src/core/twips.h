#pragma once
#include <cstdint>

namespace merivo {

// A length in twips (1,440 an inch): the unit of RTF documents and of the
// window layouts' designs.
using Twips = int32_t;

}  // namespace merivo
