#pragma once
// Choosing a fund database: the type chooser, the file dialog of a database
// file, the ODBC dialog, each followed by the database check. The connection
// commands and the default values dialog share these steps.
#include <optional>
#include <string>

#include "model/source_type.h"

class QWidget;

namespace merivo {

struct OpenSource;

// The database file dialog's filter, as the file dialogs' tables write it:
// SQLite files first (the embedded format here), then the Jet-era entries;
// whatever the extension, a file is told by its first bytes.
const std::string& DatabaseFileFilter();

// DatabaseTypeDialog shown modally: None when cancelled, else Odbc or File (Jet, also
// when OK was pressed without touching the options).
SourceType AskDatabaseType(QWidget* owner);

// The database file dialog (title sid::kOpenDatabaseTitle, the file must exist, the
// first filter entry chosen): the main window's shared dialog, or one of its
// own without a main window; nullopt when cancelled.
std::optional<std::string> AskDatabaseFile(QWidget* owner);

// A database file chosen and passing the database check: its path. With
// keep, the check's connection is left there for the binding that follows.
std::optional<std::string> ChooseCheckedDatabaseFile(QWidget* owner, OpenSource* keep = nullptr);
// An ODBC source described in OdbcLogonDialog and passing the check: the
// driver's complete connection text.
std::optional<std::string> ChooseCheckedOdbcSource(QWidget* owner, OpenSource* keep = nullptr);

}  // namespace merivo
