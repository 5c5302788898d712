#include "model/source.h"

#include <atomic>

#include "db/odbc_sources.h"
#include "model/defaults.h"

namespace merivo {
namespace {
std::atomic<uint64_t> g_connections{0};
}

SourceRef ResolveSource(int32_t tipo, const std::string& tira) {
    if (tipo == 1) return ResolveSource(DefaultDatabaseType(), defaults().connectstring);
    if (tipo != 2 && tipo != 3) return {};
    return {tipo, tira};
}

bool IsOdbcSource(int32_t tdb, const std::string& text) {
    return tdb == 2 || db::StripOdbcPrefix(text).size() != text.size();
}

void OpenSource::Close() {
    if (db) db->Close();
    if (ws) ws->Close();
    db.reset();
    ws.reset();
}

OpenSource Connect(const SourceRef& source) {
    if (source.tdb != 2 && source.tdb != 3) throw db::Error(kErrInvalidArgument, "Invalid argument: no database named.");
    OpenSource s;
    s.ref = source;
    const bool odbc = source.tdb == 2;
    s.ws = db::CreateWorkspace(odbc ? db::WorkspaceType::ODBC : db::WorkspaceType::Jet);
    s.db = odbc ? s.ws->OpenDatabase("", source.text) : s.ws->OpenDatabase(source.text, "");
    ++g_connections;
    return s;
}

uint64_t SourceConnections() { return g_connections.load(); }

}  // namespace merivo
