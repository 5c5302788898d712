#pragma once
// The database connection commands: bind the active document to a database
// file (Jet command), to an ODBC source (ODBC command), or ask for the type
// first (the toolbar's "DB"). A command that stops early leaves the document
// as it was; one that ends rebinds it and rebuilds its whole definition.
#include <functional>

#include "core/answer.h"

class QWidget;

namespace merivo {

class Definition;

// What the commands need of the active document window.
struct DocumentBinding {
    Definition* CurrData = nullptr;  // nullptr: no document open, nothing happens
    std::function<Answer()> AskSaveDocument;  // Yes saved, No not saved, Cancel stop
    std::function<void()> Reload;  // refresh every page from CurrData
    std::function<bool()> Locked;  // true: the document cannot be rebound now (it solves, or is gone)
};

void DBJetCommand(QWidget* owner, const DocumentBinding& doc);
void DBOdbcCommand(QWidget* owner, const DocumentBinding& doc);
void ChooseDatabase(QWidget* owner, const DocumentBinding& doc);

}  // namespace merivo
