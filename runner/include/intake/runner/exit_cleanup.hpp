#pragma once

#include <functional>

namespace intake::runner {

// Work that must happen even when the runner ends the process at once, with case threads
// still running (a stopped run abandons them): for example removing their sandboxes. It runs
// once, on the first of these endings, after every child group has been ended: the runner
// ending the process itself, an interrupt, an uncaught failure.
void add_exit_cleanup(std::function<void()> cleanup);

}  // namespace intake::runner
