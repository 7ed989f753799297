#pragma once

#include <sys/types.h>

namespace intake::platform::posix {

// The heads of the live child groups, in a form that a signal handler can end them from: no
// lock, no allocation. A head is remembered after its start and forgotten before it is reaped,
// so an id found here is always an unreaped child of ours, and signalling it (or its group)
// never reaches a stranger.
void remember_child_head(pid_t head);
void forget_child_head(pid_t head);

// Whether this process has ever started a child (every head is remembered, and a child started
// otherwise is noted): a process that has not has no descendants for its ending to look for.
void note_child_started() noexcept;
bool started_a_child() noexcept;

// Async-signal-safe: ends every remembered head and its group, for a handler that ends the
// process next. A head that is being forgotten meanwhile keeps its thread waiting until then.
void end_child_groups_now() noexcept;

}  // namespace intake::platform::posix
