#pragma once

#include <string>
#include <string_view>

namespace intake::jex {

// The text as the inside of a JSON string literal. Bytes that are not valid UTF-8 become
// U+FFFD so that the file written stays a valid document.
std::string json_escape(std::string_view text);

}  // namespace intake::jex
