/*
 * Turns the engine's calls into Qt windows and signals on the thread that owns the widgets. A call
 * that needs an answer tests its thread first; off the window's thread it posts itself to
 * SolveQueue and blocks until the posted copy has run. Status and progress are posted without
 * waiting. So the window's thread must be free to run posted work whenever a solve asks something:
 * if it were blocked on that solve, neither would go on.
 */
#include "shell/qt_host.h"

#include <future>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "widgets/app_refs.h"
#include "widgets/long_text.h"
#include "widgets/solve_queue.h"
#include "shell/main_window.h"

namespace merivo {

namespace {

QString Qs(const std::string& s) { return QString::fromStdString(s); }

bool OnWindowThread() { return QThread::currentThread() == qApp->thread(); }

// f's answer, asked on the window's thread; the caller waits for it.
template <class T, class F>
T OnWindowThreadAndWait(F f) {
    // The window's thread must run f directly: if it posted f and then waited, it would block the
    // one thread that can run it.
    if (OnWindowThread()) return f();
    std::promise<T> answer;
    // The captures by reference hold because get() below keeps this frame alive until f has run
    // and its answer is set.
    SolveQueue::instance()->Post([&] { answer.set_value(f()); });
    return answer.get_future().get();
}

QWidget* DialogParent() {
    // With a modal dialog open, the box belongs to it and stays in front of it, not just of the
    // main window.
    if (QWidget* m = QApplication::activeModalWidget()) return m;
    return TheMainWindow();
}

}  // namespace

Answer QtHost::Message(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) {
    if (!OnWindowThread()) return OnWindowThreadAndWait<Answer>([&] { return Message(text, caption, icon, buttons); });
    QMessageBox box(DialogParent());
    box.setWindowTitle(Qs(caption));
    // The engine writes CR LF; a message box breaks lines at LF.
    box.setText(ElideForDisplay(Qs(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
    // Without this Qt guesses the format, and a text with tags in it could be drawn as rich text.
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
        case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
        case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (buttons) {
        case Buttons::OK:
            box.setStandardButtons(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
            break;
        case Buttons::OKCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Ok);
            break;
        case Buttons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            break;
        case Buttons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            break;
    }
    // Closing the box by its title bar or Esc answers as its way out: Cancel
    // where there is one, No for Yes/No, OK for OK alone.
    if (buttons == Buttons::YesNo) box.setEscapeButton(QMessageBox::No);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    const QMessageBox::StandardButton b = clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    switch (b) {
        case QMessageBox::Ok: return Answer::OK;
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Cancel: return Answer::Cancel;
        default: break;
    }
    // Reached when no known button was reported. The answer is then the one that commits to least;
    // OKCancel and YesNoCancel both fall through to Cancel.
    if (buttons == Buttons::OK) return Answer::OK;
    if (buttons == Buttons::YesNo) return Answer::No;
    return Answer::Cancel;
}

void QtHost::SetStatus(const std::string& text) {
    // The text is captured by value, since the posted call can run after the caller's string is
    // gone.
    auto show = [text] {
        if (auto* m = qobject_cast<MainWindow*>(TheMainWindow())) m->SetStatusText(Qs(text));
    };
    if (OnWindowThread())
        show();
    else
        SolveQueue::instance()->Post(std::move(show));
}

void QtHost::SetProgress(const std::string& phase, int done, int total) {
    SolveQueue* q = SolveQueue::instance();
    // Posted from the window's thread too, unlike the status, so the signal is emitted from the
    // queue's call and not inside the engine's.
    q->Post([q, phase, done, total] { emit q->progress(Qs(phase), done, total); });
}

void QtHost::DoEvents() {
    // A solve's thread has no window events; the window's own thread runs
    // them without user input (a long step of a command the user started).
    if (OnWindowThread()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool QtHost::CancelRequested() { return SolveQueue::CancelRequestedHere(); }

std::optional<std::string> QtHost::AskSaveFileName(const std::string& title, const std::string& filter,
                                                   const std::string& proposed) {
    if (!OnWindowThread())
        return OnWindowThreadAndWait<std::optional<std::string>>(
            [&] { return AskSaveFileName(title, filter, proposed); });
    auto* m = qobject_cast<MainWindow*>(TheMainWindow());
    // An empty result means either no main window or a dialog left without a name; the caller
    // can't tell which.
    if (!m) return std::nullopt;
    auto name = m->AskFileName(true, Qs(title), filter, Qs(proposed));
    if (!name) return std::nullopt;
    return name->toStdString();
}

}  // namespace merivo
