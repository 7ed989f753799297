#include "posix/write_all.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/interrupts.hpp"
#include "posix/signals.hpp"

namespace intake::platform::posix {
namespace {

// A write that an interrupt cut short is most likely a report's, which the interrupt's work
// then completes: it is given this long to finish, a piece at a time, and only a reader that
// takes nothing for so long leaves it cut.
constexpr auto patience_after_interrupt = std::chrono::seconds(2);

// The rest of a write after an interrupt, in pieces a pipe takes whole once it has room. False
// when the patience ran out first.
Result<bool> finish_within_patience(int fd, std::span<const std::byte>& bytes) {
    using Clock = std::chrono::steady_clock;
    const auto give_up = Clock::now() + patience_after_interrupt;
    while (!bytes.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now());
        pollfd target{fd, POLLOUT, 0};
        const int ready =
            ::poll(&target, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready == 0) {
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            return Unexpected(last_os_error());
        }
        if (ready < 0) {
            continue;
        }
        const ssize_t n = ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Unexpected(last_os_error());
        }
        if (n == 0) {
            return Unexpected(Error::custom(ErrorKind::Other, "failed to write whole buffer"));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

Result<void> write_all(int fd, std::span<const std::byte> bytes) {
    ignore_write_signals();
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno != EINTR) {
            return Unexpected(last_os_error());
        }
        if (n == 0) {
            return Unexpected(Error::custom(ErrorKind::Other, "failed to write whole buffer"));
        }
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        // Cut short, or short: the rest may never be taken, and another blocking write would
        // not return for the interrupt that already came.
        if (!bytes.empty() && interrupt_waiting_here()) {
            auto finished = finish_within_patience(fd, bytes);
            if (!finished) {
                return Unexpected(finished.error());
            }
            if (!*finished) {
                // Nobody takes the rest: the interrupt's work is done from here.
                take_interrupt();
            }
        }
    }
    return {};
}

}  // namespace intake::platform::posix
