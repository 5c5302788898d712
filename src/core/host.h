#pragma once
// The one seam through which the engine reaches the user: message boxes, the
// status line, pending window events and the save-file dialog. The desktop
// implements it with Qt, merivo-solve with a console, tests with a recorder.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/answer.h"

namespace merivo {

enum class Icon { None, Critical, Question, Exclamation, Information };
enum class Buttons { OK, OKCancel, YesNo, YesNoCancel };

class Host {
public:
    virtual ~Host() = default;
    virtual Answer Message(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    // How far the running solve is: its phase, and done of total steps (a
    // total of 0 when the phase cannot count). Called beside SetStatus.
    virtual void SetProgress(const std::string& /*phase*/, int /*done*/, int /*total*/) {}
    virtual void DoEvents() = 0;
    // Whether the user asked the running solve to stop (Esc, the Cancel
    // button); the pauses of a solve look after each DoEvents.
    virtual bool CancelRequested() { return false; }
    // The clock the pauses of a solve go by.
    virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
    // Empty optional = cancelled; an empty string = the dialog gave an empty name.
    virtual std::optional<std::string> AskSaveFileName(const std::string& title, const std::string& filter,
                                                       const std::string& proposed) = 0;
};

// A host that shows nothing, answers OK/No and never asks; the engine falls
// back to it until a program installs its own.
class SilentHost : public Host {
public:
    Answer Message(const std::string&, const std::string&, Icon, Buttons b) override {
        return (b == Buttons::YesNo || b == Buttons::YesNoCancel) ? Answer::No : Answer::OK;
    }
    void SetStatus(const std::string&) override {}
    void DoEvents() override {}
    std::optional<std::string> AskSaveFileName(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

// The program-wide host. Never null. A solve may call it from a thread of
// its own: a host a program installs answers from any thread.
Host& host();
void SetHost(Host* h);  // nullptr restores the silent host

// Thrown at a pause of a solve the user stopped. Not a std::exception, so the
// stages' handlers of run-time errors let it pass; the solve driver catches it
// and puts back the results of the solve before.
struct SolveCancelled {};

// A pause of a solve: pending events run (none on a thread without a window),
// then SolveCancelled is thrown if the user asked to stop.
void SolvePause();

// The longest a stage of a solve goes without a pause, aimed at: a stop is
// seen within it (and, for a solve run on the window's thread, within
// half the 50 ms a window may stay unpainted).
inline constexpr std::chrono::milliseconds kPauseEvery{25};
// Whether kPauseEvery has passed, on the host's clock, since this thread's
// last pause.
bool SolvePauseDue();

// The pauses of a long stage by the clock rather than by its steps: Tick at
// each step (or with the number of small steps done), and a pause comes once
// kPauseEvery has passed since the last one, however long the steps take.
class SolvePacer {
public:
    void Tick(uint32_t steps = 1) {
        // Reading the clock costs more than a small step: one look in 64.
        steps_ += steps;
        if (steps_ < 64) return;
        steps_ = 0;
        if (SolvePauseDue()) SolvePause();
    }

private:
    uint32_t steps_ = 0;
};

// The application title: the caption of the model's message boxes and the
// settings store's application name.
inline constexpr const char* kAppTitle = "Tarquel";

}  // namespace merivo
