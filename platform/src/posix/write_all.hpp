#pragma once

#include <cstddef>
#include <span>

#include "platform/error.hpp"

namespace intake::platform::posix {

// Writes every byte to the descriptor, resuming after interruptions and short writes. A
// reader that has gone or a full file is an error (the write signals are ignored), never the
// end of the process.
Result<void> write_all(int fd, std::span<const std::byte> bytes);

}  // namespace intake::platform::posix
