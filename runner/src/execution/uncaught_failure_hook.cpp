#include "execution/uncaught_failure_hook.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "execution/capture.hpp"
#include "execution/failure_notice.hpp"
#include "execution/process_exit.hpp"
#include "intake/runner/failure.hpp"
#include "platform/console.hpp"
#include "platform/process_info.hpp"

namespace intake::runner {
namespace {

std::mutex console_lock;
// Set while a hook is installed; read only by a failing thread without a context of its own.
std::atomic<bool> fallback_backtraces{false};

// The failure being handled, as the notice shows it: its message, and the place of the
// failing step when the failure carries one.
struct UncaughtFailure {
    FailureLocation location;
    std::string message;
    std::string backtrace;
};

UncaughtFailure without_location(std::string message) {
    return {{"<uncaught>", 0, 0}, std::move(message), {}};
}

UncaughtFailure describe_current_exception() {
    auto current = std::current_exception();
    if (!current)
        return without_location("the process was ended without an active failure");
    try {
        std::rethrow_exception(current);
    } catch (const TestFailure& failure) {
        return {FailureLocation::from(failure.location()), std::string(failure.message()),
                failure.backtrace()};
    } catch (const std::exception& error) {
        return without_location(error.what());
    } catch (const std::string& text) {
        return without_location(text);
    } catch (const char* text) {
        if (text != nullptr)
            return without_location(text);
        return without_location("the failure carried no text (a value of type " +
                                platform::current_exception_type_name() + ")");
    } catch (...) {
        return without_location("the failure carried no text (a value of type " +
                                platform::current_exception_type_name() + ")");
    }
}

[[noreturn]] void on_terminate() {
    // Two threads failing this way at once must not interleave their outputs.
    std::lock_guard lock(console_lock);
    auto buffer = current_capture();
    abandon_capture();
    if (buffer)
        (void)platform::write_std(platform::StdStream::Output, buffer->copy());
    UncaughtFailure failure = describe_current_exception();
    std::optional<ThreadContextScope> run_context;
    if (current_thread_context() == nullptr)
        run_context.emplace(ThreadContext{default_stack_size, fallback_backtraces.load()});
    // The same notice a caught failure gets, so that the two read alike.
    report_failure(failure.location, failure.message, failure.backtrace);
    // The tools and the homes go as after an interrupt.
    clean_up_before_abort();
    platform::abort_process();
}

}  // namespace

UncaughtFailureHook::UncaughtFailureHook(const ThreadContext& context) {
    fallback_backtraces = context.backtraces;
    previous_ = std::set_terminate(on_terminate);
}

UncaughtFailureHook::~UncaughtFailureHook() {
    std::set_terminate(previous_);
}

}  // namespace intake::runner
