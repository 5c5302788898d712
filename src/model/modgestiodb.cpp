// The database check run before a document is bound to a source: it opens its
// own connection, probes every table and column of the fund schema, reports
// the first problem to the user and closes the connection again.
#include <memory>

#include "core/host.h"
#include "db/engine.h"
#include "model/classMyData1.h"
#include "model/defaults.h"
#include "model/errortext.h"

namespace merivo {
namespace {

struct Probe {
    const char* sql;
    const char* message;
};

// Fixed texts without dates: they run as written on every backend.
constexpr Probe kProbes[] = {
    {"SELECT idgestora, nom FROM gestora WHERE idgestora = 0",
     "no existeix la taula gestora o algun dels seus camps "},
    {"SELECT idfons, nom FROM fons WHERE idfons = 0", "no existeix la taula fons o algun dels seus camps "},
    {"SELECT gestora, fons FROM gestora_fons WHERE gestora = 0 AND fons = 0",
     "no existeix la taula gestora_fons o algun dels seus camps "},
    {"SELECT iddivisa FROM divisa WHERE iddivisa = 'Z'", "no existeix la taula divisa o algun dels seus camps "},
    {"SELECT fons, data, valor FROM historic_fons WHERE valor = -1",
     "no existeix la taula historic_fons o algun dels seus camps "},
    {"SELECT divisa, data, valor FROM historic_divises WHERE valor = -1",
     "no existeix la taula historic_divises o algun dels seus camps "},
};

void Tell(const std::string& text) { host().Message(text, kAppTitle, Icon::None, Buttons::OK); }

void CloseBoth(std::unique_ptr<db::Database>& d, std::unique_ptr<db::Workspace>& w) {
    if (d) d->Close();
    if (w) w->Close();
    d.reset();
    w.reset();
}

}  // namespace

int16_t CheckDatabase(int32_t& tipo, std::string& tira) {
    // Type 1 is the default database, checked as what it is (a file or an
    // ODBC source), the same way LoadDB resolves it.
    int32_t t = tipo;
    std::string source = tira;
    if (t == 1) {
        t = DefaultDatabaseType();
        source = defaults().connectstring;
    }
    if (t != 2 && t != 3) return 7;

    std::unique_ptr<db::Workspace> ws;
    std::unique_ptr<db::Database> d;
    try {
        ws = db::CreateWorkspace(t == 2 ? db::WorkspaceType::ODBC : db::WorkspaceType::Jet);
        d = t == 2 ? ws->OpenDatabase("", source) : ws->OpenDatabase(source, "");
        // The caller stores the driver's complete form of an ODBC connection.
        tira = t == 2 ? d->Connect() : source;
    } catch (const std::exception& e) {
        Tell(ErrorDescription(e));
        CloseBoth(d, ws);
        return 7;
    }

    for (const Probe& p : kProbes) {
        try {
            auto rs = d->OpenRecordset(p.sql);
            rs->Close();
        } catch (const std::exception& e) {
            Tell(std::string(p.message) + "\r\n" + ErrorDescription(e));
            CloseBoth(d, ws);
            return 7;
        }
    }
    CloseBoth(d, ws);
    return 6;
}

}  // namespace merivo
