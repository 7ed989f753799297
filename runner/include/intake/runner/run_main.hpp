#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>

#include "intake/runner/settings.hpp"
#include "intake/runner/test_case.hpp"
#include "platform/result.hpp"

namespace intake::runner {

// What a program built on the runner does around a run.
struct RunHooks {
    // The settings the table's program declares besides the runner's; the entry reads them
    // into the one EnvironmentSettings value.
    ProgramSettings program_settings;
    // Takes the program's settings on the main thread once the command line is taken and
    // before any case starts; a value it cannot use comes back as the report that ends the run.
    std::function<Result<void, FatalReport>(const EnvironmentSettings&)> before_run;
    // Tells, on the main thread after the report's last line, of what the table's cases
    // left for a person to look at; also after a run that stopped early or whose report
    // could not be written.
    std::function<void()> after_run;
};

// Knobs of the run loop for test programs, not settings of the product: tests shorten the
// warning interval so that the long-running warning can be seen without waiting a minute.
struct RunTuning {
    // Unset: the runner's own minute.
    std::optional<std::chrono::steady_clock::duration> warning_interval;
};

// The runner's entry: reads the settings once, parses the process arguments, then lists or
// runs the table, and returns the exit status for the program's main to end with: 0 after
// a successful run or help, 101 for a refused command line or a bad setting. A run that
// fails, leaves abandoned cases behind or cannot write its report ends the process itself
// instead, without unwinding (status 101, or 0 for a passed run with abandoned cases).
[[nodiscard]] int run_main(std::span<const TestCase> table, int argc, char** argv);

// The same with the program's hooks, and for test programs the run loop's knobs.
[[nodiscard]] int run_main(std::span<const TestCase> table, int argc, char** argv,
                           const RunHooks& hooks, const RunTuning& tuning = {});

}  // namespace intake::runner
