#include "runner/execution/thread_settings.hpp"

#include <atomic>
#include <charconv>

namespace intake::runner {

std::optional<std::size_t> parse_stack_size(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::size_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::size_t stack_size_setting(const Settings& settings) {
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
