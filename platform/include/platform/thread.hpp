#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/error.hpp"

namespace intake::platform {

// A joinable thread with a name and a chosen stack size. The function runs inside a
// guard: a failure (exception) that escapes it is recorded instead of ending the process,
// and join() reports it.
class Thread {
public:
    // The OS refusing a thread because a limit is reached gives ErrorKind::WouldBlock.
    static Result<Thread> spawn(const std::string& name, std::size_t stack_size,
                                std::function<void()> body);

    Thread() = default;
    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;
    // A thread that is still joinable is detached.
    ~Thread();

    bool joinable() const { return static_cast<bool>(state_); }
    // Waits for the thread to end; true when it ended by a failure that escaped its body.
    bool join();
    // Lets the thread run on; it is never joined.
    void detach();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The operating system's numeric id of the calling thread.
std::uint64_t current_thread_id();

// The number of processors available to the process, or 0 when it cannot be told.
std::size_t processor_count();

}  // namespace intake::platform
