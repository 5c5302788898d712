/*
 * Stands in for the program's host while it lives, turning user interaction into data. A test
 * queues replies in the two answer deques, runs the code, then reads the recorded calls from the
 * public vectors. Replies are used up front to back, and an empty queue falls back to a fixed
 * reply, so nothing waits for a user.
 */
#pragma once
// A Host that keeps every call and answers message boxes from a script.
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"
#include "support/answer_print.h"

namespace merivo::test {

struct MessageCall {
    std::string text, caption;
    Icon icon;
    Buttons buttons;
};

class RecordingHost : public Host {
public:
    RecordingHost() { SetHost(this); }
    // Leaves no host at all, not the one set before, so recorders must not be nested.
    ~RecordingHost() override { SetHost(nullptr); }

    // The call is recorded before the reply is chosen. A queued answer is returned as it is,
    // without checking that the box offers that button.
    Answer Message(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) override {
        messages.push_back({text, caption, icon, buttons});
        if (!answers.empty()) {
            Answer a = answers.front();
            answers.pop_front();
            return a;
        }
        // Unscripted notices are acknowledged and other questions declined.
        return (buttons == Buttons::OK || buttons == Buttons::OKCancel) ? Answer::OK : Answer::No;
    }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void DoEvents() override { ++events; }
    std::chrono::steady_clock::time_point Now() override { return clock ? clock() : Host::Now(); }
    // A queued nullopt and an empty queue both give nullopt.
    std::optional<std::string> AskSaveFileName(const std::string& title, const std::string& filter,
                                               const std::string& proposed) override {
        saveAsks.push_back({title, filter, proposed});
        if (saveAnswers.empty()) return std::nullopt;
        auto a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }

    std::string LastStatus() const { return statuses.empty() ? "" : statuses.back(); }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> out;
        for (const MessageCall& m : messages) out.push_back(m.text);
        return out;
    }

    std::vector<MessageCall> messages;
    std::deque<Answer> answers;
    std::vector<std::string> statuses;
    int events = 0;
    // The clock the engine reads, when set (a stage that takes as long as a test needs).
    std::function<std::chrono::steady_clock::time_point()> clock;
    struct SaveAsk {
        std::string title, filter, proposed;
    };
    std::vector<SaveAsk> saveAsks;
    std::deque<std::optional<std::string>> saveAnswers;
};

}  // namespace merivo::test
