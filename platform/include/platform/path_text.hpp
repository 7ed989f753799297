#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace intake::platform {

// Paths and UTF-8 text: the conversions that are right on every system (a plain
// std::string would be taken in the ANSI code page on Windows).
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace intake::platform
