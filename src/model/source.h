#pragma once
// A fund database as a definition names it, and the one way to open it: the
// type code (tdb) and connection text of Part of the document, 1 = the default
// database (its own type and text), 2 = an ODBC connect string, 3 = a
// database file (SQLite or Jet/ACE); anything else names no database.
#include <cstdint>
#include <memory>
#include <string>

#include "db/engine.h"

namespace merivo {

struct SourceRef {
    int32_t tdb = 0;  // 0, 2 or 3 once resolved
    std::string text;
};

// Type 1 becomes the default database; a type other than 2 or 3 becomes 0
// with no text.
SourceRef ResolveSource(int32_t tipo, const std::string& tira);

// Whether a connection text is an ODBC one: type 2, or a text with the
// "ODBC;" head whatever its type (its password is sealed in files and
// settings all the same).
bool IsOdbcSource(int32_t tdb, const std::string& text);

// An open connection to a resolved source.
struct OpenSource {
    SourceRef ref;
    std::unique_ptr<db::Workspace> ws;
    std::unique_ptr<db::Database> db;
    void Close();
};

// Opens a source resolved to 2 or 3. Throws (db::Error, or what the backend throws).
OpenSource Connect(const SourceRef& source);

// How many connections Connect has opened in this program.
uint64_t SourceConnections();

}  // namespace merivo
