#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "runner/report_formatter.hpp"
#include "runner/run_options.hpp"
#include "runner/test_case.hpp"

namespace intake::runner {

// The selected cases, copies in table order; may clear the copies' ignore flag.
std::vector<TestCase> select_cases(std::span<const TestCase> table, const RunOptions& options);

// The shuffle seed of a run, if any.
std::optional<std::uint64_t> shuffle_seed_for(const RunOptions& options);

// Reorders the cases reproducibly from the seed and their names.
void shuffle_cases(std::vector<TestCase>& cases, std::uint64_t seed);

// The listing of --list, with the formatter of the chosen format.
IoResult list_cases(std::span<const TestCase> table, const RunOptions& options);

}  // namespace intake::runner
