#pragma once

#include <cstdint>

#include "platform/error.hpp"

// What test programs need to act as a tool that tries to get away from the suite, and to end
// a program the way nothing can catch.
namespace intake::platform {

enum class GroupExit {
    // Into the group of the process that started this one (its own group on POSIX).
    JoinParentGroup,
    // Into a new session, with a group of its own.
    NewSession,
};

// Takes this process out of the group it was started in, as asked. An error where the system
// lets no process leave (Windows: a process cannot leave its Job Object).
Result<void> leave_process_group(GroupExit how);

// Ends the process with that id at once, in a way it cannot catch (SIGKILL; TerminateProcess on
// Windows). False when that failed.
bool kill_process_at_once(std::uint64_t id);

}  // namespace intake::platform
