#include "platform/console.hpp"

#include <unistd.h>

#include "posix/write_all.hpp"

namespace intake::platform {

Result<void> write_std(StdStream stream, std::span<const std::byte> bytes) {
    return posix::write_all(stream == StdStream::Output ? STDOUT_FILENO : STDERR_FILENO, bytes);
}

Result<void> write_std(StdStream stream, std::string_view text) {
    return write_std(stream, std::as_bytes(std::span(text.data(), text.size())));
}

bool stdout_is_terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

std::optional<ConsoleColorPair> console_colors() {
    return std::nullopt;
}

bool set_console_colors(ConsoleColorPair) {
    return false;
}

}  // namespace intake::platform
