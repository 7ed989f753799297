#pragma once

#include <functional>

namespace intake::runner {

// Work that must happen even when the runner ends the process at once, with case threads
// still running (a stopped run abandons them): for example removing their sandboxes.
void add_exit_cleanup(std::function<void()> cleanup);

// Runs the registered clean-ups once, then ends the process with the status without
// unwinding. Report output is written unbuffered, so nothing is left to flush.
[[noreturn]] void end_process(int status);

}  // namespace intake::runner
