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

// From now on, everything this thread prints through print_out/print_err goes into the buffer.
void begin_capture(std::shared_ptr<CaptureBuffer> buffer);
// Console output again for this thread.
void end_capture();
// The calling thread's capture target, if any.
std::shared_ptr<CaptureBuffer> current_capture();

// The printing facility for case code and everything it calls.
void print_out(std::string_view text);
void print_err(std::string_view text);

// The name of the calling thread as the runner knows it: a case's full name on its thread,
// "main" on the main thread, empty on threads it did not name.
std::string current_thread_name();
void set_current_thread_name(std::string name);

// Starts a thread for case code; it inherits the caller's capture target, so what it prints
// lands in the same case's output.
platform::Result<platform::Thread> spawn_capturing_thread(std::function<void()> body,
                                                          std::string name = {});

}  // namespace intake::runner
