#pragma once
// The settings store of the desktop: QSettings with organisation and
// application "Tarquel" (an INI file in the user's config folder).
#include <QSettings>

#include "core/settings.h"

namespace merivo {

class QtSettingsStore : public SettingsStore {
public:
    QtSettingsStore();
    explicit QtSettingsStore(const QString& iniPath);  // tests and portable installs

    std::optional<std::string> Get(const std::string& section, const std::string& key) const override;
    void Set(const std::string& section, const std::string& key, const std::string& value) override;
    // Writes pending changes to disk; false when the file could not be written.
    bool Sync();
    QString FileName() const { return settings_.fileName(); }

private:
    mutable QSettings settings_;
};

}  // namespace merivo
