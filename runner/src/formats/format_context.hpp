#pragma once

#include <cstddef>
#include <optional>

#include "timing/time_limits.hpp"

namespace intake::runner::formats {

// What a format needs to know of the run, fixed when its formatter is created.
struct FormatContext {
    bool use_color = false;
    bool is_multithreaded = false;
    std::size_t padding_width = 0;  // length of the longest benchmark name
    std::optional<TimeLimits> time_limits;
};

}  // namespace intake::runner::formats
