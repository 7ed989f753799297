#pragma once

#include <chrono>

namespace intake::runner {

// A case still running this long after its launch is announced once.
inline constexpr int warning_interval_seconds = 60;
inline constexpr std::chrono::seconds warning_interval{warning_interval_seconds};

}  // namespace intake::runner
