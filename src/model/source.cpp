#include "model/source.h"

#include <atomic>

#include "db/odbc_sources.h"
#include "model/defaults.h"

namespace merivo {
namespace {
std::atomic<uint64_t> g_connections{0};
}

SourceRef ResolveSource(SourceType tipo, const std::string& tira) {
    if (tipo == SourceType::Default) return ResolveSource(DefaultDatabaseType(), defaults().connectstring);
    if (tipo != SourceType::Odbc && tipo != SourceType::File) return {};
    return {tipo, tira};
}

bool IsOdbcSource(SourceType tdb, const std::string& text) {
    return tdb == SourceType::Odbc || db::StripOdbcPrefix(text).size() != text.size();
}

void OpenSource::Close() {
    if (db) db->Close();
    if (ws) ws->Close();
    db.reset();
    ws.reset();
}

OpenSource Connect(const SourceRef& source) {
    if (source.tdb != SourceType::Odbc && source.tdb != SourceType::File)
        throw db::Error(kErrInvalidArgument, "Invalid argument: no database named.");
    OpenSource s;
    s.ref = source;
    const bool odbc = source.tdb == SourceType::Odbc;
    s.ws = db::CreateWorkspace(odbc ? db::WorkspaceType::ODBC : db::WorkspaceType::Jet);
    s.db = odbc ? s.ws->OpenDatabase("", source.text) : s.ws->OpenDatabase(source.text, "");
    ++g_connections;
    return s;
}

uint64_t SourceConnections() { return g_connections.load(); }

}  // namespace merivo
