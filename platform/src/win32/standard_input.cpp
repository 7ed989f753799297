/*
 * Appends standard input to the caller's string chunk by chunk until end of file. What the string
 * held before stays, and so does what was read before an error.
 */
#include "platform/standard_input.hpp"

#include <windows.h>

namespace intake::platform {

namespace {

constexpr std::size_t chunk_size = 64 * 1024;

}  // namespace

Result<void> read_standard_input(std::string& out) {
    HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    // A process started without a standard input counts as having empty input, not as a failure.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    char buffer[chunk_size];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD code = ::GetLastError();
            // The writer closing its end is how a pipe reports end of file.
            if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
                return {};
            }
            return Unexpected(os_error(code));
        }
        // A read that succeeds with no bytes is how a file reports its end.
        if (got == 0) {
            return {};
        }
        out.append(buffer, got);
    }
}

}  // namespace intake::platform
