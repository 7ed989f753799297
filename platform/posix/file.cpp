/*
 * Creates or truncates a file and writes to it through the one descriptor that `File` holds, with
 * -1 for none. Opening and writing start again when a signal interrupts them; another failure is
 * returned.
 */
#include "platform/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/signals.hpp"

namespace intake::platform {

Result<File> File::create(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return last_os_error().with_path(path);
    }
    return File(fd);
}

Result<void> File::write_all(std::span<const std::byte> bytes) {
    posix::ignore_write_signals();
    while (!bytes.empty()) {
        ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_os_error();
        }
        // Bytes are still left here, so going on after a write of zero could loop forever.
        if (n == 0) {
            return Error::custom(ErrorKind::Other, "failed to write whole buffer");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

void File::close() {
    if (handle_ != -1) {
        ::close(static_cast<int>(handle_));
        // A second close then does nothing, rather than closing a number the system may have
        // reused.
        handle_ = -1;
    }
}

}  // namespace intake::platform
