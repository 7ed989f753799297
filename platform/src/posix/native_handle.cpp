/*
 * Closes a handle as a POSIX descriptor; a failed close goes unreported.
 */
#include <unistd.h>

#include "platform/unique_handle.hpp"

namespace intake::platform {

void NativeHandleTraits::close(Handle handle) noexcept {
    ::close(static_cast<int>(handle));
}

}  // namespace intake::platform
