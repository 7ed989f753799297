#pragma once

#include <span>

#include "runner/model/test_case.hpp"
#include "runner/run/run_loop.hpp"

namespace intake::runner {

// The runner's entry: parses the process arguments, then lists or runs the table. Returns
// normally after a successful run or help; ends the process with status 101 otherwise.
void run_main(std::span<const TestCase> table, int argc, char** argv);

// The same with the run loop's internal knobs, for test programs.
void run_main_tuned(std::span<const TestCase> table, int argc, char** argv,
                    const RunTuning& tuning);

}  // namespace intake::runner
