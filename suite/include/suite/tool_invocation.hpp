#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "suite/kept_homes.hpp"
#include "suite/sandbox_home.hpp"
#include "suite/tool_timeout.hpp"
#include "text/byte_buffer.hpp"

namespace intake::suite {

// What came out of one tool run.
struct ToolRun {
    std::uint32_t exit_code = 0;
    // The signal that ended the tool, where the system has signals.
    std::optional<int> signal;
    // Handed over from the reads as they are: a large output is never copied on the way.
    text::ByteBuffer stdout_bytes;
    text::ByteBuffer stderr_bytes;
    // The tool ran past its time limit and was stopped; the bytes are what was read by then.
    bool timed_out = false;

    bool success() const { return exit_code == 0 && !signal; }
};

// The run with both streams read as text the lossy way, each in its own block.
ToolRun read_as_text(ToolRun run);

// A failure message: the head's pieces, then the run's standard error. It is made in the
// error's own block, so that a tool's output of any size becomes a message without a copy;
// the rest of the run stays as it was. The pieces must not lie in that block.
text::ByteBuffer stderr_message(ToolRun&& run, std::initializer_list<std::string_view> head);

// "jex did not finish within N s and was stopped; stdout=... stderr=...", the streams read
// as text.
text::ByteBuffer timed_out_message(const ToolTimeout& timeout, ToolRun&& run);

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
    // The start as a person would repeat it.
    ToolStart start() const {
        return {program_, arguments_, environment_overrides_, stdin_data_.value_or(std::string())};
    }

private:
    std::filesystem::path program_;
    std::vector<std::string> arguments_;
    std::vector<std::pair<std::string, std::string>> environment_overrides_;
    std::optional<std::string> stdin_data_;
    std::optional<ToolTimeout> time_limit_;
};

// Writes the host's files into the home, locates the tool and prepares its start: the command
// prefix, the time limit and the home's variables.
ToolInvocation prepare_tool_invocation(const SandboxHome& home);

}  // namespace intake::suite
