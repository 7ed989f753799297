#pragma once

#include <string>
#include <string_view>

namespace intake::runner {

// The quoted form of a text: decoded the one lossy way, in double quotes, with escapes for
// quotes, backslashes, control characters, non-printable characters and combining marks.
std::string quote_text(std::string_view text);

}  // namespace intake::runner
