/*
 * Closes a kernel handle that portable code holds as an integer.
 */
#include "platform/unique_handle.hpp"
#include "win32/owned_handle.hpp"

namespace intake::platform {

void NativeHandleTraits::close(Handle handle) noexcept {
    ::CloseHandle(win32::from_intptr(handle));
}

}  // namespace intake::platform
