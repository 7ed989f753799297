#pragma once

#include <exception>

namespace intake::runner {

// While capturing, a failure that cannot be caught (the process is about to end through
// std::terminate) first shows what the failing case had printed, then its notice. Installed
// for the lifetime of the object when `active`.
class UncaughtFailureHook {
public:
    explicit UncaughtFailureHook(bool active);
    ~UncaughtFailureHook();
    UncaughtFailureHook(const UncaughtFailureHook&) = delete;
    UncaughtFailureHook& operator=(const UncaughtFailureHook&) = delete;

private:
    bool active_;
    std::terminate_handler previous_ = nullptr;
};

}  // namespace intake::runner
