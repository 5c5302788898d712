#include "shell/command_errors.h"

#include <QAction>

#include "core/host.h"
#include "core/runerror.h"
#include "widgets/modal_dialogs.h"

namespace merivo {

void TellFailure(const std::string& what) {
    const ErrorInfo e = DescribeCurrentException();
    host().Message("No s'ha pogut " + what + ": " + e.description, kAppTitle, Icon::Exclamation, Buttons::OK);
}

bool RunTelling(const std::string& what, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (...) {
        TellFailure(what);
        return false;
    }
}

void RunCommand(const std::string& what, const std::function<void()>& body) {
    if (OpenModalDialog()) return;
    RunTelling(what, body);
}

void RunCommand(const QAction& item, const std::function<void()>& body) {
    // The tip is the caption without its access key and dots (a toolbar key's
    // own tip otherwise).
    RunCommand("executar l'ordre «" + item.toolTip().toStdString() + "»", body);
}

}  // namespace merivo
