#pragma once
// The engine's host in the desktop: message boxes, the status line of the
// main window, pending events without user input, and the save-name dialog
// on the main window's shared file dialog. Called from a solve's thread, it
// queues the status and progress to the window's thread, asks there and
// waits for the answer, and runs no events.
#include "core/host.h"

namespace merivo {

class QtHost : public Host {
public:
    Answer Message(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) override;
    void SetStatus(const std::string& text) override;
    void SetProgress(const std::string& phase, int done, int total) override;
    void DoEvents() override;
    bool CancelRequested() override;
    std::optional<std::string> AskSaveFileName(const std::string& title, const std::string& filter,
                                               const std::string& proposed) override;
};

}  // namespace merivo
