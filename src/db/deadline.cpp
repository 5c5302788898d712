/*
 * Ends a query that has run too long or that the user wants stopped. The limit is shared by all
 * threads and copied into each QueryDeadline when it is built, while the switch for window events
 * and the stop flag belong to one thread. A waiting loop calls Tick() repeatedly until it returns
 * true.
 */
#include "db/deadline.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "core/host.h"

namespace merivo::db {
namespace {

std::atomic<long long> g_limitMs{std::chrono::milliseconds(kDefaultQueryTimeout).count()};
thread_local bool t_events = true;
thread_local const std::atomic<bool>* t_stop = nullptr;

}  // namespace

// The previous state is kept for the destructor, so these objects may nest if destroyed in reverse
// order.
NoWindowEventsHere::NoWindowEventsHere(const std::atomic<bool>* stop) : was_(t_events), stop_(t_stop) {
    t_events = false;
    t_stop = stop;
}
NoWindowEventsHere::~NoWindowEventsHere() {
    t_events = was_;
    t_stop = stop_;
}

std::chrono::milliseconds QueryTimeout() { return std::chrono::milliseconds(g_limitMs.load()); }

void SetQueryTimeout(std::chrono::milliseconds limit) { g_limitMs = std::max<long long>(limit.count(), 1); }

QueryDeadline::QueryDeadline() : limit_(QueryTimeout()) {
    const auto now = Clock::now();
    deadline_ = now + limit_;
    nextEvents_ = now + kPauseEvery;
}

bool QueryDeadline::Tick() {
    const auto now = Clock::now();
    if (!t_events) {
        if (t_stop && t_stop->load()) cancelled_ = true;
    } else {
        if (now >= nextEvents_) {
            host().DoEvents();
            // Reads the clock again: counted from now, slow event handling could make the next
            // turn due at once.
            nextEvents_ = Clock::now() + kPauseEvery;
        }
        if (host().CancelRequested()) cancelled_ = true;
    }
    return cancelled_ || now >= deadline_;
}

Error QueryDeadline::Expired() const {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(limit_.count()) / 1000.0);
    return Error(kErrQueryTimeout, std::string("The database did not answer within ") + seconds +
                                       " seconds, the time a query may take: the query was stopped.");
}

}  // namespace merivo::db
