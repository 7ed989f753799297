#pragma once

#include <windows.h>

#include "platform/error.hpp"
#include "win32/owned_handle.hpp"

namespace intake::platform::win32 {

// The Job Object a child runs in from before its first instruction, with every process it
// starts: ended as a whole, and killed when its last handle closes (also when this process
// ends). Every live group is known, so that the process can end them all when it ends.
class ChildGroup {
public:
    // A new empty group; refused once the process is ending.
    static Result<ChildGroup> create();

    ChildGroup() = default;
    ChildGroup(ChildGroup&& other) noexcept = default;
    ChildGroup& operator=(ChildGroup&& other) noexcept;
    ~ChildGroup();

    // Puts a process created suspended into the group.
    Result<void> adopt(HANDLE process);
    // Ends every process in the group and waits, within a bound, until none is left.
    void end();

private:
    void forget();
    OwnedHandle job_;
};

// A start of a child is under way from `starting` (false once the process is ending) to
// `started`; the ending waits for starts under way, and ends a group started meanwhile.
bool child_start_begins();
void child_start_ends();

}  // namespace intake::platform::win32
