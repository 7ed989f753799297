#pragma once

#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace intake::runner {

// The formats show every text decoded the one lossy way.
using text::decode_lossy;
using text::decode_lossy_in_pieces;

// The quoted form of a text: in double quotes, with escapes for quotes, backslashes,
// control characters, non-printable characters and combining marks.
std::string quote_text(std::string_view text);

}  // namespace intake::runner
