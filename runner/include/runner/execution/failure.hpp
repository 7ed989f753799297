#pragma once

#include <exception>
#include <string>
#include <utility>
#include "runner/model/source_location.hpp"

namespace intake::runner {

// The failure a case raises: a message and the place of the failing step. Thrown by
// fail(); the runner catches it on the case's own thread.
class TestFailure : public std::exception {
public:
    TestFailure(std::string message, runner::SourceLocation location, std::string backtrace = {})
        : message_(std::move(message)), location_(location), backtrace_(std::move(backtrace)) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    // For the one that handles the failure last: the message leaves with it, uncopied.
    std::string take_message() { return std::move(message_); }
    const runner::SourceLocation& location() const { return location_; }
    // The stack at the point of failure, when backtraces are switched on.
    const std::string& backtrace() const { return backtrace_; }

private:
    std::string message_;
    runner::SourceLocation location_;
    std::string backtrace_;
};

// Ends the current case with a failure.
[[noreturn]] void fail(std::string message,
                       runner::SourceLocation location = runner::SourceLocation::current());

}  // namespace intake::runner
