#pragma once

#include <functional>

namespace intake::platform {

// A request from outside to stop the process: the signal's number on POSIX (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM), the console event's on Windows (Ctrl-C,
// Ctrl-Break, the console closing).
struct Interrupt {
    int number = 0;
};

// From now on the first interrupt calls `on_interrupt` on a thread of its own, never in a
// signal handler, so that it may take locks and end children; it is expected to end the
// process with end_by_interrupt. A second interrupt ends every child group and then the
// process at once, as that interrupt ends a process. Called once.
void watch_interrupts(std::function<void(Interrupt)> on_interrupt);

// Ends the process as that interrupt ends a process by default: on POSIX the signal is
// raised again with its default action, on Windows the status is 0xC000013A.
[[noreturn]] void end_by_interrupt(Interrupt interrupt);

}  // namespace intake::platform
