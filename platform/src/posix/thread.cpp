#include "platform/thread.hpp"

#include <cxxabi.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <utility>

#include "platform/interrupts.hpp"

namespace intake::platform {

struct Thread::State {
    pthread_t handle{};
    std::string os_name;
    std::function<void()> body;
    std::atomic<bool> failed{false};
};

namespace {

// Linux keeps 15 bytes of a thread name; a cut inside a UTF-8 sequence would leave an
// ill-formed name behind.
std::string os_thread_name(const std::string& name) {
    constexpr std::size_t limit = 15;
    std::string shown = name.substr(0, name.find('\0'));
    if (shown.size() <= limit) {
        return shown;
    }
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return shown.substr(0, cut);
}

std::size_t usable_stack_size(std::size_t requested) {
    const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    std::size_t size = requested < minimum ? minimum : requested;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) {
        const auto page_size = static_cast<std::size_t>(page);
        // Near the top of the range rounding up would wrap to a tiny size: round down there;
        // a stack that large is refused by the system like any other it cannot map.
        size = size > SIZE_MAX - (page_size - 1) ? size / page_size * page_size
                                                 : (size + page_size - 1) / page_size * page_size;
    }
    return size;
}

void* thread_main(void* argument) {
    // The thread holds its own reference, so the state outlives a detached handle.
    std::unique_ptr<std::shared_ptr<Thread::State>> owner(
        static_cast<std::shared_ptr<Thread::State>*>(argument));
    const std::shared_ptr<Thread::State> state = std::move(*owner);
    owner.reset();
    if (!state->os_name.empty()) {
        (void)::pthread_setname_np(::pthread_self(), state->os_name.c_str());
    }
    try {
        state->body();
    } catch (abi::__forced_unwind&) {
        // Thread cancellation unwinds with this; swallowing it would abort the process.
        throw;
    } catch (...) {
        state->failed.store(true);
    }
    // The body's captures are released on this thread, not whenever the handle goes.
    state->body = nullptr;
    return nullptr;
}

}  // namespace

Result<Thread> Thread::spawn(const std::string& name, std::size_t stack_size,
                             std::function<void()> body) {
    auto state = std::make_shared<State>();
    state->os_name = os_thread_name(name);
    state->body = std::move(body);

    pthread_attr_t attributes;
    if (const int rc = ::pthread_attr_init(&attributes); rc != 0) {
        return Unexpected(os_error(rc));
    }
    if (const int rc = ::pthread_attr_setstacksize(&attributes, usable_stack_size(stack_size));
        rc != 0) {
        ::pthread_attr_destroy(&attributes);
        return Unexpected(os_error(rc));
    }
    auto* argument = new std::shared_ptr<State>(state);
    // EAGAIN, the thread limit, maps to ErrorKind::WouldBlock.
    const int rc = ::pthread_create(&state->handle, &attributes, &thread_main, argument);
    ::pthread_attr_destroy(&attributes);
    if (rc != 0) {
        delete argument;
        Error error = os_error(rc);
        // The stack size is the only attribute set: a size the system cannot lay out (its
        // guard page or thread storage would overflow it) is a lack of resources like any
        // other stack it cannot map.
        if (rc == EINVAL)
            error.kind = ErrorKind::WouldBlock;
        return Unexpected(error);
    }
    Thread thread;
    thread.state_ = std::move(state);
    return thread;
}

bool Thread::join() {
    if (!state_) {
        return false;
    }
    if (waits_for_interrupts_here()) {
        // A join is no call that an interrupt cuts short: it looks for one between slices.
        for (;;) {
            timespec until{};
            ::clock_gettime(CLOCK_REALTIME, &until);
            constexpr long slice_ns = std::chrono::nanoseconds(interrupt_poll_interval).count();
            until.tv_nsec += slice_ns;
            if (until.tv_nsec >= 1'000'000'000L) {
                until.tv_nsec -= 1'000'000'000L;
                ++until.tv_sec;
            }
            if (::pthread_timedjoin_np(state_->handle, nullptr, &until) != ETIMEDOUT) {
                break;
            }
            take_interrupt();
        }
    } else {
        ::pthread_join(state_->handle, nullptr);
    }
    const bool failed = state_->failed.load();
    state_.reset();
    return failed;
}

void Thread::detach() {
    if (state_) {
        ::pthread_detach(state_->handle);
        state_.reset();
    }
}

std::uint64_t current_thread_id() {
    return static_cast<std::uint64_t>(::syscall(SYS_gettid));
}

std::size_t processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<std::size_t>(count);
        }
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::size_t>(online) : 0;
}

}  // namespace intake::platform
