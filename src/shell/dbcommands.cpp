/*
 * Rebinds the open document to a database file or an ODBC source, whichever the user chooses. The
 * command owns the checked connection for the length of its lambda, so FillClass has to finish
 * with it or take it over before Rebind returns. An exception at any step ends in Quietly.
 */
#include "shell/dbcommands.h"

#include <optional>
#include <string>

#include "model/classMyData1.h"
#include "shell/dbchoice.h"

namespace merivo {

namespace {

// The save question, then the new binding on the connection the check
// opened; errors end the command quietly.
void Rebind(const DocumentBinding& doc, SourceType tipo, const std::optional<std::string>& tira, OpenSource& checked) {
    if (!tira) return;
    if (doc.Locked && doc.Locked()) return;
    if (doc.AskSaveDocument() == 2) return;
    // The save question can let time pass, so the lock is tested again just before the document
    // changes.
    if (doc.Locked && doc.Locked()) return;
    doc.CurrData->FillClass(tipo, *tira, &checked);
    doc.Reload();
}

template <class Body>
void Quietly(Body body) {
    // The body runs to its end before Quietly returns, which is why the callers' lambdas may
    // capture locals by reference.
    try {
        body();
    } catch (...) {}
}

}  // namespace

void DBJetCommand(QWidget* owner, const DocumentBinding& doc) {
    if (!doc.CurrData) return;
    Quietly([&] {
        OpenSource checked;
        Rebind(doc, SourceType::File, ChooseCheckedDatabaseFile(owner, &checked), checked);
    });
}

void DBOdbcCommand(QWidget* owner, const DocumentBinding& doc) {
    if (!doc.CurrData) return;
    Quietly([&] {
        OpenSource checked;
        Rebind(doc, SourceType::Odbc, ChooseCheckedOdbcSource(owner, &checked), checked);
    });
}

void ChooseDatabase(QWidget* owner, const DocumentBinding& doc) {
    if (!doc.CurrData) return;
    // Remains 0 when the question throws, so neither branch below is taken.
    int32_t tipo = 0;
    Quietly([&] { tipo = AskDatabaseType(owner); });
    if (tipo == 2)
        DBOdbcCommand(owner, doc);
    else if (tipo == 3)
        DBJetCommand(owner, doc);
}

}  // namespace merivo
