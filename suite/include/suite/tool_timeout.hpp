#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "runner/config/settings.hpp"

namespace intake::suite {

// The time limit of one tool run, as the setting gives it: its text and its length.
struct ToolTimeout {
    std::string text;
    std::chrono::steady_clock::duration length{};
};
inline constexpr std::string_view tool_timeout_setting =
    runner::setting_name(runner::Setting::ToolTimeout);

// A positive decimal number of seconds ("5", "0.25"); nothing for any other text.
std::optional<ToolTimeout> parse_tool_timeout(std::string_view text);

// Reads the tool's time limit from its setting, once and before any case runs; a bad value
// ends the run with a fatal-error report. Absent, a tool may run as long as it takes.
void read_tool_timeout_setting();
const std::optional<ToolTimeout>& tool_timeout();

}  // namespace intake::suite
