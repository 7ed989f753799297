#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "runner/source_location.hpp"

#include "platform/error.hpp"
#include "runner/failure.hpp"

namespace intake::suite {

// What came out of one tool run.
struct ToolRun {
    std::uint32_t exit_code = 0;
    // The signal that ended the tool, where the system has signals.
    std::optional<int> signal;
    std::string stdout_bytes;
    std::string stderr_bytes;

    bool success() const { return exit_code == 0 && !signal; }
};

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

    // Starts the tool, feeds its standard input, collects both output streams to their ends
    // and waits for it without a time limit.
    platform::Result<ToolRun> run() const;

    const std::filesystem::path& program() const { return program_; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    const std::vector<std::pair<std::string, std::string>>& environment_overrides() const {
        return environment_overrides_;
    }
    const std::optional<std::string>& stdin_data() const { return stdin_data_; }

private:
    std::filesystem::path program_;
    std::vector<std::string> arguments_;
    std::vector<std::pair<std::string, std::string>> environment_overrides_;
    std::optional<std::string> stdin_data_;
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
