#pragma once

#include <exception>

#include "execution/thread_context.hpp"

namespace intake::runner {

// A failure that cannot be caught (the process is about to end through std::terminate)
// first shows what the failing case had printed, when its output was captured, then its
// notice; then every child group is ended and the exit clean-ups run before the abort.
// Installed for the lifetime of the object. A failing thread without a context of its own (one
// the runner did not start) notices with `context`'s backtrace choice: the terminate handler
// is handed nothing and runs on whatever thread failed, so that choice is the process's for
// as long as the hook is installed.
class UncaughtFailureHook {
public:
    explicit UncaughtFailureHook(const ThreadContext& context);
    ~UncaughtFailureHook();
    UncaughtFailureHook(const UncaughtFailureHook&) = delete;
    UncaughtFailureHook& operator=(const UncaughtFailureHook&) = delete;

private:
    std::terminate_handler previous_ = nullptr;
};

}  // namespace intake::runner
