/*
 * Sends bytes to standard output or standard error with blocking writes, and reports that there
 * are no console text attributes to read or set. The text overload forwards to the byte one, so
 * both share one retry loop.
 */
#include "platform/console.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/posix/signals.hpp"

namespace intake::platform {

Result<void> write_std(StdStream stream, std::span<const std::byte> bytes) {
    posix::ignore_write_signals();
    const int fd = stream == StdStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_os_error();
        }
        // A write may take only part: when 4 of 10 bytes are taken, the next one starts at offset
        // 4 with 6 left.
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Result<void> write_std(StdStream stream, std::string_view text) {
    return write_std(stream, std::as_bytes(std::span(text.data(), text.size())));
}

bool stdout_is_terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

std::optional<std::uint16_t> console_text_attributes() {
    return std::nullopt;
}

bool set_console_text_attributes(std::uint16_t) {
    return false;
}

}  // namespace intake::platform
