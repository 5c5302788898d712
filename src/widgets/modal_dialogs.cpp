#include "widgets/modal_dialogs.h"

#include <QApplication>
#include <QWidget>

namespace merivo {

QWidget* OpenModalDialog() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return nullptr;
    modal->raise();
    modal->activateWindow();
    return modal;
}

}  // namespace merivo
