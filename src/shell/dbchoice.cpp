/*
 * Runs the dialogs that choose a database and passes on only a source for which CheckDatabase
 * answers 6. Types are plain numbers here: 2 for ODBC, 3 for a file and 0 when the type question
 * was cancelled. The two ChooseChecked functions return nullopt for a cancel and for a failed
 * check alike.
 */
#include "shell/dbchoice.h"

#include <QFileDialog>

#include "core/strings.h"
#include "model/classMyData1.h"
#include "shell/frmODBCLogon.h"
#include "shell/frmTypeDB.h"

namespace merivo {

QStringList DatabaseFileFilters() {
    // Each entry is in Qt's own form, a label with its patterns in brackets, separated by spaces.
    // The first one is preselected by AskDatabaseFile, so the order matters and the list must not
    // be empty.
    return {
        QStringLiteral("Bases de datos SQLite (*.db *.sqlite *.sqlite3)"),
        QStringLiteral("MDB de Microsoft Access (*.mdb)"),
        QStringLiteral("Todos los archivos (*)"),
        QStringLiteral("Bases de datos de Dbase (*.dbf)"),
        QStringLiteral("Bases de datos de FoxPro (*.dbf)"),
        QStringLiteral("Bases de datos de Paradox (*.db)"),
        QStringLiteral("Archivos de Excel (*.xls)"),
        QStringLiteral("Bases de datos de Btrieve (*.ddf)"),
        QStringLiteral("Archivos de texto (*.txt)"),
    };
}

int32_t AskDatabaseType(QWidget* owner) {
    frmTypeDB dialog(owner);
    dialog.exec();
    if (dialog.Ok == 2) return 0;
    // Anything but 2 counts as a file, so OK with tipo still 0 gives 3.
    return dialog.tipo == 2 ? 2 : 3;
}

std::optional<std::string> AskDatabaseFile(QWidget* owner) {
    QFileDialog dialog(owner, QString::fromStdString(LoadResString(1165)));
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = DatabaseFileFilters();
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // Guards first(), which must not be called on an empty list.
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    return chosen.first().toStdString();
}

std::optional<std::string> ChooseCheckedDatabaseFile(QWidget* owner) {
    auto path = AskDatabaseFile(owner);
    if (!path) return std::nullopt;
    int32_t tipo = 3;
    // The check works on this copy, and the copy is what the caller receives.
    std::string tira = *path;
    if (CheckDatabase(tipo, tira) != 6) return std::nullopt;
    return tira;
}

std::optional<std::string> ChooseCheckedOdbcSource(QWidget* owner) {
    std::string text;
    {
        frmODBCLogon dialog(owner);
        dialog.exec();
        if (dialog.status == 2) return std::nullopt;
        // Copied out because the dialog is destroyed at the end of this block, before the check
        // runs.
        text = dialog.connectstring;
    }
    int32_t tipo = 2;
    if (CheckDatabase(tipo, text) != 6) return std::nullopt;
    return text;
}

}  // namespace merivo
