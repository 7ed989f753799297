#pragma once

#include <string>

namespace intake::text {

// Appends "\u{" + the code point in lower-case hex without leading zeros + "}": "\u{1b}",
// "\u{0}", "\u{ffff}".
void append_code_point_escape(std::string& out, char32_t code_point);

}  // namespace intake::text
