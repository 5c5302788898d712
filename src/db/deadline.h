#pragma once
// The deadline of one query: the backends ask it while they wait for the
// source, and it lets pending window events run every so often meanwhile.
#include <chrono>

#include "db/engine.h"

namespace merivo::db {

class QueryDeadline {
public:
    QueryDeadline();
    // Lets pending events run when their turn has come; true once the
    // deadline has passed or the user asked the solve to stop.
    bool Tick();
    // The query is to stop because the user asked so (not its deadline).
    bool Cancelled() const { return cancelled_; }
    // Whether the deadline has passed.
    bool Passed() const { return Clock::now() >= deadline_; }
    // The error of a query stopped at its deadline.
    Error Expired() const;

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline_, nextEvents_;
    std::chrono::milliseconds limit_;
    bool cancelled_ = false;
};

}  // namespace merivo::db
