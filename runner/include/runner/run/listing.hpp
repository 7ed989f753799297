#pragma once

#include <span>

#include "runner/command_line/run_options.hpp"
#include "runner/model/report_formatter.hpp"
#include "runner/model/test_case.hpp"

namespace intake::runner {

class LogFile;

// The listing of --list, with the formatter of the chosen format.
IoResult list_cases(std::span<const TestCase> table, const RunOptions& options);

// The same with a given formatter and optional open log file (tests hand in their own).
IoResult list_cases(std::span<const TestCase> table, const RunOptions& options,
                    ReportFormatter& formatter, LogFile* log_file);

}  // namespace intake::runner
