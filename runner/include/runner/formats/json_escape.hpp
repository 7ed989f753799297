#pragma once

#include <string>
#include <string_view>

namespace intake::runner::formats {

// Appends the text as the inside of a JSON string, escaped byte by byte over its UTF-8 form:
// control bytes and 0x7F as escapes (lower-case hex), quote and backslash escaped, every other
// byte (all bytes beyond ASCII included) as it is.
void append_json_escaped(std::string& out, std::string_view text);

std::string json_escaped(std::string_view text);

}  // namespace intake::runner::formats
