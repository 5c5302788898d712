// The database check run before a document is bound to a source: it opens its
// own connection, probes every table and column of the fund schema, reports
// the first problem to the user, and closes the connection again or hands it
// to the binding that follows.
#include "core/host.h"
#include "db/engine.h"
#include "model/definition.h"
#include "model/defaults.h"
#include "model/error_text.h"
#include "model/fund_query.h"

namespace merivo {
namespace {

void Tell(const std::string& text) { host().Message(text, kAppTitle, Icon::None, Buttons::OK); }

}  // namespace

Answer CheckDatabase(SourceType& type, std::string& connection, OpenSource* keep) {
    // The default database is checked as what it is (a file or an
    // ODBC source), the same way LoadDatabase resolves it.
    const SourceRef source = ResolveSource(type, connection);
    if (source.source_type == SourceType::None) return Answer::No;

    OpenSource open;
    try {
        open = Connect(source);
        // The caller stores the driver's complete form of an ODBC connection.
        connection = source.source_type == SourceType::Odbc ? open.db->Connect() : source.text;
    } catch (const std::exception& e) {
        Tell(ErrorDescription(e));
        open.Close();
        return Answer::No;
    }

    for (const fundsql::Probe& p : fundsql::kProbes) {
        try {
            open.db->Probe(p.sql);
        } catch (const std::exception& e) {
            // A table that did not answer in time is there: its probe's own
            // message would say otherwise.
            const auto* engine = dynamic_cast<const db::Error*>(&e);
            if (engine && engine->Number() == kErrQueryTimeout)
                Tell(ErrorDescription(e));
            else
                Tell(std::string(p.message) + "\r\n" + ErrorDescription(e));
            open.Close();
            return Answer::No;
        }
    }
    if (keep) {
        *keep = std::move(open);
        return Answer::Yes;
    }
    open.Close();
    return Answer::Yes;
}

}  // namespace merivo
