/*
 * Moves the open document to another database. Each command has the user choose a source that
 * passes the check, then gives Rebind the result together with the connection the check left in
 * checked. Up to BindDatabase each early return leaves the document's data alone; Reload comes
 * last because it shows what the binding produced.
 */
#include "shell/database_commands.h"

#include <optional>
#include <string>

#include "model/definition.h"
#include "shell/command_errors.h"
#include "shell/database_choice.h"

namespace merivo {

namespace {

// The save question, then the new binding on the connection the check
// opened.
void Rebind(const DocumentBinding& doc, SourceType tipo, const std::optional<std::string>& tira, OpenSource& checked) {
    if (!tira) return;
    if (doc.Locked && doc.Locked()) return;
    if (doc.AskSaveDocument() == Answer::Cancel) return;
    // Asked a second time because the save question may take a while, and the document can become
    // locked or go away meanwhile.
    if (doc.Locked && doc.Locked()) return;
    doc.CurrData->BindDatabase(tipo, *tira, &checked);
    doc.Reload();
}

// What a failure of the commands tells.
constexpr const char* kRebindFailed = "canviar la base de dades del document";

}  // namespace

void DBJetCommand(QWidget* owner, const DocumentBinding& doc) {
    if (!doc.CurrData) return;
    RunTelling(kRebindFailed, [&] {
        OpenSource checked;
        // checked goes to Rebind by reference, so it is seen as the chooser filled it, whichever
        // argument is evaluated first.
        Rebind(doc, SourceType::File, ChooseCheckedDatabaseFile(owner, &checked), checked);
    });
}

void DBOdbcCommand(QWidget* owner, const DocumentBinding& doc) {
    if (!doc.CurrData) return;
    RunTelling(kRebindFailed, [&] {
        OpenSource checked;
        Rebind(doc, SourceType::Odbc, ChooseCheckedOdbcSource(owner, &checked), checked);
    });
}

void ChooseDatabase(QWidget* owner, const DocumentBinding& doc) {
    if (!doc.CurrData) return;
    // Stays None if the question fails before assigning it, and then neither command runs.
    SourceType tipo = SourceType::None;
    RunTelling(kRebindFailed, [&] { tipo = AskDatabaseType(owner); });
    if (tipo == SourceType::Odbc)
        DBOdbcCommand(owner, doc);
    else if (tipo == SourceType::File)
        DBJetCommand(owner, doc);
}

}  // namespace merivo
