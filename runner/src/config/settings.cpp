#include "runner/config/settings.hpp"

#include "platform/environment.hpp"

namespace intake::runner {

namespace {

constexpr bool table_in_enum_order() {
    for (std::size_t i = 0; i < setting_names.size(); ++i) {
        if (static_cast<std::size_t>(setting_names[i].setting) != i) {
            return false;
        }
    }
    return true;
}
static_assert(table_in_enum_order(), "setting_names must list the settings in enum order");

}  // namespace

bool is_setting_name(std::string_view name) {
    for (const SettingName& entry : setting_names) {
        if (entry.name == name) {
            return true;
        }
    }
    for (std::string_view prefix : setting_name_prefixes) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

Settings Settings::from_environment() {
    Settings settings;
    for (const SettingName& entry : setting_names) {
        if (auto value = platform::env_text(entry.name)) {
            settings.set(entry.setting, std::move(*value));
        }
    }
    return settings;
}

Settings& Settings::set(Setting setting, std::optional<std::string> value) {
    values_[static_cast<std::size_t>(setting)] = std::move(value);
    return *this;
}

const std::optional<std::string>& Settings::text(Setting setting) const {
    return values_[static_cast<std::size_t>(setting)];
}

bool Settings::switched_on(Setting setting) const {
    const auto& value = text(setting);
    return value && *value != "0";
}

}  // namespace intake::runner
