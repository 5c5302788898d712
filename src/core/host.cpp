/*
 * Keeps a non-owning pointer to the current host, so an installed host must outlive its use.
 */
#include "core/host.h"

namespace merivo {
namespace {
SilentHost g_silent;
Host* g_host = &g_silent;
}  // namespace

Host& host() { return *g_host; }
void SetHost(Host* h) { g_host = h ? h : &g_silent; }

void SolvePause() {
    host().DoEvents();
    if (host().CancelRequested()) throw SolveCancelled();
}

}  // namespace merivo
