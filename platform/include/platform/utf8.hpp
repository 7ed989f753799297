#pragma once

#include <string>
#include <string_view>

namespace intake::platform {

// Strict UTF-8: overlong forms, surrogates and values above U+10FFFF are ill-formed.
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace intake::platform
