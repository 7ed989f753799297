#include "runner/execution/failure.hpp"

#include "platform/process_info.hpp"
#include "runner/execution/failure_notice.hpp"

namespace intake::runner {

void fail(std::string message, runner::SourceLocation location) {
    // The stack is only worth anything here, at the failing step, before unwinding.
    std::string backtrace = backtraces_enabled() ? platform::capture_backtrace() : std::string();
    throw TestFailure(std::move(message), location, std::move(backtrace));
}

}  // namespace intake::runner
