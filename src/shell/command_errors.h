#pragma once
// Where a menu or toolbar command meets what it could not do. The failure is
// told in a message box in the program's words, "No s'ha pogut <what>:
// <why>", and goes no further: no command fails in silence. A command's own
// steps leave its document as it was when one of them stops half-way.
#include <functional>
#include <string>

class QAction;

namespace merivo {

// Tells the failure being handled; call only inside a catch block.
void TellFailure(const std::string& what);

// Runs body and tells its failure; false when it failed.
bool RunTelling(const std::string& what, const std::function<void()>& body);

// A command of the menus or the toolbar. Refused while a modal dialog is open
// (the command that opened it waits in that dialog's event loop and holds its
// window and document); a failure is told with what, or for an item as
// "executar l'ordre «<its caption>»".
void RunCommand(const std::string& what, const std::function<void()>& body);
void RunCommand(const QAction& item, const std::function<void()>& body);

}  // namespace merivo
