#include "platform/interrupts.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "posix/child_heads.hpp"
#include "posix/signals.hpp"

namespace intake::platform {
namespace {

// Every request to stop that ends a process by default and can be caught: the terminal's
// Ctrl-C and Ctrl-\, a polite kill, a hang-up, and the two that nobody here sends but that
// would end the suite with its tools still running.
constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM};

// The thread that does the work of an interrupt, and whether the calling thread is it.
std::atomic<pid_t> watcher{0};
thread_local bool watching_here = false;

std::atomic<bool> interrupted{false};
// The first interrupt's signal, from the handler to the watching thread's next wait.
std::atomic<int> pending{0};
std::atomic<bool> taken{false};

// Never destroyed: the process may end while the work runs.
std::function<void(Interrupt)>* callback = nullptr;

pid_t this_thread() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

void on_signal(int signal) {
    const int saved = errno;
    // The system hands a signal to any thread that does not block it; the watching thread is
    // the one whose blocking call must end early, so it is sent on there. Only that thread
    // counts interrupts, so one signal is never taken for two.
    const pid_t to = watcher.load();
    if (this_thread() != to && ::syscall(SYS_tgkill, ::getpid(), to, signal) == 0) {
        errno = saved;
        return;
    }
    if (interrupted.exchange(true)) {
        // The second one: the clean-up is taking too long for whoever asks; end now, by this
        // signal, but not before the tools: that much is a few system calls.
        posix::end_child_groups_now();
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
        // Blocked while its handler runs: unblocked, it ends the process on its way out of
        // the raise.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }
    pending.store(signal);
    errno = saved;
}

}  // namespace

void watch_interrupts(std::function<void(Interrupt)> on_interrupt) {
    callback = new std::function<void(Interrupt)>(std::move(on_interrupt));
    watcher = this_thread();
    watching_here = true;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal : watched) {
        sigaddset(&action.sa_mask, signal);
    }
    // Without SA_RESTART: a read, a write or a wait of the watching thread that blocks returns
    // with EINTR, and the loop around it takes the interrupt.
    action.sa_flags = 0;
    for (const int signal : watched) {
        struct sigaction previous {};
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signal, &action, nullptr);
    }
}

void take_interrupt() {
    if (!watching_here) {
        return;
    }
    const int signal = pending.load();
    if (signal == 0 || taken.exchange(true)) {
        return;
    }
    (*callback)(Interrupt{signal});
}

bool posix::interrupt_waiting_here() {
    return watching_here && pending.load() != 0 && !taken.load();
}

bool waits_for_interrupts_here() {
    return watching_here;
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
