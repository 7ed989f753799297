#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace intake::platform::win32 {

// UTF-8 to UTF-16; nothing when the bytes are not well-formed UTF-8.
std::optional<std::wstring> to_wide(std::string_view utf8);
// UTF-8 to UTF-16 with every ill-formed sequence replaced by U+FFFD.
std::wstring to_wide_lossy(std::string_view utf8);

// UTF-16 to UTF-8; nothing when the text holds a lone surrogate.
std::optional<std::string> to_utf8(std::wstring_view wide);
// UTF-16 to UTF-8 with every lone surrogate replaced by U+FFFD.
std::string to_utf8_lossy(std::wstring_view wide);

// The length of the longest prefix that does not end inside a UTF-8 sequence that more
// bytes could still complete.
std::size_t complete_utf8_prefix(std::string_view bytes);

}  // namespace intake::platform::win32
