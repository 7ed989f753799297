#pragma once

#include <string_view>

#include "intake/runner/exit_cleanup.hpp"

namespace intake::runner {

// For an ending that does not come through end_process (an uncaught failure about to abort):
// ends every child group still alive and runs the registered clean-ups, as end_process does,
// then returns. A clean-up stuck on what the calling thread holds is given up on after a
// while. Nothing happens when the calling thread is already ending the process.
void clean_up_before_abort();

// Ends every child group still alive, runs the registered clean-ups once, then ends the
// process with the status without unwinding. Report output is written unbuffered, so
// nothing is left to flush. Only one ending proceeds: a thread that asks while another is
// ending waits for the process to end.
[[noreturn]] void end_process(int status);

// How a report that cannot be written ends the run on standard error: this, the error, a
// line feed; then the status 101.
inline constexpr std::string_view report_error_prefix = "error: io error when listing tests: ";

// The line that ends a run whose report could not get the memory it needed, in the form of a
// report that cannot be written. It was made beforehand: no memory may be left to make it.
void write_out_of_memory_line();
// The line, then end_process(101): for a thread of the run that cannot hand on what it holds.
[[noreturn]] void end_for_lack_of_memory();

// From now on an interrupt (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the console
// closing) ends the process as end_process does, with "error: interrupted" on standard error
// when it can take it at once, and the system's convention for death by that interrupt.
void end_process_on_interrupt();

}  // namespace intake::runner
