#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "intake/runner/settings.hpp"
#include "platform/result.hpp"
#include "suite/setting_names.hpp"

namespace intake::suite {

// The time limit of one tool run, as the setting gives it: its text and its length.
struct ToolTimeout {
    std::string text;
    std::chrono::steady_clock::duration length{};
};
inline constexpr std::string_view tool_timeout_setting = setting_name(SuiteSetting::ToolTimeout);

// A positive decimal number of seconds ("5", "0.25"); nothing for any other text.
std::optional<ToolTimeout> parse_tool_timeout(std::string_view text);

// The tool's time limit as its setting gives it, nothing when the setting is unset; a value that
// is not a positive number of seconds is the report that ends the run.
Result<std::optional<ToolTimeout>, runner::FatalReport> tool_timeout_from(
    const runner::EnvironmentSettings& settings);

}  // namespace intake::suite
