/*
 * Builds the exception a failing step throws and keeps its message in a byte buffer that ends in
 * one NUL, so that what() can return the buffer's own bytes. Both fail() overloads capture the
 * backtrace first, when the thread's context asks for one, and then throw. take_message() moves
 * the buffer out, so message() and what() should be read before it.
 */
#include "intake/runner/failure.hpp"

#include "execution/thread_context.hpp"
#include "platform/process_info.hpp"

namespace intake::runner {

namespace {

// The length is given explicitly: made from the literal alone, the view would stop before the
// terminator and add nothing.
constexpr std::string_view nul("", 1);

}  // namespace

TestFailure::TestFailure(std::string_view message, runner::SourceLocation location,
                         std::string backtrace)
    : location_(location), backtrace_(std::move(backtrace)) {
    message_.surround(message, nul);
}

TestFailure::TestFailure(text::ByteBuffer message, runner::SourceLocation location,
                         std::string backtrace)
    : message_(std::move(message)), location_(location), backtrace_(std::move(backtrace)) {
    message_.surround({}, nul);
}

TestFailure::TestFailure(const TestFailure& other)
    : std::exception(other),
      message_(other.message_.view()),  // the NUL included
      location_(other.location_),
      backtrace_(other.backtrace_) {}

TestFailure& TestFailure::operator=(const TestFailure& other) {
    // The copy is complete before anything is assigned, so a copy that throws leaves this object
    // unchanged. The temporary needs the move assignment; without one this line would call itself.
    if (this != &other)
        *this = TestFailure(other);
    return *this;
}

const char* TestFailure::what() const noexcept {
    return message_.empty() ? "" : message_.data();
}

std::string_view TestFailure::message() const noexcept {
    const std::string_view held = message_.view();
    // With "ab" and its NUL held, the size is 3 and the first 2 bytes are returned. The empty
    // check keeps 0 - 1 from wrapping round.
    return held.substr(0, held.empty() ? 0 : held.size() - 1);
}

text::ByteBuffer TestFailure::take_message() noexcept {
    // Drops the NUL, so the caller gets the text alone.
    message_.truncate(message().size());
    return std::move(message_);
}

namespace {

// The stack is only worth anything here, at the failing step, before unwinding.
std::string backtrace_if_enabled() {
    const ThreadContext* context = current_thread_context();
    return context != nullptr && context->backtraces ? platform::capture_backtrace()
                                                     : std::string();
}

}  // namespace

void fail(std::string message, runner::SourceLocation location) {
    std::string backtrace = backtrace_if_enabled();
    throw TestFailure(std::string_view(message), location, std::move(backtrace));
}

void fail(text::ByteBuffer message, runner::SourceLocation location) {
    std::string backtrace = backtrace_if_enabled();
    throw TestFailure(std::move(message), location, std::move(backtrace));
}

}  // namespace intake::runner
