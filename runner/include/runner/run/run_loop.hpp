#pragma once

#include <chrono>
#include <functional>
#include <span>

#include "platform/error.hpp"
#include "runner/command_line/run_options.hpp"
#include "runner/config/settings.hpp"
#include "runner/model/test_case.hpp"
#include "runner/timing/warning_interval.hpp"

namespace intake::runner {

// Knobs of the run loop that are not settings of the product: tests shorten the warning
// interval so that the long-running warning can be seen without waiting a minute.
struct RunTuning {
    std::chrono::steady_clock::duration warning_interval = runner::warning_interval;
    // The settings the table's program declares besides the runner's; the entry reads them
    // into the one Settings value.
    ProgramSettings program_settings;
    // Takes the program's settings on the main thread once the command line is taken and before
    // any case starts; a value it cannot use comes back as the report that ends the run.
    std::function<Result<void, FatalReport>(const Settings&)> before_run;
    // Tells, on the main thread after the report's last line, of what the table's cases
    // left for a person to look at; also after a run that stopped early or failed.
    std::function<void()> after_run;
};

// How a run ended: whether every case passed, and whether case threads may still be
// running (a stopped run abandons them).
struct RunEnd {
    bool success = true;
    bool abandoned_cases = false;
};

// Runs the selected cases of the table and reports them. An I/O error of the report or the
// log file ends the run and is returned.
platform::Result<RunEnd> run_tests(std::span<const TestCase> table, const RunOptions& options,
                                   const RunTuning& tuning = {});

}  // namespace intake::runner
