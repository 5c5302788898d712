// The database check run before a document is bound to a source: it opens its
// own connection, probes every table and column of the fund schema, reports
// the first problem to the user and closes the connection again.
#include <memory>

#include "core/host.h"
#include "db/engine.h"
#include "model/classMyData1.h"
#include "model/defaults.h"
#include "model/errortext.h"
#include "model/fundquery.h"

namespace merivo {
namespace {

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

    for (const fundsql::Probe& p : fundsql::kProbes) {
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
