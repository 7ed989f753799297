#pragma once

namespace intake::platform::posix {

// A write that cannot be done must show up as an error, never end the process: a reader
// that has gone gives EPIPE instead of SIGPIPE, and a file that reaches the file-size limit
// EFBIG instead of SIGXFSZ. Called by every path that writes to a pipe, a file or a standard
// stream, so no static initialiser is needed.
void ignore_write_signals();

// True on the thread that watches for interrupts when one has come and its work has not begun:
// a blocking call that returned early for it is to give way.
bool interrupt_waiting_here();

}  // namespace intake::platform::posix
