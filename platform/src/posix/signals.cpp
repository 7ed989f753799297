/*
 * Sets two write-related signals to ignored, once per process, however many threads call it.
 */
#include "posix/signals.hpp"

#include <csignal>
#include <mutex>

namespace intake::platform::posix {

void ignore_write_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGXFSZ, SIG_IGN);
    });
}

}  // namespace intake::platform::posix
