#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "intake/runner/settings.hpp"

namespace intake::runner {

inline constexpr std::size_t default_stack_size = 2 * 1024 * 1024;

// What code on a thread of the run finds there without being handed it: the stack size of
// the threads it starts, and whether its failures carry a backtrace. A case's thread gets its
// case's, the main thread the entry's; threads that spawn_capturing_thread starts inherit it.
struct ThreadContext {
    std::size_t stack_size = default_stack_size;
    bool backtraces = false;

    // The minimum-stack setting (decimal bytes, optional "+"; 2 MiB when it is missing, empty,
    // not a number or too large) and the backtrace setting.
    static ThreadContext from(const EnvironmentSettings& settings);
};

// For the scope's lifetime, the calling thread's context. Scopes nest; the innermost one is in
// force. Like the capture's scopes, it lives on the stack of the thread it belongs to.
class ThreadContextScope {
public:
    explicit ThreadContextScope(const ThreadContext& context);
    ~ThreadContextScope();
    ThreadContextScope(const ThreadContextScope&) = delete;
    ThreadContextScope& operator=(const ThreadContextScope&) = delete;

private:
    ThreadContext context_;
    ThreadContextScope* outer_;
    friend const ThreadContext* current_thread_context();
};

// The calling thread's context; none on a thread that was given none.
const ThreadContext* current_thread_context();

// Parses the number syntax of the runner's settings: an optional "+" and decimal digits
// that fit the target; nothing for anything else.
std::optional<std::size_t> parse_stack_size(std::string_view text);

}  // namespace intake::runner
