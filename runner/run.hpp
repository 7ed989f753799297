#pragma once

#include <span>

#include "runner/test_case.hpp"

namespace intake::runner {

// The runner's entry: parses the process arguments, then lists or runs the table. Returns
// normally after a successful run or help; ends the process with status 101 otherwise.
void run_main(std::span<const TestCase> table, int argc, char** argv);

}  // namespace intake::runner
