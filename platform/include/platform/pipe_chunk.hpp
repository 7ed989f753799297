#pragma once

#include <cstddef>

namespace intake::platform {

// How much one read from a child's output takes at most.
inline constexpr std::size_t pipe_read_chunk = 64 * 1024;

}  // namespace intake::platform
