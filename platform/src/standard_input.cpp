/*
 * Reads standard input to its end and appends the bytes to the caller's string, with one body for
 * Windows and one for POSIX systems. Both loop over a fixed stack buffer until the system reports
 * the end. Text already in `out` stays, and after an error it also keeps what was read before the
 * failure.
 */
#include "platform/standard_input.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>

#include <unistd.h>
#endif

namespace intake::platform {

namespace {

constexpr std::size_t chunk_size = 64 * 1024;

}  // namespace

#ifdef _WIN32

Result<void> read_standard_input(std::string& out) {
    HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    // A process without a standard input counts as having empty input, not as a failure.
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
            return os_error(code);
        }
        if (got == 0) {
            return {};
        }
        out.append(buffer, got);
    }
}

#else

Result<void> read_standard_input(std::string& out) {
    char buffer[chunk_size];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0) {
            // A signal arrived before any byte was read, so nothing is lost by asking again.
            if (errno == EINTR) {
                continue;
            }
            // A process started with its standard input closed has nothing to read.
            if (errno == EBADF) {
                return {};
            }
            return last_os_error();
        }
        if (got == 0) {
            return {};
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

#endif

}  // namespace intake::platform
