#pragma once
// A fund database as a definition names it, and the one way to open it: the
// type (source_type) and connection text of a document; any type but Odbc and File,
// once the default is resolved, names no database.
#include <cstdint>
#include <memory>
#include <string>

#include "db/engine.h"
#include "model/source_type.h"

namespace merivo {

struct SourceRef {
    SourceType source_type = SourceType::None;  // None, Odbc or File once resolved
    std::string text;
};

// Default becomes the default database; a type other than Odbc or File
// becomes None with no text.
SourceRef ResolveSource(SourceType type, const std::string& connection);

// Whether a connection text is an ODBC one: type Odbc, or a text with the
// "ODBC;" head whatever its type (its password is sealed in files and
// settings all the same).
bool IsOdbcSource(SourceType source_type, const std::string& text);

// An open connection to a resolved source.
struct OpenSource {
    SourceRef ref;
    std::unique_ptr<db::Workspace> ws;
    std::unique_ptr<db::Database> db;
    void Close();
};

// Opens a source resolved to Odbc or File. Throws (db::Error, or what the backend throws).
OpenSource Connect(const SourceRef& source);

// How many connections Connect has opened in this program.
uint64_t SourceConnections();

}  // namespace merivo
