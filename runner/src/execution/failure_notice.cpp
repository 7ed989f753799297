/*
 * Turns a failure into the notice text and writes it out. notice_frame makes the parts before and
 * after the message, and frame_for_this_thread fills it with the calling thread's name, id and
 * backtrace choice. report_failure then builds the notice inside the message's own buffer and
 * hands it to the printing facility, while write_fatal_notice joins a new string and writes it
 * directly to standard error.
 */
#include "execution/failure_notice.hpp"

#include <atomic>

#include "execution/capture.hpp"
#include "execution/thread_context.hpp"
#include "platform/console.hpp"
#include "platform/process_info.hpp"
#include "platform/thread.hpp"
#include "text/concat.hpp"

namespace intake::runner {

FailureLocation FailureLocation::from(const runner::SourceLocation& location) {
    return {location.file_name(), static_cast<std::uint32_t>(location.line()),
            static_cast<std::uint32_t>(location.column())};
}

namespace {

// What a notice puts before and after its message.
struct NoticeFrame {
    std::string head;
    std::string tail;
};

NoticeFrame notice_frame(std::string_view thread_name, std::uint64_t thread_id,
                         const FailureLocation& location, std::string_view backtrace,
                         bool with_hint) {
    NoticeFrame frame;
    frame.head = "\nthread '";
    frame.head += thread_name;
    frame.head += "' (" + std::to_string(thread_id) + ") panicked at ";
    frame.head += location.file + ":" + std::to_string(location.line) + ":" +
                  std::to_string(location.column) + ":\n";
    frame.tail = "\n";
    if (!backtrace.empty()) {
        frame.tail += "stack backtrace:\n";
        frame.tail += backtrace;
        // Whatever is printed after the notice then starts on a line of its own, whether or not
        // the backtrace ended in a newline.
        if (frame.tail.back() != '\n')
            frame.tail += '\n';
    } else if (with_hint) {
        frame.tail += "note: run with `";
        frame.tail += backtrace_setting;
        frame.tail += "=1` environment variable to display a backtrace\n";
    }
    return frame;
}

// The first notice framed for a thread clears this even when it shows no hint, because the
// exchange runs before the test of enabled. If that thread had backtraces on, a later thread
// without them gets no hint either.
std::atomic<bool> first_failure{true};

NoticeFrame frame_for_this_thread(const FailureLocation& location, std::string_view backtrace) {
    const ThreadContext* context = current_thread_context();
    const bool enabled = context != nullptr && context->backtraces;
    std::string trace(backtrace);
    // A backtrace handed in is kept, since it was taken nearer to the failing step; one captured
    // here shows only the stack at the time of reporting.
    if (enabled && trace.empty())
        trace = platform::capture_backtrace();
    // Only the first failure of the process carries the hint, and only while it would help.
    bool hint = first_failure.exchange(false) && !enabled;
    // A backtrace handed in is left out when this thread has no context or its context has
    // backtraces off.
    return notice_frame(current_thread_name(), platform::current_thread_id(), location,
                        enabled ? std::string_view(trace) : std::string_view(), hint);
}

}  // namespace

std::string format_failure_notice(std::string_view thread_name, std::uint64_t thread_id,
                                  const FailureLocation& location, std::string_view message,
                                  std::string_view backtrace, bool with_hint) {
    const NoticeFrame frame = notice_frame(thread_name, thread_id, location, backtrace, with_hint);
    return text::concat({frame.head, message, frame.tail});
}

void report_failure(const FailureLocation& location, std::string_view message,
                    std::string_view backtrace) {
    report_failure(location, text::ByteBuffer(message), backtrace);
}

void report_failure(const FailureLocation& location, text::ByteBuffer message,
                    std::string_view backtrace) {
    const NoticeFrame frame = frame_for_this_thread(location, backtrace);
    // The notice is made around the message, in its block.
    message.surround(frame.head, frame.tail);
    print_err_handed_over(std::move(message));
}

void write_fatal_notice(const FatalReport& report) {
    // No backtrace is passed, so one is captured here if the thread's context asks for it.
    const NoticeFrame frame = frame_for_this_thread(FailureLocation::from(report.location), {});
    const std::string notice = text::concat({frame.head, report.message, frame.tail});
    (void)platform::write_std(platform::StdStream::Error, notice);
}

}  // namespace intake::runner
