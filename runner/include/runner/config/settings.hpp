#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runner/config/setting_list.hpp"
#include "runner/model/source_location.hpp"

namespace intake::runner {

// What a setting is for; see setting_list.hpp.
enum class SettingRole { Runner, Suite, Protocol, ProtocolShared };

#define INTAKE_NOTHING(...)
#define INTAKE_SETTING_ID(id, name, role) id,
#define INTAKE_FAMILY_ID(id, prefix, role) id,

// Every environment setting the runner and the programs built on it read.
enum class Setting { INTAKE_SETTING_LIST(INTAKE_SETTING_ID, INTAKE_NOTHING) };

// The settings whose names end in a part chosen elsewhere: the path of a tool
// (INTAKE_BIN_<tool>) and the command prefix of a target (INTAKE_TARGET_<triple>_LAUNCHER).
enum class SettingFamily { INTAKE_SETTING_LIST(INTAKE_NOTHING, INTAKE_FAMILY_ID) };

struct SettingName {
    Setting setting;
    std::string_view name;
    SettingRole role;
};

struct SettingFamilyName {
    SettingFamily family;
    std::string_view prefix;
    SettingRole role;
};

#define INTAKE_SETTING_ENTRY(id, name, role) SettingName{Setting::id, name, SettingRole::role},
#define INTAKE_FAMILY_ENTRY(id, prefix, role) \
    SettingFamilyName{SettingFamily::id, prefix, SettingRole::role},

// The one table of the settings' names, in the order of the enum.
inline constexpr std::array setting_names{
    INTAKE_SETTING_LIST(INTAKE_SETTING_ENTRY, INTAKE_NOTHING)};
inline constexpr std::array setting_families{
    INTAKE_SETTING_LIST(INTAKE_NOTHING, INTAKE_FAMILY_ENTRY)};

#undef INTAKE_FAMILY_ENTRY
#undef INTAKE_SETTING_ENTRY
#undef INTAKE_FAMILY_ID
#undef INTAKE_SETTING_ID
#undef INTAKE_NOTHING

constexpr std::string_view setting_name(Setting setting) {
    return setting_names[static_cast<std::size_t>(setting)].name;
}

constexpr std::string_view setting_prefix(SettingFamily family) {
    return setting_families[static_cast<std::size_t>(family)].prefix;
}

// True for a name of the table or of one of the prefixed families.
bool is_setting_name(std::string_view name);

// The values of the table's settings for one run: read from the environment once, by the
// entry, or built by a test. A value that is not valid Unicode counts as unset, as it
// always has for each of these settings.
class EnvironmentSettings {
public:
    static EnvironmentSettings from_environment();

    // Nothing unsets the setting.
    EnvironmentSettings& set(Setting setting, std::optional<std::string> value);
    const std::optional<std::string>& text(Setting setting) const;
    // Set to anything but "0", the empty value included.
    bool switched_on(Setting setting) const;

private:
    std::array<std::optional<std::string>, setting_names.size()> values_;
};

// A setting's value (or what it asks for) that cannot be used: the entry writes it as a
// fatal-error notice at the place that found it and ends the run with status 101.
struct FatalReport {
    explicit FatalReport(std::string message, SourceLocation location = SourceLocation::current())
        : message(std::move(message)), location(location) {}

    std::string message;
    SourceLocation location;
};

}  // namespace intake::runner
