#pragma once
// Per-user settings store: text values by (section, key). QSettings in the
// desktop; an in-memory map in tests and tools.
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace merivo {

// The longest value a store hands out; a longer one reads as absent.
inline constexpr int kMaxSettingLength = 64 * 1024;

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> Get(const std::string& section, const std::string& key) const = 0;
    virtual void Set(const std::string& section, const std::string& key, const std::string& value) = 0;
};

class MemorySettings : public SettingsStore {
public:
    std::optional<std::string> Get(const std::string& section, const std::string& key) const override {
        auto it = values_.find({section, key});
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void Set(const std::string& section, const std::string& key, const std::string& value) override {
        values_[{section, key}] = value;
    }
    const std::map<std::pair<std::string, std::string>, std::string>& values() const { return values_; }

private:
    std::map<std::pair<std::string, std::string>, std::string> values_;
};

}  // namespace merivo
