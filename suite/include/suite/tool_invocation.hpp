#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "runner/model/source_location.hpp"

#include "platform/error.hpp"
#include "runner/execution/failure.hpp"

namespace intake::suite {

// What came out of one tool run.
struct ToolRun {
    std::uint32_t exit_code = 0;
    // The signal that ended the tool, where the system has signals.
    std::optional<int> signal;
    std::string stdout_bytes;
    std::string stderr_bytes;
    // The tool ran past its time limit and was stopped; the bytes are what was read by then.
    bool timed_out = false;

    bool success() const { return exit_code == 0 && !signal; }
};

// The time limit of one tool run, as the setting gives it: its text and its length.
struct ToolTimeout {
    std::string text;
    std::chrono::steady_clock::duration length{};
};
inline constexpr std::string_view tool_timeout_setting = "INTAKE_TOOL_TIMEOUT";

// A positive decimal number of seconds ("5", "0.25"); nothing for any other text.
std::optional<ToolTimeout> parse_tool_timeout(std::string_view text);

// Reads the tool's time limit from its setting, once and before any case runs; a bad value
// ends the run with a fatal-error report. Absent, a tool may run as long as it takes.
void read_tool_timeout_setting();
const std::optional<ToolTimeout>& tool_timeout();

// "jex did not finish within N s and was stopped; stdout=... stderr=...".
std::string timed_out_message(const ToolTimeout& timeout, const ToolRun& run);

// "ExitStatus(ExitStatus(3))"; a tool ended by a signal names the signal instead.
std::string render_exit_status(const ToolRun& run);

// The prepared start of one tool run.
class ToolInvocation {
public:
    ToolInvocation(std::filesystem::path program, std::vector<std::string> arguments)
        : program_(std::move(program)), arguments_(std::move(arguments)) {}

    void add_arguments(std::initializer_list<std::string_view> arguments);
    void add_argument(std::string_view argument);
    void add_argument(const std::filesystem::path& argument);
    void set_stdin(std::string_view bytes) { stdin_data_ = std::string(bytes); }
    void add_environment_override(std::string name, std::string value);
    void set_time_limit(std::optional<ToolTimeout> limit) { time_limit_ = std::move(limit); }

    // Starts the tool, feeds its standard input, collects both output streams to their ends
    // and waits for it, within the time limit when there is one: past it, the tool and
    // everything it started are stopped and the run says so.
    platform::Result<ToolRun> run() const;

    const std::filesystem::path& program() const { return program_; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    const std::vector<std::pair<std::string, std::string>>& environment_overrides() const {
        return environment_overrides_;
    }
    const std::optional<std::string>& stdin_data() const { return stdin_data_; }
    const std::optional<ToolTimeout>& time_limit() const { return time_limit_; }

private:
    std::filesystem::path program_;
    std::vector<std::string> arguments_;
    std::vector<std::pair<std::string, std::string>> environment_overrides_;
    std::optional<std::string> stdin_data_;
    std::optional<ToolTimeout> time_limit_;
};

// The path as UTF-8 naming the same file; fails the case as a setup failure when the path is
// not valid Unicode. `role` says what the text was needed for.
std::string exact_text_of(const std::filesystem::path& path, std::string_view role);

// The failure of a step that had to succeed: one fixed sentence and the error.
std::string setup_failure_message(const platform::Error& error);

// Returns the value, or fails the case with the setup-failure message.
template <class T>
T expect_ok(platform::Result<T> result,
            runner::SourceLocation location = runner::SourceLocation::current()) {
    if (!result)
        runner::fail(setup_failure_message(result.error()), location);
    return std::move(result).value();
}
void expect_ok(platform::Result<void> result,
               runner::SourceLocation location = runner::SourceLocation::current());

// The settings text of the host agent for the tool at `tool_path`.
std::string host_settings_text(const std::filesystem::path& tool_path);
inline constexpr std::string_view live_agent_ids_text = R"({"ids":[],"last_used":""})";

// The build-time path of the tool.
std::filesystem::path tool_build_path();

// Where the tool is: the per-executable variable, else beside the suite (or one level up
// from `deps`); fails the case when neither names it, or when it is not a regular file.
std::filesystem::path locate_tool(std::string_view base_name);

// Writes the home's settings, registry and state directory and prepares the tool's start.
ToolInvocation prepare_tool_invocation(const std::filesystem::path& home_path);

// The names of the build tool's variables.
std::string tool_path_variable(std::string_view base_name);
std::string command_prefix_variable();

}  // namespace intake::suite
