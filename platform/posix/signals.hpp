#pragma once

namespace intake::platform::posix {

// A reader that has gone must show up as an EPIPE error, never end the process. Called by
// every path that writes to a pipe or a standard stream, so no static initialiser is needed.
void ignore_sigpipe();

}  // namespace intake::platform::posix
