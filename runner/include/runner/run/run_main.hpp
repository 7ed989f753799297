#pragma once

#include <span>

#include "runner/model/test_case.hpp"
#include "runner/run/run_loop.hpp"

namespace intake::runner {

// The runner's entry: reads the settings once, parses the process arguments, then lists or
// runs the table, and returns the exit status for the program's main to end with: 0 after
// a successful run or help, 101 otherwise. A run that leaves abandoned cases behind, or
// fails to write its report while cases may still run, ends the process itself instead,
// without unwinding under them.
[[nodiscard]] int run_main(std::span<const TestCase> table, int argc, char** argv);

// The same with the run loop's internal knobs, for test programs.
[[nodiscard]] int run_main_tuned(std::span<const TestCase> table, int argc, char** argv,
                                 const RunTuning& tuning);

}  // namespace intake::runner
