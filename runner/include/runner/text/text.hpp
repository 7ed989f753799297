#pragma once

#include <string>
#include <string_view>

namespace intake::runner {

// UTF-8 decoding in which every maximal ill-formed subsequence becomes one U+FFFD; valid
// input comes back unchanged.
std::string decode_lossy(std::string_view bytes);

// The quoted form of a text: in double quotes, with escapes for quotes, backslashes,
// control characters, non-printable characters and combining marks.
std::string quote_text(std::string_view text);

}  // namespace intake::runner
