#pragma once

#include <cstdint>

namespace intake::platform {

// A reading of the system's wall clock: whole seconds since the Unix epoch (negative before
// it) and the nanoseconds into that second. Held apart, so that no date overflows it.
struct WallClockReading {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};

WallClockReading wall_clock_now();

}  // namespace intake::platform
