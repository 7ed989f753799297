/*
 * Changes the caller's own process group or session, and ends other processes by signal.
 */
#include "platform/testing/hostile_processes.hpp"

#include <unistd.h>

#include <csignal>

namespace intake::platform {

Result<void> leave_process_group(GroupExit how) {
    // setsid fails for a process that already leads a group; setpgid fails when the parent's group
    // is in another session.
    const int rc = how == GroupExit::NewSession ? static_cast<int>(::setsid())
                                                : ::setpgid(0, ::getpgid(::getppid()));
    if (rc == -1) {
        return Unexpected(last_os_error());
    }
    return {};
}

bool kill_process_at_once(std::uint64_t id) {
    return ::kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

}  // namespace intake::platform
