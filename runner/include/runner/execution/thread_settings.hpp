#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "runner/config/settings.hpp"

namespace intake::runner {

inline constexpr std::size_t default_stack_size = 2 * 1024 * 1024;

// The stack size the minimum-stack setting asks for (decimal bytes, optional "+"), or 2 MiB
// when it is missing, empty, not a number or too large.
std::size_t stack_size_setting(const EnvironmentSettings& settings);

// The stack size of case threads: 2 MiB until the entry passes the setting's size in, once,
// before any case runs.
void set_case_thread_stack_size(std::size_t size);
std::size_t case_thread_stack_size();

// Parses the number syntax of the runner's settings: an optional "+" and decimal digits
// that fit the target; nothing for anything else.
std::optional<std::size_t> parse_stack_size(std::string_view text);

}  // namespace intake::runner
