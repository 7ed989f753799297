#pragma once

#include <functional>

namespace intake::runner {

// Work that must happen even when the runner ends the process at once, with case threads
// still running (a stopped run abandons them): for example removing their sandboxes.
void add_exit_cleanup(std::function<void()> cleanup);

// Ends every child group still alive, runs the registered clean-ups once, then ends the
// process with the status without unwinding. Report output is written unbuffered, so
// nothing is left to flush. Only one ending proceeds: a thread that asks while another is
// ending waits for the process to end.
[[noreturn]] void end_process(int status);

// From now on an interrupt (Ctrl-C, SIGTERM, SIGHUP, the console closing) ends the process
// as end_process does, with "error: interrupted" on standard error and the system's
// convention for death by that interrupt.
void end_process_on_interrupt();

}  // namespace intake::runner
