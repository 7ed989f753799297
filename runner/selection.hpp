#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/wall_clock.hpp"
#include "runner/report_formatter.hpp"
#include "runner/run_options.hpp"
#include "runner/test_case.hpp"

namespace intake::runner {

class LogFile;

// The selected cases, copies in table order; may clear the copies' ignore flag.
std::vector<TestCase> select_cases(std::span<const TestCase> table, const RunOptions& options);

// The shuffle seed of a run, if any.
std::optional<std::uint64_t> shuffle_seed_for(const RunOptions& options);

// The seed a wall-clock reading gives: the low 64 bits of the nanoseconds since the Unix
// epoch. Nothing for a reading before the epoch.
std::optional<std::uint64_t> clock_seed(const platform::WallClockReading& reading);

// Reorders the cases reproducibly from the seed and their names.
void shuffle_cases(std::vector<TestCase>& cases, std::uint64_t seed);

// The listing of --list, with the formatter of the chosen format.
IoResult list_cases(std::span<const TestCase> table, const RunOptions& options);

// The same with a given formatter and optional open log file (tests hand in their own).
IoResult list_cases(std::span<const TestCase> table, const RunOptions& options,
                    ReportFormatter& formatter, LogFile* log_file);

}  // namespace intake::runner
