#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace intake::jex {

inline constexpr int exit_scheduled = 0;
inline constexpr int exit_error = 1;
inline constexpr int exit_refused = 2;
inline constexpr int exit_usage = 64;

// The line written to standard error when the alarm is refused, or nothing when the body
// may be scheduled.
std::optional<std::string> body_refusal(std::string_view body);

// The whole program after argument decoding: arguments without the program name; returns
// the exit status. Writes to the process's standard streams.
int run_jex(const std::vector<std::string>& arguments);

}  // namespace intake::jex
