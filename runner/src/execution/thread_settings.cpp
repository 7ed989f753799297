#include "runner/execution/thread_settings.hpp"

#include <limits>

#include "platform/environment.hpp"
#include "text/decimal.hpp"

namespace intake::runner {

std::optional<std::size_t> parse_stack_size(std::string_view text) {
    const auto parsed = text::parse_decimal(text, std::numeric_limits<std::size_t>::max()).value;
    if (!parsed)
        return std::nullopt;
    return static_cast<std::size_t>(*parsed);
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
