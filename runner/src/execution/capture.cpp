/*
 * Routes what a thread prints either into a capture buffer or to the console. Scopes form a
 * per-thread stack linked through outer_, with thread-local pointers to the innermost one, and
 * current_capture() consults it on each print. spawn_capturing_thread() carries the caller's
 * buffer and context over to a new thread.
 */
#include "execution/capture.hpp"

#include "execution/thread_context.hpp"
#include "platform/console.hpp"

namespace intake::runner {
namespace {

// Plain pointers: nothing runs when a thread ends, and each scope has already reset them.
thread_local CaptureScope* capture_scope = nullptr;
thread_local ThreadNameScope* name_scope = nullptr;
// Set by abandon_capture; the scopes stay open, but nothing is captured any more.
thread_local bool capture_abandoned = false;

void print(platform::StdStream stream, std::string_view text) {
    if (auto target = current_capture()) {
        target->append(text);
        return;
    }
    // Printing has nowhere to report a failed console write; like any console print it
    // is dropped.
    (void)platform::write_std(stream, text);
}

}  // namespace

// Scopes must close in reverse order on the thread that opened them, since the destructor restores
// the pointer saved here.
CaptureScope::CaptureScope(std::shared_ptr<CaptureBuffer> buffer)
    : buffer_(std::move(buffer)), outer_(capture_scope) {
    capture_scope = this;
}

CaptureScope::~CaptureScope() {
    capture_scope = outer_;
}

std::shared_ptr<CaptureBuffer> current_capture() {
    if (capture_scope == nullptr || capture_abandoned)
        return nullptr;
    // May be null: an inner scope without a buffer hides an outer one's and sends output to the
    // console.
    return capture_scope->buffer_;
}

void abandon_capture() {
    capture_abandoned = true;
}

void print_out(std::string_view text) {
    print(platform::StdStream::Output, text);
}

void print_err(std::string_view text) {
    print(platform::StdStream::Error, text);
}

void print_err_handed_over(text::ByteBuffer&& bytes) {
    if (auto target = current_capture()) {
        target->append(std::move(bytes));
        return;
    }
    (void)platform::write_std(platform::StdStream::Error, bytes.view());
}

ThreadNameScope::ThreadNameScope(std::string name) : name_(std::move(name)), outer_(name_scope) {
    name_scope = this;
}

ThreadNameScope::~ThreadNameScope() {
    name_scope = outer_;
}

std::string current_thread_name() {
    if (name_scope == nullptr || name_scope->name_.empty())
        return "<unnamed>";
    return name_scope->name_;
}

platform::Result<platform::Thread> spawn_capturing_thread(std::function<void()> body,
                                                          std::string name) {
    // Read here, on the calling thread, because the new thread starts with its own thread-local
    // state.
    auto target = current_capture();
    const ThreadContext* here = current_thread_context();
    // Copied by value, so the new thread does not depend on how long the caller's context lives.
    const ThreadContext context = here != nullptr ? *here : ThreadContext{};
    return platform::Thread::spawn(
        name, context.stack_size,
        [target = std::move(target), context, name, body = std::move(body)]() mutable {
            // These are locals on the new thread's stack, undone in reverse order once body()
            // returns.
            const ThreadNameScope named(std::move(name));
            const CaptureScope captured(std::move(target));
            const ThreadContextScope inherited(context);
            body();
        });
}

}  // namespace intake::runner
