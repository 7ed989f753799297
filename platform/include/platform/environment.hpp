#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace intake::platform {

// The value of one environment variable as the system holds it.
struct EnvValue {
    // The value as a path, also when it is not valid Unicode.
    std::filesystem::path native;
    // The value as UTF-8, or nothing when it is not valid Unicode.
    std::optional<std::string> text;
};

// Looks a variable up by name; nothing when it is not set.
std::optional<EnvValue> env_lookup(std::string_view name);

// The text of a variable; nothing when it is unset or not valid Unicode.
std::optional<std::string> env_text(std::string_view name);

// The names of every variable of the process, in the order the environment lists them.
// Names that are not valid Unicode are left out.
std::vector<std::string> env_names();

// Whether two names name the same variable, and whether a name begins with a prefix, by the
// system's rule for names, the one env_lookup follows: exact on POSIX, ignoring case on Windows.
bool env_names_match(std::string_view name, std::string_view other);
bool env_name_starts_with(std::string_view name, std::string_view prefix);

}  // namespace intake::platform
