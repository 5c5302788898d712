#pragma once
// The stages of a solve as its status line names them, each with the moment
// it started: a host installed over the desktop's for the length of a test,
// passing everything on to it. The price stage's status names the fund read
// last, and stays so through the returns and the covariance. The solve calls
// it from its own thread, the test reads it from the window's.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/host.h"

namespace merivo::qtest {

class SolveStages : public Host {
public:
    using Clock = std::chrono::steady_clock;

    // "prices", "optimisation", "frontier", "result shown", or the text itself.
    static std::string StageOf(const std::string& status) {
        if (status.rfind("rescatant historic de", 0) == 0) return "prices";
        if (status == "Resolent el problema...") return "optimisation";
        if (!status.empty() && status.back() == '%') return "frontier";
        if (status == "Solved!") return "result shown";
        return status;
    }

    SolveStages() : inner_(host()) { SetHost(this); }
    ~SolveStages() override { SetHost(&inner_); }
    SolveStages(const SolveStages&) = delete;
    SolveStages& operator=(const SolveStages&) = delete;

    Answer Message(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) override {
        return inner_.Message(text, caption, icon, buttons);
    }
    void SetStatus(const std::string& text) override {
        const std::string stage = StageOf(text);
        {
            std::lock_guard<std::mutex> lock(m_);
            if (stages_.empty() || stages_.back().second != stage) stages_.emplace_back(Clock::now(), stage);
            status_ = text;
        }
        inner_.SetStatus(text);
    }
    void SetProgress(const std::string& phase, int done, int total) override { inner_.SetProgress(phase, done, total); }
    void DoEvents() override { inner_.DoEvents(); }
    bool CancelRequested() override { return inner_.CancelRequested(); }
    std::optional<std::string> AskSaveFileName(const std::string& title, const std::string& filter,
                                               const std::string& proposed) override {
        return inner_.AskSaveFileName(title, filter, proposed);
    }

    // The status line's text now.
    std::string Status() const {
        std::lock_guard<std::mutex> lock(m_);
        return status_;
    }
    // The stage running now, and at t ("" before the first).
    std::string Current() const {
        std::lock_guard<std::mutex> lock(m_);
        return stages_.empty() ? std::string() : stages_.back().second;
    }
    std::string At(Clock::time_point t) const {
        std::lock_guard<std::mutex> lock(m_);
        std::string s;
        for (const auto& [from, stage] : stages_)
            if (from <= t) s = stage;
        return s;
    }
    std::vector<std::pair<Clock::time_point, std::string>> stages() const {
        std::lock_guard<std::mutex> lock(m_);
        return stages_;
    }

private:
    Host& inner_;
    mutable std::mutex m_;
    std::vector<std::pair<Clock::time_point, std::string>> stages_;
    std::string status_;
};

}  // namespace merivo::qtest
