#pragma once

#include <filesystem>
#include <optional>

#include "intake/runner/settings.hpp"
#include "platform/result.hpp"
#include "suite/kept_homes.hpp"
#include "suite/tool_timeout.hpp"

namespace intake::suite {

// What the suite takes from the run's settings: the values it judges before any case starts,
// and the settings themselves for the tool's variables, which a case looks up by the tool's name.
struct SuiteSettings {
    runner::EnvironmentSettings settings;
    // Absent, a tool may run as long as it takes.
    std::optional<ToolTimeout> tool_timeout;
    KeepHomes keep_homes = KeepHomes::None;
    // The outside test runner's temporary directory for this test, when it gives one.
    std::optional<std::filesystem::path> temp_directory;
};

// The suite's reading of the settings; a value that cannot be used is the report that ends the
// run.
Result<SuiteSettings, runner::FatalReport> read_suite_settings(
    const runner::EnvironmentSettings& settings);

// Reads the settings and makes them the ones the cases use: the entry's step before the run, on
// the main thread before any case starts.
Result<void, runner::FatalReport> take_settings(const runner::EnvironmentSettings& settings);

// The settings the cases use; until a program takes its settings, the defaults, as an empty
// environment gives them.
const SuiteSettings& suite_settings();
// For tests, and for take_settings: replaces them while no case runs.
void use_suite_settings(SuiteSettings settings);

}  // namespace intake::suite
