#pragma once

#include <span>

#include "intake/runner/test_case.hpp"

namespace intake::suite {

// The suite's three cases, in ascending byte order of their names.
std::span<const runner::TestCase> case_table();

}  // namespace intake::suite
