#pragma once

#include <string_view>

namespace intake::platform {

// Strict UTF-8: overlong forms, surrogates and values above U+10FFFF are ill-formed.
bool is_valid_utf8(std::string_view bytes);

}  // namespace intake::platform
