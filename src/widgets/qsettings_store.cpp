#include "widgets/qsettings_store.h"

#include "core/host.h"

namespace merivo {
namespace {
QString KeyOf(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + '/' + QString::fromStdString(key);
}
}  // namespace

QtSettingsStore::QtSettingsStore() : settings_(QSettings::IniFormat, QSettings::UserScope, kAppTitle, kAppTitle) {}

QtSettingsStore::QtSettingsStore(const QString& iniPath) : settings_(iniPath, QSettings::IniFormat) {}

std::optional<std::string> QtSettingsStore::Get(const std::string& section, const std::string& key) const {
    QVariant v = settings_.value(KeyOf(section, key));
    if (!v.isValid()) return std::nullopt;
    const QString text = v.toString();
    // Longer than any real value: read as a malformed one, the built-in
    // value stays.
    if (text.size() > kMaxSettingLength) return std::nullopt;
    return text.toStdString();
}

void QtSettingsStore::Set(const std::string& section, const std::string& key, const std::string& value) {
    // Stored as text, as every value of the store is.
    settings_.setValue(KeyOf(section, key), QString::fromStdString(value));
}

bool QtSettingsStore::Sync() {
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

}  // namespace merivo
