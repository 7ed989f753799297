#include "runner/execution/capture.hpp"

#include "platform/console.hpp"
#include "runner/execution/thread_settings.hpp"

namespace intake::runner {
namespace {

thread_local std::shared_ptr<CaptureBuffer> capture_target;
thread_local std::string thread_name;

void print(platform::StdStream stream, std::string_view text) {
    if (capture_target) {
        capture_target->append(text);
        return;
    }
    // Printing has nowhere to report a failed console write; like any console print it
    // is dropped.
    (void)platform::write_std(stream, text);
}

}  // namespace

void begin_capture(std::shared_ptr<CaptureBuffer> buffer) {
    capture_target = std::move(buffer);
}

void end_capture() {
    capture_target.reset();
}

std::shared_ptr<CaptureBuffer> current_capture() {
    return capture_target;
}

void print_out(std::string_view text) {
    print(platform::StdStream::Output, text);
}

void print_err(std::string_view text) {
    print(platform::StdStream::Error, text);
}

std::string current_thread_name() {
    return thread_name.empty() ? "<unnamed>" : thread_name;
}

void set_current_thread_name(std::string name) {
    thread_name = std::move(name);
}

platform::Result<platform::Thread> spawn_capturing_thread(std::function<void()> body,
                                                          std::string name) {
    auto target = current_capture();
    return platform::Thread::spawn(
        name, case_thread_stack_size(),
        [target = std::move(target), name, body = std::move(body)]() mutable {
            set_current_thread_name(name);
            begin_capture(std::move(target));
            body();
            end_capture();
        });
}

}  // namespace intake::runner
