/*
 * Ends a process by its id on Windows; leaving a process group is refused as unsupported.
 */
#include "platform/testing/hostile_processes.hpp"

#include <windows.h>

#include "win32/owned_handle.hpp"

namespace intake::platform {

Result<void> leave_process_group(GroupExit) {
    return Unexpected(
        Error::custom(ErrorKind::Unsupported, "a process cannot leave its Job Object"));
}

bool kill_process_at_once(std::uint64_t id) {
    win32::OwnedHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id)));
    // TerminateProcess can return before the process is gone; 1 becomes its exit code.
    return process && ::TerminateProcess(process.get(), 1);
}

}  // namespace intake::platform
