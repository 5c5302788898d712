#pragma once
// The batch solver's host: message boxes go to standard error with their
// caption and are answered OK (No where a question is asked); the status line
// is kept and printed once at the end; nothing is ever asked.
#include <string>
#include <vector>

#include "core/host.h"

namespace merivo {

class ConsoleHost : public Host {
public:
    struct Shown {
        std::string caption, text;
    };
    explicit ConsoleHost(bool echo = true) : echo_(echo) {}
    Answer Message(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) override;
    void SetStatus(const std::string& text) override { status_ = text; }
    void DoEvents() override {}
    std::optional<std::string> AskSaveFileName(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    const std::string& Status() const { return status_; }
    const std::vector<Shown>& Messages() const { return shown_; }

private:
    bool echo_;
    std::string status_;
    std::vector<Shown> shown_;
};

}  // namespace merivo
