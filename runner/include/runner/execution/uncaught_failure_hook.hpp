#pragma once

#include <exception>

namespace intake::runner {

// A failure that cannot be caught (the process is about to end through std::terminate)
// first shows what the failing case had printed, when its output was captured, then its
// notice; then every child group is ended and the exit clean-ups run before the abort.
// Installed for the lifetime of the object.
class UncaughtFailureHook {
public:
    UncaughtFailureHook();
    ~UncaughtFailureHook();
    UncaughtFailureHook(const UncaughtFailureHook&) = delete;
    UncaughtFailureHook& operator=(const UncaughtFailureHook&) = delete;

private:
    std::terminate_handler previous_ = nullptr;
};

}  // namespace intake::runner
