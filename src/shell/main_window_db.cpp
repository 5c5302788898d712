// The main window's database, default values and file properties commands.
// (The slots run as every menu and toolbar command: a failure is told.)
#include <QPointer>

#include "document/document_window.h"
#include "shell/database_commands.h"
#include "shell/defaults_dialog.h"
#include "shell/main_window.h"
#include "shell/properties_dialog.h"

namespace merivo {

// The save question may give a never-saved document its name: the title
// follows it.
DocumentBinding MainWindow::ActiveBinding() {
    DocumentWindow* d = ActiveDocument();
    if (!d || d->Solving()) return {};
    QPointer<DocumentWindow> doc = d;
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

void MainWindow::showProperties() {
    if (DocumentWindow* d = ActiveDocument(); d && !d->Solving()) ShowProperties(d->CurrData(), this);
}

void MainWindow::bindDatabaseFile() { DBJetCommand(this, ActiveBinding()); }
void MainWindow::bindOdbcSource() { DBOdbcCommand(this, ActiveBinding()); }
void MainWindow::ChooseDatabase() { merivo::ChooseDatabase(this, ActiveBinding()); }
void MainWindow::editDefaults() { ShowDefaultsDialog(this); }

}  // namespace merivo
