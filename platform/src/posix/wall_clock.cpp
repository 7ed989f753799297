#include "platform/wall_clock.hpp"

#include <time.h>

namespace intake::platform {

WallClockReading wall_clock_now() {
    timespec now{};
    // CLOCK_REALTIME exists everywhere, so the call cannot fail.
    ::clock_gettime(CLOCK_REALTIME, &now);
    return {static_cast<std::int64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_nsec)};
}

}  // namespace intake::platform
