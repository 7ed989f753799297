#pragma once

#include <string>
#include <variant>
#include <vector>

#include "runner/command_line/run_options.hpp"

namespace intake::runner {

struct HelpShown {};
struct CommandLineError {
    std::string message;  // without the "error: " prefix
};

using ParseResult = std::variant<RunOptions, HelpShown, CommandLineError>;

// Turns the process arguments (program name first) and the environment settings into
// RunOptions. Help is written to standard output here; errors are left to the caller.
ParseResult parse_command_line(const std::vector<std::string>& arguments);

// The thread count when a run starts: --test-threads, else the thread-count setting (a bad
// value is a fatal-error report), else the processor count (1 when it reports 0).
std::size_t thread_count(const RunOptions& options);

}  // namespace intake::runner
