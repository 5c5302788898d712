/*
 * Turns a database type and text into a source and opens it. ResolveSource comes first, since
 * Connect throws on types other than Odbc and File; the OpenSource it returns owns both handles.
 */
#include "model/source.h"

#include <atomic>

#include "db/odbc_sources.h"
#include "model/defaults.h"

namespace merivo {
namespace {
std::atomic<uint64_t> g_connections{0};
}

SourceRef ResolveSource(SourceType type, const std::string& connection) {
    if (type == SourceType::Default) return ResolveSource(DefaultDatabaseType(), defaults().connect_string);
    if (type != SourceType::Odbc && type != SourceType::File) return {};
    return {type, connection};
}

bool IsOdbcSource(SourceType source_type, const std::string& text) {
    return source_type == SourceType::Odbc || db::StripOdbcPrefix(text).size() != text.size();
}

void OpenSource::Close() {
    // The database closes before the workspace that opened it. Resetting both makes a second Close
    // do nothing.
    if (db) db->Close();
    if (ws) ws->Close();
    db.reset();
    ws.reset();
}

OpenSource Connect(const SourceRef& source) {
    if (source.source_type != SourceType::Odbc && source.source_type != SourceType::File)
        throw db::Error(kErrInvalidArgument, "Invalid argument: no database named.");
    OpenSource s;
    s.ref = source;
    const bool odbc = source.source_type == SourceType::Odbc;
    s.ws = db::CreateWorkspace(odbc ? db::WorkspaceType::ODBC : db::WorkspaceType::Jet);
    // An ODBC text goes in as the second argument, a file path as the first.
    s.db = odbc ? s.ws->OpenDatabase("", source.text) : s.ws->OpenDatabase(source.text, "");
    // Counted after opening, so a throwing attempt adds nothing.
    ++g_connections;
    return s;
}

uint64_t SourceConnections() { return g_connections.load(); }

}  // namespace merivo
