#include "runner/config/settings.hpp"

#include "platform/environment.hpp"

namespace intake::runner {

bool is_setting_name(std::string_view name) {
    for (const SettingName& entry : setting_names) {
        if (entry.name == name) {
            return true;
        }
    }
    for (const SettingFamilyName& entry : setting_families) {
        if (name.starts_with(entry.prefix)) {
            return true;
        }
    }
    return false;
}

EnvironmentSettings EnvironmentSettings::from_environment() {
    EnvironmentSettings settings;
    for (const SettingName& entry : setting_names) {
        if (auto value = platform::env_text(entry.name)) {
            settings.set(entry.setting, std::move(*value));
        }
    }
    return settings;
}

EnvironmentSettings& EnvironmentSettings::set(Setting setting, std::optional<std::string> value) {
    values_[static_cast<std::size_t>(setting)] = std::move(value);
    return *this;
}

const std::optional<std::string>& EnvironmentSettings::text(Setting setting) const {
    return values_[static_cast<std::size_t>(setting)];
}

bool EnvironmentSettings::switched_on(Setting setting) const {
    const auto& value = text(setting);
    return value && *value != "0";
}

}  // namespace intake::runner
