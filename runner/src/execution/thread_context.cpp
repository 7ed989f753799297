/*
 * Makes a thread's run settings reachable through a thread-local pointer to its innermost
 * ThreadContextScope. Each scope remembers the pointer it replaced and puts it back when it ends,
 * so scopes must end in reverse order, on the thread that made them.
 */
#include "execution/thread_context.hpp"

#include <limits>

#include "text/decimal.hpp"

namespace intake::runner {

std::optional<std::size_t> parse_stack_size(std::string_view text) {
    const auto parsed = text::parse_decimal(text, std::numeric_limits<std::size_t>::max()).value;
    if (!parsed)
        return std::nullopt;
    return static_cast<std::size_t>(*parsed);
}

ThreadContext ThreadContext::from(const EnvironmentSettings& settings) {
    const auto& text = settings.text(Setting::MinStack);
    auto parsed = text ? parse_stack_size(*text) : std::nullopt;
    return {parsed.value_or(default_stack_size), settings.switched_on(Setting::Backtrace)};
}

namespace {
// A plain pointer: nothing runs when a thread ends, and each scope has already reset it.
thread_local ThreadContextScope* context_scope = nullptr;
}  // namespace

ThreadContextScope::ThreadContextScope(const ThreadContext& context)
    : context_(context), outer_(context_scope) {
    context_scope = this;
}

ThreadContextScope::~ThreadContextScope() {
    // With scope B inside A, ending B makes A current again, and ending A leaves null.
    context_scope = outer_;
}

// The pointer leads into the scope object, so it must not be kept after that scope ends.
const ThreadContext* current_thread_context() {
    return context_scope == nullptr ? nullptr : &context_scope->context_;
}

}  // namespace intake::runner
