#include "shell/base/view_settings.h"

#include "core/settings.h"

namespace merivo {

namespace {
SettingsStore* g_store = nullptr;
}

SettingsStore* ViewSettings() { return g_store; }
void SetViewSettings(SettingsStore* store) { g_store = store; }

bool ViewChoice(const char* key, bool fallback) {
    if (!g_store) return fallback;
    auto v = g_store->Get("Settings", key);
    if (!v) return fallback;
    if (*v == "1") return true;
    if (*v == "0") return false;
    return fallback;
}

void SetViewChoice(const char* key, bool on) {
    if (g_store) g_store->Set("Settings", key, on ? "1" : "0");
}

}  // namespace merivo
