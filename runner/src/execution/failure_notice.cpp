#include "runner/execution/failure_notice.hpp"

#include <atomic>

#include "platform/console.hpp"
#include "platform/process_info.hpp"
#include "platform/thread.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/process_exit.hpp"

namespace intake::runner {

FailureLocation FailureLocation::from(const runner::SourceLocation& location) {
    return {location.file_name(), static_cast<std::uint32_t>(location.line()),
            static_cast<std::uint32_t>(location.column())};
}

namespace {
std::atomic<bool> backtraces{false};
}  // namespace

void enable_backtraces(bool enabled) {
    backtraces = enabled;
}

bool backtraces_enabled() {
    return backtraces;
}

std::string format_failure_notice(std::string_view thread_name, std::uint64_t thread_id,
                                  const FailureLocation& location, std::string_view message,
                                  std::string_view backtrace, bool with_hint) {
    std::string notice;
    // The message may be large (a tool's whole output): the notice is made in one block.
    notice.reserve(message.size() + backtrace.size() + thread_name.size() + location.file.size() +
                   160);
    notice += "\nthread '";
    notice += thread_name;
    notice += "' (" + std::to_string(thread_id) + ") panicked at ";
    notice += location.file + ":" + std::to_string(location.line) + ":" +
              std::to_string(location.column) + ":\n";
    notice += message;
    notice += '\n';
    if (!backtrace.empty()) {
        notice += "stack backtrace:\n";
        notice += backtrace;
        if (notice.back() != '\n')
            notice += '\n';
    } else if (with_hint) {
        notice += "note: run with `";
        notice += backtrace_setting;
        notice += "=1` environment variable to display a backtrace\n";
    }
    return notice;
}

namespace {

std::atomic<bool> first_failure{true};

std::string notice_for_this_thread(const FailureLocation& location, std::string_view message,
                                   std::string_view backtrace) {
    bool enabled = backtraces_enabled();
    std::string trace(backtrace);
    if (enabled && trace.empty())
        trace = platform::capture_backtrace();
    // Only the first failure of the process carries the hint, and only while it would help.
    bool hint = first_failure.exchange(false) && !enabled;
    return format_failure_notice(current_thread_name(), platform::current_thread_id(), location,
                                 message, enabled ? std::string_view(trace) : std::string_view(),
                                 hint);
}

}  // namespace

void report_failure(const FailureLocation& location, std::string_view message,
                    std::string_view backtrace) {
    print_err_handed_over(notice_for_this_thread(location, message, backtrace));
}

void write_fatal_notice(const FatalReport& report) {
    std::string notice =
        notice_for_this_thread(FailureLocation::from(report.location), report.message, {});
    (void)platform::write_std(platform::StdStream::Error, notice);
}

void fatal_error(std::string_view message, runner::SourceLocation location) {
    write_fatal_notice(FatalReport(std::string(message), location));
    end_process(101);
}

}  // namespace intake::runner
