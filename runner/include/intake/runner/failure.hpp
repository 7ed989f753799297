#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "intake/runner/source_location.hpp"
#include "text/byte_buffer.hpp"

namespace intake::runner {

// The failure a case raises: a message and the place of the failing step. Thrown by
// fail(); the runner catches it on the case's own thread.
class TestFailure : public std::exception {
public:
    // The message is copied into a block of its own.
    TestFailure(std::string_view message, runner::SourceLocation location,
                std::string backtrace = {});
    // The message's block is taken over as it is: it travels on into the case's report.
    TestFailure(text::ByteBuffer message, runner::SourceLocation location,
                std::string backtrace = {});
    // A thrown object must be copyable; throwing and catching never copies it.
    TestFailure(const TestFailure& other);
    TestFailure& operator=(const TestFailure& other);
    TestFailure(TestFailure&&) noexcept = default;
    TestFailure& operator=(TestFailure&&) noexcept = default;
    ~TestFailure() override = default;

    const char* what() const noexcept override;
    std::string_view message() const noexcept;
    // For the one that handles the failure last: the message leaves with its block.
    text::ByteBuffer take_message() noexcept;
    const runner::SourceLocation& location() const { return location_; }
    // The stack at the point of failure, when backtraces are switched on.
    const std::string& backtrace() const { return backtrace_; }

private:
    // The message and a NUL after it, which what() needs.
    text::ByteBuffer message_;
    runner::SourceLocation location_;
    std::string backtrace_;
};

// Ends the current case with a failure.
[[noreturn]] void fail(std::string message,
                       runner::SourceLocation location = runner::SourceLocation::current());
// The same for a message as large as a tool's whole output: its block becomes the failure's,
// and later the case's captured output, without a copy.
[[noreturn]] void fail(text::ByteBuffer message,
                       runner::SourceLocation location = runner::SourceLocation::current());

}  // namespace intake::runner
