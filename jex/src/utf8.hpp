#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace intake::jex {

// The length of the well-formed UTF-8 sequence that starts at `pos`, or 0 when the bytes
// there do not form one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// Appends the code point as UTF-8; the caller passes a scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace intake::jex
