#pragma once
// Answering modal dialogs from a window test. A person answers them in real
// use; here a timer finds the active modal widget and acts on it. Every helper
// has a deadline, and the test main installs a watchdog that rejects any modal
// left open too long, so a test can fail but never hang.
#include <functional>
#include <memory>

#include <QMessageBox>
#include <QString>

class QWidget;

namespace merivo::qtest {

struct SeenModal {
    bool seen = false;  // the answer ran
    bool timedOut = false;  // no modal appeared before the deadline
    QString title, text;  // of the modal (text: a message box's text)
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Runs `answer` on the next modal widget that becomes active within
// deadlineMs. Call it before the code that opens the modal.
std::shared_ptr<SeenModal> AnswerNextModal(std::function<void(QWidget*)> answer, int deadlineMs = 5000);

// Clicks `button` of the next message box and records what it showed.
std::shared_ptr<SeenModal> AnswerMessageBox(QMessageBox::StandardButton button, int deadlineMs = 5000);

// Answers every message box that appears from now on with `button` until the
// returned object is destroyed; each box's title and text are appended.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton button);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;
    QStringList texts() const;
    QStringList titles() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Waits (running events) until pred holds or deadlineMs passes.
bool WaitFor(const std::function<bool()>& pred, int deadlineMs = 5000);

// Runs the events already due (posted events, layout requests, zero timers)
// and those they post in turn, waiting for none: before a check that
// something did not happen, or of what they lay out.
void RunPostedEvents();

// Rejects any modal widget that stays open longer than ms and counts it; the
// test main checks the count after each test.
void InstallModalWatchdog(int ms);
int ModalsRejectedByWatchdog();
void ResetModalWatchdogCount();

}  // namespace merivo::qtest
