/*
 * Sets SIGPIPE to ignored once per process; threads may race to it, and later calls change
 * nothing.
 */
#include "platform/posix/signals.hpp"

#include <csignal>
#include <mutex>

namespace intake::platform::posix {

void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace intake::platform::posix
