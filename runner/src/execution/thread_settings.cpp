#include "runner/execution/thread_settings.hpp"

#include <charconv>

#include "platform/environment.hpp"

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

std::size_t case_thread_stack_size() {
    static const std::size_t size = [] {
        auto text = platform::env_text("INTAKE_MIN_STACK");
        auto parsed = text ? parse_stack_size(*text) : std::nullopt;
        return parsed.value_or(default_stack_size);
    }();
    return size;
}

}  // namespace intake::runner
