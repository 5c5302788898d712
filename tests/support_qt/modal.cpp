/*
 * Answers modal dialogs from timers, because exec() blocks its caller and only the dialog's own
 * event loop still runs. An answer must therefore be arranged before the dialog opens.
 * AnswerNextModal serves one dialog, MessageBoxAnswerer serves message boxes for as long as it
 * lives, and the watchdog closes what stays open too long.
 */
#include "support_qt/modal.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace merivo::qtest {

namespace {

// For a dialog that is not a message box only the title is filled in.
void Record(SeenModal& seen, QWidget* w) {
    seen.title = w->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
    }
}

// A message box without the wanted button is rejected like any other dialog.
void ClickOrReject(QWidget* w, QMessageBox::StandardButton button) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        if (QAbstractButton* b = box->button(button)) {
            b->click();
            return;
        }
    }
    if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
    else
        w->close();
}

int g_rejected = 0;

}  // namespace

std::shared_ptr<SeenModal> AnswerNextModal(std::function<void(QWidget*)> answer, int deadlineMs) {
    auto seen = std::make_shared<SeenModal>();
    auto* timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(deadlineMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen, answer, deadline] {
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
            // Stopped before answering: the answer may open another modal, whose event loop would
            // let this timer fire again and answer that one too. deleteLater is used because the
            // timer's own slot is still running.
            timer->stop();
            timer->deleteLater();
            // Recorded first, since the answer may destroy the dialog.
            Record(*seen, w);
            seen->seen = true;
            answer(w);
            return;
        }
        // Reached only while no modal is visible, so a dialog found on a late tick is still
        // answered.
        if (deadline->hasExpired()) {
            seen->timedOut = true;
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
    return seen;
}

std::shared_ptr<SeenModal> AnswerMessageBox(QMessageBox::StandardButton button, int deadlineMs) {
    return AnswerNextModal([button](QWidget* w) { ClickOrReject(w, button); }, deadlineMs);
}

struct MessageBoxAnswerer::Impl {
    QTimer timer;
    QStringList texts, titles;
    // The box already answered. It can still be active on the next tick and must not be clicked
    // twice; the pointer clears itself when the box is deleted, so a new box at the same address
    // still counts.
    QPointer<QWidget> last;
};

MessageBoxAnswerer::MessageBoxAnswerer(QMessageBox::StandardButton button) : impl_(std::make_unique<Impl>()) {
    Impl* impl = impl_.get();
    QObject::connect(&impl->timer, &QTimer::timeout, [impl, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == impl->last) return;
        impl->last = box;
        impl->titles << box->windowTitle();
        impl->texts << box->text();
        ClickOrReject(box, button);
    });
    impl->timer.start(10);
}

MessageBoxAnswerer::~MessageBoxAnswerer() = default;
QStringList MessageBoxAnswerer::texts() const { return impl_->texts; }
QStringList MessageBoxAnswerer::titles() const { return impl_->titles; }

// The condition is tested before the deadline, so one that already holds succeeds even with a
// deadline of 0. Events are processed between tests.
bool WaitFor(const std::function<bool()>& pred, int deadlineMs) {
    QDeadlineTimer deadline(deadlineMs);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(5);
    }
    return true;
}

void RunPostedEvents() {
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    // Handling an event can post others, so passes repeat until the dispatcher finds nothing to
    // do. The limit of 100 ends the loop when events keep producing more.
    for (int pass = 0; pass < 100; ++pass) {
        QCoreApplication::sendPostedEvents();
        if (!dispatcher || !dispatcher->processEvents(QEventLoop::AllEvents)) break;
    }
}

void InstallModalWatchdog(int ms) {
    auto* timer = new QTimer(qApp);
    auto since = std::make_shared<QElapsedTimer>();
    auto current = std::make_shared<QPointer<QWidget>>();
    QObject::connect(timer, &QTimer::timeout, timer, [since, current, ms] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            *current = nullptr;
            return;
        }
        // The time counts for the modal on top alone. One opened over it starts the clock afresh,
        // and so does the return to the first.
        if (w != current->data()) {
            *current = w;
            since->start();
            return;
        }
        // Checked every 50 ms, so closing comes at the first tick past the limit. A dialog that
        // refuses to close is then timed and counted anew.
        if (since->elapsed() > ms) {
            ++g_rejected;
            qWarning("watchdog: closing modal \"%s\" left open for %d ms", qPrintable(w->windowTitle()), ms);
            ClickOrReject(w, QMessageBox::Cancel);
            *current = nullptr;
        }
    });
    timer->start(50);
}

int ModalsRejectedByWatchdog() { return g_rejected; }
void ResetModalWatchdogCount() { g_rejected = 0; }

}  // namespace merivo::qtest
