/*
 * Reads and writes the views' remembered choices as text in the section "Settings" of one shared
 * store. Without a store, reads give the fallback and writes do nothing.
 */
#include "widgets/view_settings.h"

#include <string>

#include "core/settings.h"

namespace merivo {

namespace {
// Not owned: whoever sets it must reset it before the store ends.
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

int ViewChoiceNumber(const char* key, int fallback, int lo, int hi) {
    if (!g_store) return fallback;
    const auto v = g_store->Get("Settings", key);
    // Three characters at most keep n within 999, so the sum cannot overflow; "007" reads as 7,
    // "-5" gives the fallback.
    if (!v || v->empty() || v->size() > 3) return fallback;
    int n = 0;
    for (char c : *v) {
        if (c < '0' || c > '9') return fallback;
        n = n * 10 + (c - '0');
    }
    return n >= lo && n <= hi ? n : fallback;
}

void SetViewChoiceNumber(const char* key, int value) {
    if (g_store) g_store->Set("Settings", key, std::to_string(value));
}

}  // namespace merivo
