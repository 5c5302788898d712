// The main window's database, default values and file properties commands.
// (The slots run as every menu and toolbar command: a failure is told.)
#include <QPointer>

#include "document/frmDocument.h"
#include "shell/dbcommands.h"
#include "shell/frmDefaults.h"
#include "shell/frmMain.h"
#include "shell/frmProperties.h"

namespace merivo {

// The save question may give a never-saved document its name: the title
// follows it.
DocumentBinding frmMain::ActiveBinding() {
    frmDocument* d = ActiveDocument();
    if (!d || d->Solving()) return {};
    QPointer<frmDocument> doc = d;
    return {&d->CurrData(),
            [this, doc] {
                const Answer answer = AskSaveDocument();
                if (doc) Refresh(doc);
                return answer;
            },
            [doc] {
                if (doc) doc->Reload();
            },
            // Gone or solving since the command began (its dialogs let
            // events run): the binding must not change.
            [doc] { return !doc || doc->Solving(); }};
}

void frmMain::mnuFileProperties_Click() {
    if (frmDocument* d = ActiveDocument(); d && !d->Solving()) ShowProperties(d->CurrData(), this);
}

void frmMain::mnuToolsDBJet_Click() { DBJetCommand(this, ActiveBinding()); }
void frmMain::mnuToolsDBOdbc_Click() { DBOdbcCommand(this, ActiveBinding()); }
void frmMain::ChooseDatabase() { merivo::ChooseDatabase(this, ActiveBinding()); }
void frmMain::mnuToolsDefaults_Click() { ShowDefaultsDialog(this); }

}  // namespace merivo
