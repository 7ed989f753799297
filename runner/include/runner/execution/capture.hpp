#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.hpp"
#include "platform/thread.hpp"

namespace intake::runner {

// The bytes one case printed, standard output and standard error interleaved in write order.
class CaptureBuffer {
public:
    void append(std::string_view bytes) {
        std::lock_guard lock(mutex_);
        bytes_.append(bytes);
    }
    // Text the caller has no further use for: taken as it is into an empty buffer, so that a
    // large failure notice is not copied once more on its way in.
    void append(std::string&& bytes) {
        std::lock_guard lock(mutex_);
        if (bytes_.empty())
            bytes_ = std::move(bytes);
        else
            bytes_.append(bytes);
    }
    std::string copy() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    // Moves the bytes out; what is appended later starts a fresh buffer.
    std::string take() {
        std::lock_guard lock(mutex_);
        return std::exchange(bytes_, std::string());
    }

private:
    mutable std::mutex mutex_;
    std::string bytes_;
};

// Per-thread state lives in these scopes, on the stack of the thread it belongs to, and is
// gone before the thread returns: a thread_local object with a destructor is not an option,
// since under the Windows toolchain's emulated thread-local storage such a destructor runs
// after the storage has been freed. Scopes nest; the innermost one is in force.

// For the scope's lifetime, everything this thread prints through print_out/print_err goes
// into the buffer (a null buffer: the console).
class CaptureScope {
public:
    explicit CaptureScope(std::shared_ptr<CaptureBuffer> buffer);
    ~CaptureScope();
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;

private:
    std::shared_ptr<CaptureBuffer> buffer_;
    CaptureScope* outer_;
    friend std::shared_ptr<CaptureBuffer> current_capture();
};

// The calling thread's capture target, if any.
std::shared_ptr<CaptureBuffer> current_capture();
// Console output again for this thread, whatever scope is open: for a process that is about
// to end and must still be heard.
void abandon_capture();

// The printing facility for case code and everything it calls.
void print_out(std::string_view text);
void print_err(std::string_view text);
// The same, for text the caller hands over.
void print_err_handed_over(std::string&& text);

// Names the calling thread for the scope's lifetime: a case's full name on its thread, "main"
// on the main thread.
class ThreadNameScope {
public:
    explicit ThreadNameScope(std::string name);
    ~ThreadNameScope();
    ThreadNameScope(const ThreadNameScope&) = delete;
    ThreadNameScope& operator=(const ThreadNameScope&) = delete;

private:
    std::string name_;
    ThreadNameScope* outer_;
    friend std::string current_thread_name();
};

// The name of the calling thread as the runner knows it; "<unnamed>" on threads it did not
// name.
std::string current_thread_name();

// Starts a thread for case code; it inherits the caller's capture target, so what it prints
// lands in the same case's output.
platform::Result<platform::Thread> spawn_capturing_thread(std::function<void()> body,
                                                          std::string name = {});

}  // namespace intake::runner
