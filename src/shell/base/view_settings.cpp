/*
 * Reads and writes small view choices through one replaceable store pointer, with switches kept as
 * the numbers 1 and 0.
 */
#include "shell/base/view_settings.h"

namespace merivo {

namespace {
MemorySettings g_memory;
SettingsStore* g_store = &g_memory;
constexpr const char* kSection = "Charts";
}  // namespace

SettingsStore& ViewSettings() { return *g_store; }
// The store is not owned and must outlive its use here.
void SetViewSettings(SettingsStore* store) { g_store = store ? store : &g_memory; }

int ViewChoiceNumber(const std::string& key, int fallback, int lo, int hi) {
    const auto text = g_store->Get(kSection, key);
    // Three digits at most keep v within 999, so it cannot overflow.
    if (!text || text->empty() || text->size() > 3) return fallback;
    int v = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return fallback;
        v = v * 10 + (c - '0');
    }
    // With 0 to 5 allowed, a stored "7" gives fallback.
    return v >= lo && v <= hi ? v : fallback;
}

void SetViewChoiceNumber(const std::string& key, int value) { g_store->Set(kSection, key, std::to_string(value)); }

bool ViewChoice(const std::string& key, bool fallback) { return ViewChoiceNumber(key, fallback ? 1 : 0, 0, 1) == 1; }
void SetViewChoice(const std::string& key, bool on) { SetViewChoiceNumber(key, on ? 1 : 0); }

}  // namespace merivo
