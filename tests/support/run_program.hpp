#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.hpp"

namespace intake::test {

using EnvList = std::vector<std::pair<std::string, std::string>>;

// What a finished program left behind.
struct RunResult {
    platform::ExitStatus status;
    std::string out;  // standard output, bytes
    std::string err;  // standard error, bytes

    std::uint32_t exit_code() const { return status.code; }
    // Both streams, for checks that do not care where a text was written.
    std::string both() const { return out + err; }
};

// The request that starts a program as every test starts one: with this process's
// environment cleaned of every setting of the runner's table (and of its prefixed families,
// such as the tool paths) that the overrides do not set, without the further removals, and
// with the overrides applied. So a developer's shell settings never reach the program.
platform::ChildSpec program_request(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments,
                                    const EnvList& env_overrides = {},
                                    const std::vector<std::string>& env_removals = {});

// Reads the pipe to its end, appending to `out`: the text the checks compare.
platform::Result<void> read_to_end(platform::PipeReader& pipe, std::string& out);

// Starts the program through program_request, feeds `stdin_bytes` and then end of file, and
// collects both output streams to their ends. Throws when the program cannot be started.
RunResult run_program(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const EnvList& env_overrides = {},
                      const std::string& stdin_bytes = {},
                      const std::vector<std::string>& env_removals = {});

}  // namespace intake::test
