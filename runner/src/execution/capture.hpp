#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "intake/runner/capture.hpp"
#include "text/byte_buffer.hpp"

namespace intake::runner {

// The bytes one case printed, standard output and standard error interleaved in write order.
class CaptureBuffer {
public:
    void append(std::string_view bytes) {
        std::lock_guard lock(mutex_);
        bytes_.append(bytes);
    }
    // Bytes the caller has no further use for, such as a failure notice around a tool's whole
    // output: the larger of the two blocks is kept and the smaller one copied into it, so
    // that a large notice is not copied once more on its way in.
    void append(text::ByteBuffer&& bytes) {
        std::lock_guard lock(mutex_);
        if (bytes.size() > bytes_.size()) {
            bytes.prepend(bytes_.view());
            bytes_ = std::move(bytes);
        } else {
            bytes_.append(bytes.view());
        }
    }
    std::string copy() const {
        std::lock_guard lock(mutex_);
        return std::string(bytes_.view());
    }
    // Moves the bytes out in a block of their size; what is appended later starts a fresh
    // buffer.
    text::ByteBuffer take() {
        std::lock_guard lock(mutex_);
        text::ByteBuffer taken = std::exchange(bytes_, text::ByteBuffer());
        taken.shrink_to_fit();
        return taken;
    }

private:
    mutable std::mutex mutex_;
    text::ByteBuffer bytes_;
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

}  // namespace intake::runner
