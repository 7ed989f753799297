#include "posix/write_all.hpp"

#include <unistd.h>

#include <cerrno>

#include "posix/signals.hpp"

namespace intake::platform::posix {

Result<void> write_all(int fd, std::span<const std::byte> bytes) {
    ignore_write_signals();
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Unexpected(last_os_error());
        }
        if (n == 0) {
            return Unexpected(Error::custom(ErrorKind::Other, "failed to write whole buffer"));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace intake::platform::posix
