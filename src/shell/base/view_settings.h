#pragma once
// The settings store the windows keep their view choices in (which chart, its
// layers): the main window's store once it is loaded, an in-memory one before.
#include <string>

#include "core/settings.h"

namespace merivo {

SettingsStore& ViewSettings();
// nullptr restores the in-memory store.
void SetViewSettings(SettingsStore* store);

// A choice kept as "1" or "0" in section "Charts"; fallback when it was never made.
bool ViewChoice(const std::string& key, bool fallback);
void SetViewChoice(const std::string& key, bool on);
int ViewChoiceNumber(const std::string& key, int fallback, int lo, int hi);
void SetViewChoiceNumber(const std::string& key, int value);

}  // namespace merivo
