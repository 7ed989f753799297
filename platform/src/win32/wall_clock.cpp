/*
 * Reads the system clock as one tick count and splits it into whole seconds since the Unix epoch
 * and the nanoseconds within that second.
 */
#include "platform/wall_clock.hpp"

#include <windows.h>

namespace intake::platform {

WallClockReading wall_clock_now() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    // 100-nanosecond ticks since 1601-01-01, which is 11644473600 s before the Unix epoch.
    const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    constexpr std::uint64_t ticks_per_second = 10'000'000;
    constexpr std::int64_t epoch_offset_seconds = 11'644'473'600;
    // Signed before the subtraction, so times before 1970 come out negative. A remainder of 25
    // ticks gives 2500 ns.
    return {static_cast<std::int64_t>(ticks / ticks_per_second) - epoch_offset_seconds,
            static_cast<std::uint32_t>(ticks % ticks_per_second * 100)};
}

}  // namespace intake::platform
