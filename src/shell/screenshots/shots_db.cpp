// The database type chooser, the ODBC dialog, the default values dialog and
// the file properties window of the sample document.
#include <QComboBox>
#include <QLineEdit>

#include "document/document_window.h"
#include "model/properties.h"
#include "shell/defaults_dialog.h"
#include "shell/main_window.h"
#include "shell/odbc_logon_dialog.h"
#include "shell/properties_dialog.h"
#include "shell/database_type_dialog.h"
#include "shell/screenshots/shots.h"

namespace merivo::shots {

// show() returns at once; exec() would hold up the run, as the timer in main answers only message
// boxes. The dialog is destroyed when the shot returns.
MERIVO_SHOT(70, "dialog_typedb") {
    DatabaseTypeDialog d(ctx.main);
    d.show();
    return ctx.Grab(&d);
}

MERIVO_SHOT(71, "dialog_odbclogon") {
    OdbcLogonDialog d(ctx.main);
    // The fields are found by object name and used at once, so these four names must match the
    // dialog's.
    d.findChild<QLineEdit*>(QStringLiteral("txtUID"))->setText(QStringLiteral("gestor"));
    d.findChild<QLineEdit*>(QStringLiteral("txtPWD"))->setText(QStringLiteral("secret"));
    d.findChild<QLineEdit*>(QStringLiteral("txtDatabase"))->setText(QStringLiteral("fons"));
    d.findChild<QLineEdit*>(QStringLiteral("txtServer"))->setText(QStringLiteral("127.0.0.1"));
    d.show();
    return ctx.Grab(&d);
}

MERIVO_SHOT(72, "dialog_defaults") {
    DefaultsDialog d(ctx.main);
    d.show();
    return ctx.Grab(&d);
}

MERIVO_SHOT(73, "dialog_properties") {
    if (!ctx.sample) return false;
    PropertiesDialog d(ctx.main);
    // Filled and shown here because ShowProperties opens the window modally and would not return
    // to take the picture.
    d.Fill(GetFileProperties(ctx.sample->CurrData()));
    d.show();
    return ctx.Grab(&d);
}

}  // namespace merivo::shots
