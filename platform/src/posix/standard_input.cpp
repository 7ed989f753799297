#include "platform/standard_input.hpp"

#include <unistd.h>

#include <cerrno>

namespace intake::platform {

namespace {

constexpr std::size_t chunk_size = 64 * 1024;

}  // namespace

Result<void> read_standard_input(std::string& out) {
    char buffer[chunk_size];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A process started with its standard input closed has nothing to read.
            if (errno == EBADF) {
                return {};
            }
            return Unexpected(last_os_error());
        }
        if (got == 0) {
            return {};
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace intake::platform
