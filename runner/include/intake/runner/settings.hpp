#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "intake/runner/setting_list.hpp"
#include "intake/runner/source_location.hpp"
#include "platform/environment.hpp"

namespace intake::runner {

// What a setting is for; see setting_list.hpp.
enum class SettingRole { Runner, Program, Protocol, ProtocolShared };

// One line of a settings list: a setting's name, or a family's prefix.
struct SettingEntry {
    std::string_view name;
    SettingRole role;
};

// The pieces a list's lines expand to, for the runner's list and a program's alike:
//   enum class Id { LIST(INTAKE_SETTING_ENUMERATOR, INTAKE_SETTING_SKIP) };
//   constexpr std::array entries{LIST(INTAKE_SETTING_ENTRY, INTAKE_SETTING_SKIP)};
// and the same with the two arguments swapped for the families.
#define INTAKE_SETTING_SKIP(...)
#define INTAKE_SETTING_ENUMERATOR(id, name, role) id,
#define INTAKE_SETTING_ENTRY(id, name, role) \
    ::intake::runner::SettingEntry{name, ::intake::runner::SettingRole::role},

// Every environment setting the runner reads.
enum class Setting { INTAKE_SETTING_LIST(INTAKE_SETTING_ENUMERATOR, INTAKE_SETTING_SKIP) };

// The one table of the runner's settings' names, in the order of the enum.
inline constexpr std::array setting_names{
    INTAKE_SETTING_LIST(INTAKE_SETTING_ENTRY, INTAKE_SETTING_SKIP)};

constexpr std::string_view setting_name(Setting setting) {
    return setting_names[static_cast<std::size_t>(setting)].name;
}

// The settings a program built on the runner declares in a list of its own: its settings, and
// its families of names that end in a part chosen elsewhere (a tool's path variable, say).
struct ProgramSettings {
    std::span<const SettingEntry> settings;
    std::span<const SettingEntry> families;
};

// True for a name of the runner's table, or of the program's settings or families.
bool is_setting_name(std::string_view name, const ProgramSettings& program = {});

// The values of the settings for one run: read from the environment once, by the entry, or
// built by a test. The runner's own are text; a value that is not valid Unicode counts as unset,
// as it always has for each of them. The program's are kept as the system holds them, for the
// program to judge.
class EnvironmentSettings {
public:
    // The runner's settings and the program's, with every variable of the program's families.
    static EnvironmentSettings from_environment(const ProgramSettings& program = {});

    // Nothing unsets the setting.
    EnvironmentSettings& set(Setting setting, std::optional<std::string> value);
    const std::optional<std::string>& text(Setting setting) const;
    // Set to anything but "0", the empty value included.
    bool switched_on(Setting setting) const;

    // Gives one of the program's settings, or a variable of one of its families, a value.
    EnvironmentSettings& set(std::string name, platform::EnvValue value);
    // That variable, matched by the system's rule for names; null when it is unset.
    const platform::EnvValue* value(std::string_view name) const;
    // The names of the program's variables that begin with the prefix (exactly), in the order
    // the environment lists them.
    std::vector<std::string> names_with_prefix(std::string_view prefix) const;

private:
    std::array<std::optional<std::string>, setting_names.size()> values_;
    std::vector<std::pair<std::string, platform::EnvValue>> program_values_;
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
