#pragma once

#include <span>

#include "runner/model/test_case.hpp"
#include "runner/run/run_loop.hpp"

namespace intake::runner {

// The runner's entry: reads the settings once, parses the process arguments, then lists or
// runs the table, and returns the exit status for the program's main to end with: 0 after
// a successful run or help, 101 for a refused command line or a bad setting. A run that
// fails, leaves abandoned cases behind or cannot write its report ends the process itself
// instead, without unwinding (status 101, or 0 for a passed run with abandoned cases).
[[nodiscard]] int run_main(std::span<const TestCase> table, int argc, char** argv);

// The same with the run loop's internal knobs, for test programs.
[[nodiscard]] int run_main_tuned(std::span<const TestCase> table, int argc, char** argv,
                                 const RunTuning& tuning);

}  // namespace intake::runner
