/*
 * Holds the host pointer all threads share and each thread's last pause time, which SolvePause
 * sets and SolvePauseDue compares with the host's clock.
 */
#include "core/host.h"

#include <atomic>

namespace merivo {
namespace {
SilentHost g_silent;
std::atomic<Host*> g_host{&g_silent};
thread_local std::chrono::steady_clock::time_point t_lastPause{};
}  // namespace

Host& host() { return *g_host.load(); }
void SetHost(Host* h) { g_host = h ? h : &g_silent; }

void SolvePause() {
    host().DoEvents();
    // Stamped after the events, so their running time does not shorten the next interval.
    t_lastPause = host().Now();
    if (host().CancelRequested()) throw SolveCancelled();
}

bool SolvePauseDue() { return host().Now() - t_lastPause >= kPauseEvery; }

}  // namespace merivo
