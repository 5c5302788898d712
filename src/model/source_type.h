#pragma once
// What a definition's database binding (source_type) names, by the code stored in
// documents and settings. A code read from a file that names none of these
// is kept as it was read, and opens nothing.
#include <cstdint>

namespace merivo {

enum class SourceType : int32_t {
    None = 0,
    Default = 1,  // the default database: its own type and connection text
    Odbc = 2,  // an ODBC connect string
    File = 3,  // a database file (SQLite or Jet/ACE)
};

inline int32_t SourceCode(SourceType t) { return static_cast<int32_t>(t); }
inline SourceType SourceOfCode(int64_t code) { return static_cast<SourceType>(static_cast<int32_t>(code)); }

}  // namespace merivo
