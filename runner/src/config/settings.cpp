/*
 * Holds settings read from the environment in two stores. Fixed settings sit in an array addressed
 * by the Setting enum, while the program's own settings and its families, names sharing a prefix,
 * sit in a list of name and value pairs. from_environment() fills both, the set() overloads
 * override single values, and the remaining readers work from the stores alone.
 */
#include "intake/runner/settings.hpp"

#include <algorithm>

namespace intake::runner {

namespace {

// The caller picks the prefix rule: is_setting_name() compares exactly, from_environment() uses
// the platform's rule for environment names.
bool in_families(std::string_view name, std::span<const SettingEntry> families,
                 bool (*begins_with)(std::string_view, std::string_view)) {
    return std::any_of(families.begin(), families.end(),
                       [&](const SettingEntry& family) { return begins_with(name, family.name); });
}

bool exactly_begins_with(std::string_view name, std::string_view prefix) {
    return name.starts_with(prefix);
}

}  // namespace

bool is_setting_name(std::string_view name, const ProgramSettings& program) {
    const auto named = [&](std::span<const SettingEntry> entries) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const SettingEntry& entry) { return entry.name == name; });
    };
    return named(setting_names) || named(program.settings) ||
           in_families(name, program.families, exactly_begins_with);
}

EnvironmentSettings EnvironmentSettings::from_environment(const ProgramSettings& program) {
    EnvironmentSettings settings;
    // The index doubles as the Setting value in text() and set(), so setting_names must keep the
    // enum's order.
    for (std::size_t i = 0; i < setting_names.size(); ++i) {
        if (auto value = platform::env_text(setting_names[i].name)) {
            settings.values_[i] = std::move(*value);
        }
    }
    for (const SettingEntry& entry : program.settings) {
        if (auto value = platform::env_lookup(entry.name)) {
            settings.program_values_.emplace_back(entry.name, std::move(*value));
        }
    }
    // Without families there is no need to list the whole environment.
    if (!program.families.empty()) {
        for (std::string& name : platform::env_names()) {
            if (!in_families(name, program.families, platform::env_name_starts_with))
                continue;
            // Listed as often as the environment lists it, as the names are shown.
            if (auto value = platform::env_lookup(name)) {
                // The name can be moved now because the lookup has already used it.
                settings.program_values_.emplace_back(std::move(name), std::move(*value));
            }
        }
    }
    return settings;
}

// Passing nullopt makes the setting unset.
EnvironmentSettings& EnvironmentSettings::set(Setting setting, std::optional<std::string> value) {
    values_[static_cast<std::size_t>(setting)] = std::move(value);
    return *this;
}

const std::optional<std::string>& EnvironmentSettings::text(Setting setting) const {
    return values_[static_cast<std::size_t>(setting)];
}

bool EnvironmentSettings::switched_on(Setting setting) const {
    const auto& value = text(setting);
    // Unset and "0" mean off; other text, even "false", means on.
    return value && *value != "0";
}

EnvironmentSettings& EnvironmentSettings::set(std::string name, platform::EnvValue value) {
    for (auto& [held, old] : program_values_) {
        if (held == name) {
            old = std::move(value);
            return *this;
        }
    }
    program_values_.emplace_back(std::move(name), std::move(value));
    return *this;
}

// Returns the first match, or null. The pointer goes into the list, so a later set() of a new name
// can invalidate it.
const platform::EnvValue* EnvironmentSettings::value(std::string_view name) const {
    for (const auto& [held, value] : program_values_) {
        if (platform::env_names_match(held, name))
            return &value;
    }
    return nullptr;
}

std::vector<std::string> EnvironmentSettings::names_with_prefix(std::string_view prefix) const {
    std::vector<std::string> names;
    for (const auto& entry : program_values_) {
        if (entry.first.starts_with(prefix))
            names.push_back(entry.first);
    }
    return names;
}

}  // namespace intake::runner
