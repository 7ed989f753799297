#pragma once

#include <exception>
#include <source_location>
#include <string>

namespace intake::runner {

// The failure a case raises: a message and the place of the failing step. Thrown by
// fail(); the runner catches it on the case's own thread.
class TestFailure : public std::exception {
public:
    TestFailure(std::string message, std::source_location location, std::string backtrace = {})
        : message_(std::move(message)), location_(location), backtrace_(std::move(backtrace)) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    const std::source_location& location() const { return location_; }
    // The stack at the point of failure, when backtraces are switched on.
    const std::string& backtrace() const { return backtrace_; }

private:
    std::string message_;
    std::source_location location_;
    std::string backtrace_;
};

// Ends the current case with a failure.
[[noreturn]] void fail(std::string message,
                       std::source_location location = std::source_location::current());

}  // namespace intake::runner
