#pragma once

#include <span>

#include "command_line/run_options.hpp"
#include "intake/runner/test_case.hpp"
#include "model/report_formatter.hpp"

namespace intake::runner {

// The listing of --list, with the formatter of the chosen format.
IoResult list_cases(std::span<const TestCase> table, const RunOptions& options);

// The same with a given formatter (tests hand in their own).
IoResult list_cases(std::span<const TestCase> table, const RunOptions& options,
                    ReportFormatter& formatter);

}  // namespace intake::runner
