#pragma once
// Connection texts are kept with their password sealed for the process; a
// test compares what it expects with the clear form.
#include <string>

#include "db/odbc_sources.h"

namespace merivo::test {

inline std::string ClearConnectText(const std::string& kept) { return std::string(db::OpenConnectText(kept).view()); }

}  // namespace merivo::test
