#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "intake/runner/settings.hpp"
#include "suite/setting_list.hpp"

namespace intake::suite {

// The suite's settings, and the families of the tool's variables: the path of a tool
// (INTAKE_BIN_<tool>) and the command prefix of a target (INTAKE_TARGET_<triple>_LAUNCHER).
enum class SuiteSetting {
    INTAKE_SUITE_SETTING_LIST(INTAKE_SETTING_ENUMERATOR, INTAKE_SETTING_SKIP)
};
enum class SuiteFamily {
    INTAKE_SUITE_SETTING_LIST(INTAKE_SETTING_SKIP, INTAKE_SETTING_ENUMERATOR)
};

inline constexpr std::array suite_setting_names{
    INTAKE_SUITE_SETTING_LIST(INTAKE_SETTING_ENTRY, INTAKE_SETTING_SKIP)};
inline constexpr std::array suite_family_prefixes{
    INTAKE_SUITE_SETTING_LIST(INTAKE_SETTING_SKIP, INTAKE_SETTING_ENTRY)};

constexpr std::string_view setting_name(SuiteSetting setting) {
    return suite_setting_names[static_cast<std::size_t>(setting)].name;
}

constexpr std::string_view setting_prefix(SuiteFamily family) {
    return suite_family_prefixes[static_cast<std::size_t>(family)].name;
}

// What the entry reads for the suite besides the runner's own settings.
inline constexpr runner::ProgramSettings suite_program_settings{suite_setting_names,
                                                                suite_family_prefixes};

}  // namespace intake::suite
