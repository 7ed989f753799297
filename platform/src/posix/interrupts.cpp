#include "platform/interrupts.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

namespace intake::platform {
namespace {

constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The hand-off from the handler to the watching thread: the handler only writes the
// signal's number into this pipe.
int handoff_write = -1;
std::atomic<bool> interrupted{false};

// Never destroyed: the watching thread may run while the process ends.
std::function<void(Interrupt)>* callback = nullptr;

void on_signal(int signal) {
    if (interrupted.exchange(true)) {
        // The second one: the clean-up is taking too long for whoever asks; end now.
        std::signal(signal, SIG_DFL);
        ::raise(signal);
        ::_exit(128 + signal);
    }
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe cannot happen: one byte is ever written.
    (void)!::write(handoff_write, &number, 1);
    errno = saved;
}

void watch(int handoff_read) {
    unsigned char number = 0;
    for (;;) {
        const ssize_t n = ::read(handoff_read, &number, 1);
        if (n == 1) {
            break;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return;
    }
    (*callback)(Interrupt{number});
    end_by_interrupt(Interrupt{number});
}

}  // namespace

void watch_interrupts(std::function<void(Interrupt)> on_interrupt) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    callback = new std::function<void(Interrupt)>(std::move(on_interrupt));
    handoff_write = fds[1];
    try {
        std::thread(watch, fds[0]).detach();
    } catch (...) {
        // Without the thread an interrupt keeps its default action.
        return;
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal : watched) {
        sigaddset(&action.sa_mask, signal);
    }
    action.sa_flags = SA_RESTART;
    for (const int signal : watched) {
        struct sigaction previous {};
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signal, &action, nullptr);
    }
}

void end_by_interrupt(Interrupt interrupt) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(interrupt.number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, interrupt.number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(interrupt.number);
    // A signal whose default is not to end the process has none to re-raise.
    ::_exit(128 + interrupt.number);
}

}  // namespace intake::platform
