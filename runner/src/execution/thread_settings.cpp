/*
 * Reads the stack size for case threads from the settings and holds the process-wide value in an
 * atomic, so threads can read it while another sets it. stack_size_setting only computes a size;
 * case_thread_stack_size returns it once it has been passed to set_case_thread_stack_size.
 */
#include "runner/execution/thread_settings.hpp"

#include <atomic>
#include <limits>

#include "text/decimal.hpp"

namespace intake::runner {

std::optional<std::size_t> parse_stack_size(std::string_view text) {
    const auto parsed = text::parse_decimal(text, std::numeric_limits<std::size_t>::max()).value;
    if (!parsed)
        return std::nullopt;
    return static_cast<std::size_t>(*parsed);
}

std::size_t stack_size_setting(const EnvironmentSettings& settings) {
    const auto& text = settings.text(Setting::MinStack);
    auto parsed = text ? parse_stack_size(*text) : std::nullopt;
    return parsed.value_or(default_stack_size);
}

namespace {
std::atomic<std::size_t> stack_size{default_stack_size};
}  // namespace

void set_case_thread_stack_size(std::size_t size) {
    stack_size = size;
}

std::size_t case_thread_stack_size() {
    return stack_size;
}

}  // namespace intake::runner
