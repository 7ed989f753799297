#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include "intake/runner/settings.hpp"
#include "intake/runner/source_location.hpp"
#include "text/byte_buffer.hpp"

namespace intake::runner {

// Where a failure happened, as the notice shows it.
struct FailureLocation {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    static FailureLocation from(const runner::SourceLocation& location);
};

// The setting that switches backtraces on, as the notice's hint names it.
inline constexpr std::string_view backtrace_setting = setting_name(Setting::Backtrace);

// The notice text: a newline, "thread 'NAME' (ID) panicked at FILE:LINE:COL:", a newline,
// the message, a newline; then the backtrace when given, else the hint when asked for.
std::string format_failure_notice(std::string_view thread_name, std::uint64_t thread_id,
                                  const FailureLocation& location, std::string_view message,
                                  std::string_view backtrace, bool with_hint);

// Writes the notice for a failure on the calling thread to standard error through the
// printing facility (so into the capture when one is active), with a backtrace when the
// thread's context asks for one. The hint follows only the first notice of the process.
void report_failure(const FailureLocation& location, std::string_view message,
                    std::string_view backtrace = {});
// The same for a message whose block is handed over: the notice is made in it, so that a
// message as large as a tool's whole output reaches the capture without a copy.
void report_failure(const FailureLocation& location, text::ByteBuffer message,
                    std::string_view backtrace = {});

// Writes the fatal-error notice of the report on the main thread with its location.
void write_fatal_notice(const FatalReport& report);

}  // namespace intake::runner
