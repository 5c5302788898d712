/*
 * Asks the user for a database and hands back only one that CheckDatabase answered with Yes.
 * AskDatabaseType settles between file and ODBC, then the matching ChooseChecked function runs its
 * own dialog and the check. A cancelled dialog and a failed check both come back as nullopt, so
 * callers need one test and cannot tell the two apart.
 */
#include "shell/database_choice.h"

#include "core/secrets.h"
#include "core/strings.h"
#include "model/definition.h"
#include "widgets/app_refs.h"
#include "widgets/file_dialog.h"
#include "widgets/file_filters.h"
#include "shell/main_window.h"
#include "shell/odbc_logon_dialog.h"
#include "shell/database_type_dialog.h"

namespace merivo {

const std::string& DatabaseFileFilter() {
    // Labels and patterns alternate between the bars, and a semicolon joins several patterns of
    // one entry, so a new entry needs both halves.
    static const std::string filter =
        "Bases de datos SQLite (*.db *.sqlite *.sqlite3)|*.db;*.sqlite;*.sqlite3"
        "|MDB de Microsoft Access (*.mdb)|*.mdb"
        "|Todos los archivos (*)|*"
        "|Bases de datos de Dbase (*.dbf)|*.dbf"
        "|Bases de datos de FoxPro (*.dbf)|*.dbf"
        "|Bases de datos de Paradox (*.db)|*.db"
        "|Archivos de Excel (*.xls)|*.xls"
        "|Bases de datos de Btrieve (*.ddf)|*.ddf"
        "|Archivos de texto (*.txt)|*.txt";
    return filter;
}

SourceType AskDatabaseType(QWidget* owner) {
    DatabaseTypeDialog dialog(owner);
    dialog.exec();
    if (dialog.Ok == Answer::Cancel) return SourceType::None;
    // OK without a click on an option leaves tipo at None, which becomes File here; None is
    // returned for a cancel alone.
    return dialog.tipo == SourceType::Odbc ? SourceType::Odbc : SourceType::File;
}

std::optional<std::string> AskDatabaseFile(QWidget* owner) {
    const QString title = QString::fromStdString(LoadResString(sid::kOpenDatabaseTitle));
    std::optional<QString> chosen;
    if (auto* main = qobject_cast<MainWindow*>(TheMainWindow())) {
        // The main window's shared dialog, which keeps the folder last used.
        chosen = main->AskFileName(false, title, DatabaseFileFilter(), QString());
    } else {
        SingleFileDialog dialog(owner, title);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(QtNameFilters(DatabaseFileFilter()));
        if (dialog.exec() == QDialog::Accepted) chosen = dialog.ChosenFile();
    }
    // Both branches meet here: no choice and an empty name count alike as cancelled.
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    return chosen->toStdString();
}

std::optional<std::string> ChooseCheckedDatabaseFile(QWidget* owner, OpenSource* keep) {
    auto path = AskDatabaseFile(owner);
    if (!path) return std::nullopt;
    SourceType tipo = SourceType::File;
    std::string tira = *path;
    if (CheckDatabase(tipo, tira, keep) != Answer::Yes) return std::nullopt;
    return tira;
}

std::optional<std::string> ChooseCheckedOdbcSource(QWidget* owner, OpenSource* keep) {
    std::string text;
    {
        // The inner block destroys the dialog before the check starts; text carries the connection
        // string out of it.
        OdbcLogonDialog dialog(owner);
        dialog.exec();
        if (dialog.status == Answer::Cancel) return std::nullopt;
        text = dialog.connect_string;
        // Has to follow the copy into text, which the check and the caller go on using.
        WipeSecret(dialog.connect_string);
    }
    SourceType tipo = SourceType::Odbc;
    if (CheckDatabase(tipo, text, keep) != Answer::Yes) return std::nullopt;
    return text;
}

}  // namespace merivo
