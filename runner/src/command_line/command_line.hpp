#pragma once

#include <string>
#include <variant>
#include <vector>

#include "command_line/run_options.hpp"
#include "intake/runner/settings.hpp"
#include "platform/result.hpp"

namespace intake::runner {

// The command line asked for help: the text to write to standard output.
struct HelpRequest {
    std::string text;
};

// A command line that is refused; the entry writes "error: MESSAGE" and ends with 101.
struct CommandLineError {
    std::string message;  // without the "error: " prefix
};

using ParsedCommandLine = std::variant<RunOptions, HelpRequest>;
using ParseError = std::variant<CommandLineError, FatalReport>;
using ParseResult = Result<ParsedCommandLine, ParseError>;

// Turns the process arguments (program name first) and the run's settings into RunOptions
// or a help request. Writes nothing: a refused line is a CommandLineError, a setting it
// reads that cannot be used is a FatalReport.
ParseResult parse_command_line(const std::vector<std::string>& arguments,
                               const EnvironmentSettings& settings);

// The thread count when a run starts: --test-threads, else the thread-count setting (a bad
// value is the error), else the processor count (1 when it reports 0).
Result<std::size_t, FatalReport> thread_count(const RunOptions& options,
                                              const EnvironmentSettings& settings);

// The same for options whose thread count the entry has already settled: --test-threads,
// else the processor count.
std::size_t thread_count(const RunOptions& options);

}  // namespace intake::runner
