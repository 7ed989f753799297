/*
 * Installs a process-wide terminate handler that prints the captured output and a failure notice,
 * then aborts. The hook object puts the earlier handler back when destroyed, so nested hooks must
 * end in reverse order.
 */
#include "runner/uncaught_failure_hook.hpp"

#include <mutex>
#include <string>

#include "platform/console.hpp"
#include "platform/process_info.hpp"
#include "runner/capture.hpp"
#include "runner/failure.hpp"
#include "runner/failure_notice.hpp"

namespace intake::runner {
namespace {

std::mutex console_lock;

std::string describe_current_exception() {
    auto current = std::current_exception();
    // std::terminate can run with no exception, for example when a joinable thread is destroyed,
    // and rethrowing a null pointer is undefined.
    if (!current) return "the process was ended without an active failure";
    try {
        std::rethrow_exception(current);
    } catch (const TestFailure& failure) {
        return failure.message();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "a failure without text (a value of type " +
               platform::current_exception_type_name() + ")";
    }
}

[[noreturn]] void on_terminate() {
    // Two threads failing this way at once must not interleave their outputs.
    std::lock_guard lock(console_lock);
    // Take the buffer before capture ends; the notice is reported only afterwards.
    auto buffer = current_capture();
    end_capture();
    if (buffer) (void)platform::write_std(platform::StdStream::Output, buffer->copy());
    std::string message = describe_current_exception();
    report_failure({"<uncaught>", 0, 0},
                   "failure could not be caught and ends the process: " + message);
    platform::abort_process();
}

}  // namespace

UncaughtFailureHook::UncaughtFailureHook(bool active) : active_(active) {
    if (active_) previous_ = std::set_terminate(on_terminate);
}

UncaughtFailureHook::~UncaughtFailureHook() {
    // An inactive hook saved no handler, so it must not restore one.
    if (active_) std::set_terminate(previous_);
}

}  // namespace intake::runner
