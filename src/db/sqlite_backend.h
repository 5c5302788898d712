#pragma once
// The SQLite backend's handle wrapper, for backends that build an SQLite
// database themselves (the Jet reader copies a Jet file into memory).
#include <memory>
#include <string>

#include "db/engine.h"

struct sqlite3;

namespace merivo::db {

// Takes ownership of handle (closed with the Database, or at once when this
// throws) and makes it read-only. connectText is what Connect() answers.
std::unique_ptr<Database> WrapSqlite(sqlite3* handle, std::string connectText);

}  // namespace merivo::db
