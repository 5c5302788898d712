#pragma once
// The settings store of the run, for the views that remember how the user
// chose to see them (the main window sets it when it loads; until then, and
// in a window test without one, nothing is remembered).
namespace merivo {

class SettingsStore;

SettingsStore* ViewSettings();
void SetViewSettings(SettingsStore* store);

// A remembered on/off choice of section "Settings", or `fallback`.
bool ViewChoice(const char* key, bool fallback);
void SetViewChoice(const char* key, bool on);
// A remembered whole number lo ... hi of section "Settings", or `fallback`.
int ViewChoiceNumber(const char* key, int fallback, int lo, int hi);
void SetViewChoiceNumber(const char* key, int value);

}  // namespace merivo
