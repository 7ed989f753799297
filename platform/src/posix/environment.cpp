/*
 * Reads the process environment and compares names byte for byte, so case matters. Lookups and
 * listing both check for valid UTF-8, but a lookup still returns a value that fails it, while
 * listing drops such a name.
 */
#include "platform/environment.hpp"

#include <cstdlib>
#include <cstring>
#include <string>

#include "text/utf8.hpp"

extern char** environ;

namespace intake::platform {

std::optional<EnvValue> env_lookup(std::string_view name) {
    // No variable can be set under such a name, and a NUL would cut the key short: A, NUL, B would
    // look up A.
    if (name.empty() || name.find('=') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string key(name);
    const char* raw = std::getenv(key.c_str());
    if (raw == nullptr) {
        return std::nullopt;
    }
    const std::string_view value(raw);
    EnvValue result;
    result.native = std::filesystem::path(std::string(value));
    // Otherwise only `native` carries the value, with its bytes as they are.
    if (text::is_valid_utf8(value)) {
        result.text = std::string(value);
    }
    return result;
}

std::vector<std::string> env_names() {
    std::vector<std::string> names;
    if (environ == nullptr) {
        return names;
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        // The first equals sign ends the name: A=b=c gives A, while =x has no name and is skipped.
        if (equals == nullptr || equals == *entry) {
            continue;
        }
        const std::string_view name(*entry, static_cast<std::size_t>(equals - *entry));
        if (text::is_valid_utf8(name)) {
            names.emplace_back(name);
        }
    }
    return names;
}

bool env_names_match(std::string_view name, std::string_view other) {
    return name == other;
}

bool env_name_starts_with(std::string_view name, std::string_view prefix) {
    return name.starts_with(prefix);
}

}  // namespace intake::platform
