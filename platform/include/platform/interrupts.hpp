#pragma once

#include <chrono>
#include <functional>

namespace intake::platform {

// A request from outside to stop the process: the signal's number on POSIX (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM), the console event's on Windows (Ctrl-C,
// Ctrl-Break, the console closing).
struct Interrupt {
    int number = 0;
};

// From now on the first interrupt calls `on_interrupt` once, never in a signal handler, so that
// it may take locks and end children; it is expected to end the process with end_by_interrupt,
// and returns only to let the interrupt go (an ending already under way). A second interrupt
// ends every child group and then the process at once, as that interrupt ends a process.
// Called once.
//
// No thread is kept for it. On POSIX the calling thread does the work: the system's blocking
// calls on it return early when an interrupt comes, and every wait of it that can last (those
// of this library, and any other that asks waits_for_interrupts_here) calls take_interrupt.
// On Windows the system runs the work on a thread of its own.
void watch_interrupts(std::function<void(Interrupt)> on_interrupt);

// On the thread that watches for interrupts, once one has come: calls `on_interrupt`. Anywhere
// else, and before an interrupt, it returns at once.
void take_interrupt();

// True on a thread whose waits must call take_interrupt: a wait the system does not cut short
// (a condition variable, a join) then sleeps at most interrupt_poll_interval at a time.
bool waits_for_interrupts_here();

// Short enough that an interrupt ends the run at once to whoever sent it.
inline constexpr std::chrono::milliseconds interrupt_poll_interval{10};

// Ends the process as that interrupt ends a process by default: on POSIX the signal is
// raised again with its default action, on Windows the status is 0xC000013A.
[[noreturn]] void end_by_interrupt(Interrupt interrupt);

}  // namespace intake::platform
