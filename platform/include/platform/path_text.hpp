#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace intake::platform {

// Paths and UTF-8 text: the conversions that are right on every system (a plain
// std::string would be taken in the ANSI code page on Windows). None of them throws.

inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The path as text to show: a Windows path need not be valid UTF-16 (NTFS holds names with
// a lone surrogate), and such a surrogate is shown as U+FFFD. Never use it to name the file.
std::string utf8_of(const std::filesystem::path& path);

// The path as UTF-8 that names the same file, or nothing when the path is not valid Unicode.
std::optional<std::string> exact_utf8_of(const std::filesystem::path& path);

}  // namespace intake::platform
