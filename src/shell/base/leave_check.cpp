/*
 * Watches one field through an event filter and runs its check when the focus goes out towards
 * another control. The FocusOut event itself is let through, and a failed check pulls the focus
 * back afterwards. When a mouse press caused the move, the filter then covers the whole
 * application for a moment, so that the press can be swallowed.
 */
#include "shell/base/leave_check.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>
#include <QWidget>

namespace merivo {

namespace {

// The reasons for which the user moves the focus to another control.
bool MovesToAnotherControl(Qt::FocusReason reason) {
    switch (reason) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason:
            return true;
        default:
            return false;
    }
}

}  // namespace

LeaveCheck::LeaveCheck(QWidget* field, Check check) : QObject(field), field_(field), check_(std::move(check)) {
    field_->installEventFilter(this);
}

LeaveCheck* LeaveCheck::Install(QWidget* field, Check check) { return new LeaveCheck(field, std::move(check)); }

bool LeaveCheck::Run() {
    // A check that opens a message box makes the field lose focus again; a nested call answers
    // true instead of asking twice.
    if (running_) return true;
    running_ = true;
    const bool ok = check_();
    running_ = false;
    return ok;
}

void LeaveCheck::EatNextPress() {
    // The press that took the focus is delivered right after the focus moved;
    // anything later is the user's next action and passes.
    eatPress_ = true;
    // The press goes to another widget, which a filter on the field alone would not see. The zero
    // timer lifts the wide filter once control is back in the event loop.
    qApp->installEventFilter(this);
    QTimer::singleShot(0, this, [this] {
        eatPress_ = false;
        qApp->removeEventFilter(this);
    });
}

bool LeaveCheck::eventFilter(QObject* o, QEvent* e) {
    if (eatPress_ && o != field_ && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        eatPress_ = false;
        qApp->removeEventFilter(this);
        return true;
    }
    if (o != field_ || e->type() != QEvent::FocusOut || running_) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
    if (!MovesToAnotherControl(reason) || !field_->isVisible() || !field_->isEnabled()) return false;
    QWidget* to = QApplication::focusWidget();
    // Only a focus widget in another window skips the check; with none at all it still runs.
    if (to && to->window() != field_->window()) return false;
    if (!Run()) {
        field_->setFocus(Qt::OtherFocusReason);
        if (reason == Qt::MouseFocusReason) EatNextPress();
    }
    return false;
}

}  // namespace merivo
