/*
 * Bounds the time a query may take and lets window events run meanwhile. A QueryDeadline fixes its
 * limit when built; the waiting code calls Tick until it returns true, then asks Cancelled whether
 * the user stopped the query, and uses Expired for the error if not.
 */
#include "db/deadline.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "core/host.h"

namespace merivo::db {
namespace {

constexpr std::chrono::milliseconds kEventsEvery{100};

std::atomic<long long> g_limitMs{std::chrono::milliseconds(kDefaultQueryTimeout).count()};

}  // namespace

std::chrono::milliseconds QueryTimeout() { return std::chrono::milliseconds(g_limitMs.load()); }

// A limit of zero or less becomes 1 ms.
void SetQueryTimeout(std::chrono::milliseconds limit) { g_limitMs = std::max<long long>(limit.count(), 1); }

QueryDeadline::QueryDeadline() : limit_(QueryTimeout()) {
    const auto now = Clock::now();
    deadline_ = now + limit_;
    nextEvents_ = now + kEventsEvery;
}

bool QueryDeadline::Tick() {
    const auto now = Clock::now();
    if (now >= nextEvents_) {
        host().DoEvents();
        // The clock is read again so that slow event handlers do not make the next turn due at
        // once.
        nextEvents_ = Clock::now() + kEventsEvery;
    }
    // Once set, the flag stays set for this query.
    if (host().CancelRequested()) cancelled_ = true;
    return cancelled_ || now >= deadline_;
}

Error QueryDeadline::Expired() const {
    char seconds[32];
    // %g drops trailing zeros: 1500 ms reads "1.5".
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(limit_.count()) / 1000.0);
    return Error(kErrQueryTimeout, std::string("The database did not answer within ") + seconds +
                                       " seconds, the time a query may take: the query was stopped.");
}

}  // namespace merivo::db
