#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runner/model/source_location.hpp"

namespace intake::runner {

// Every environment setting the runner and the programs built on it read.
enum class Setting {
    EnableUnstable,
    NoCapture,
    Shuffle,
    ShuffleSeed,
    TestThreads,
    MinStack,
    TimeUnit,
    TimeIntegration,
    TimeDoc,
    Backtrace,
    ToolTimeout,
    KeepHomes,
    // The protocol a build system's test runner speaks to every test program.
    TotalShards,
    ShardIndex,
    ShardStatusFile,
    XmlOutputFile,
    TestOnly,
    RunnerFailFast,
    PrematureExitFile,
    TestTmpdir,
    // The convention many console programs share: set and not empty, no colour unless asked.
    NoColor,
};

struct SettingName {
    Setting setting;
    std::string_view name;
};

// The one table of the settings' names, in the order of the enum.
inline constexpr std::array setting_names{
    SettingName{Setting::EnableUnstable, "INTAKE_ENABLE_UNSTABLE"},
    SettingName{Setting::NoCapture, "INTAKE_NO_CAPTURE"},
    SettingName{Setting::Shuffle, "INTAKE_SHUFFLE"},
    SettingName{Setting::ShuffleSeed, "INTAKE_SHUFFLE_SEED"},
    SettingName{Setting::TestThreads, "INTAKE_TEST_THREADS"},
    SettingName{Setting::MinStack, "INTAKE_MIN_STACK"},
    SettingName{Setting::TimeUnit, "INTAKE_TIME_UNIT"},
    SettingName{Setting::TimeIntegration, "INTAKE_TIME_INTEGRATION"},
    SettingName{Setting::TimeDoc, "INTAKE_TIME_DOC"},
    SettingName{Setting::Backtrace, "INTAKE_BACKTRACE"},
    SettingName{Setting::ToolTimeout, "INTAKE_TOOL_TIMEOUT"},
    SettingName{Setting::KeepHomes, "INTAKE_KEEP_HOMES"},
    SettingName{Setting::TotalShards, "TEST_TOTAL_SHARDS"},
    SettingName{Setting::ShardIndex, "TEST_SHARD_INDEX"},
    SettingName{Setting::ShardStatusFile, "TEST_SHARD_STATUS_FILE"},
    SettingName{Setting::XmlOutputFile, "XML_OUTPUT_FILE"},
    SettingName{Setting::TestOnly, "TESTBRIDGE_TEST_ONLY"},
    SettingName{Setting::RunnerFailFast, "TESTBRIDGE_TEST_RUNNER_FAIL_FAST"},
    SettingName{Setting::PrematureExitFile, "TEST_PREMATURE_EXIT_FILE"},
    SettingName{Setting::TestTmpdir, "TEST_TMPDIR"},
    SettingName{Setting::NoColor, "NO_COLOR"},
};

// Settings whose names end in a part chosen elsewhere: the path of a tool
// (INTAKE_BIN_<tool>) and the command prefix of a target (INTAKE_TARGET_<triple>_LAUNCHER).
inline constexpr std::array<std::string_view, 2> setting_name_prefixes{"INTAKE_BIN_",
                                                                       "INTAKE_TARGET_"};

constexpr std::string_view setting_name(Setting setting) {
    return setting_names[static_cast<std::size_t>(setting)].name;
}

// True for a name of the table or of one of the prefixed families.
bool is_setting_name(std::string_view name);

// The values of the table's settings for one run: read from the environment once, by the
// entry, or built by a test. A value that is not valid Unicode counts as unset, as it
// always has for each of these settings.
class Settings {
public:
    static Settings from_environment();

    // Nothing unsets the setting.
    Settings& set(Setting setting, std::optional<std::string> value);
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
