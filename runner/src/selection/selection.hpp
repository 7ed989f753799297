#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "command_line/run_options.hpp"
#include "intake/runner/settings.hpp"
#include "intake/runner/test_case.hpp"
#include "platform/result.hpp"
#include "platform/wall_clock.hpp"

namespace intake::runner {

// The selected cases in table order. A case whose ignore flag the selection clears is a copy
// of its own; every other one is the table's record itself, pointed to without a share in it:
// the table must outlive what the selection gives.
std::vector<std::shared_ptr<const TestCase>> select_cases(std::span<const TestCase> table,
                                                          const RunOptions& options);

// Keeps the shard's part of the selected cases: those whose position modulo the shard count
// is the shard's index, in their order.
void keep_shard(std::vector<std::shared_ptr<const TestCase>>& selected, const Shard& shard);

// The shuffle seed of a run, if any: the given seed, else one from the clock when shuffling.
// A clock that reads before the Unix epoch is the error.
Result<std::optional<std::uint64_t>, FatalReport> shuffle_seed_for(const RunOptions& options);

// The seed a wall-clock reading gives: the low 64 bits of the nanoseconds since the Unix
// epoch. Nothing for a reading before the epoch.
std::optional<std::uint64_t> clock_seed(const platform::WallClockReading& reading);

// Reorders the cases reproducibly from the seed and their names.
void shuffle_cases(std::vector<std::shared_ptr<const TestCase>>& cases, std::uint64_t seed);

}  // namespace intake::runner
