#pragma once

#include <chrono>
#include <cstdint>

namespace intake::runner {

// Durations are held with nanosecond resolution; whole seconds plus nanoseconds as the
// report texts need them.
using Duration = std::chrono::nanoseconds;

inline double duration_seconds(Duration d) {
    auto total = static_cast<std::uint64_t>(d.count() < 0 ? 0 : d.count());
    return static_cast<double>(total / 1'000'000'000u) +
           static_cast<double>(total % 1'000'000'000u) / 1e9;
}

}  // namespace intake::runner
