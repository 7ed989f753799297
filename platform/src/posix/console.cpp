/*
 * Writes to the standard streams, either through the shared `posix::write_all` or in a way that
 * gives up rather than wait for a slow reader. The second way first asks what the stream is, since
 * files, sockets, and pipes or terminals each need different handling. The colour calls report
 * that there is nothing to read or set.
 */
#include "platform/console.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "posix/owned_fd.hpp"
#include "posix/signals.hpp"
#include "posix/write_all.hpp"

namespace intake::platform {

Result<void> write_std(StdStream stream, std::span<const std::byte> bytes) {
    return posix::write_all(stream == StdStream::Output ? STDOUT_FILENO : STDERR_FILENO, bytes);
}

Result<void> write_std(StdStream stream, std::string_view text) {
    return write_std(stream, std::as_bytes(std::span(text.data(), text.size())));
}

Result<void> write_std_without_waiting(StdStream stream, std::string_view text) {
    const int fd = stream == StdStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return Unexpected(last_os_error());
    }
    // A file or a disk takes what it is given without waiting for anyone.
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
        return write_std(stream, text);
    }
    // Closes the reopened descriptor on every return. For a socket it stays empty, and the shared
    // descriptor is used.
    posix::OwnedFd own;
    int target = fd;
    int flags = 0;
    // A socket cannot be reopened through /proc, so `send` is told not to wait call by call, which
    // leaves the shared mode alone. Non-zero `flags` also selects `send` in the loop.
    if (S_ISSOCK(info.st_mode)) {
        flags = MSG_DONTWAIT | MSG_NOSIGNAL;
    } else {
        // A pipe or a terminal is opened anew, without blocking: making the shared stream
        // itself non-blocking would change it for every process that holds it.
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal of the
        // process.
        own.reset(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!own) {
            return Unexpected(last_os_error());
        }
        target = own.get();
    }
    posix::ignore_write_signals();
    while (!text.empty()) {
        const ssize_t n = flags != 0 ? ::send(target, text.data(), text.size(), flags)
                                     : ::write(target, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A full pipe ends up here with EAGAIN. What earlier rounds wrote stays written, and the
        // error does not say how much that was.
        if (n < 0) {
            return Unexpected(last_os_error());
        }
        if (n == 0) {
            return Unexpected(
                Error::custom(ErrorKind::WouldBlock, "the stream took only part of the text"));
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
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
