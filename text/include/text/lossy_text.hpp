#pragma once

#include "text/byte_buffer.hpp"

namespace intake::text {

// The bytes read as UTF-8 text the way decode_lossy reads them, in their own block: valid
// bytes stay where they are, and the block grows only by what the replacements add. A large
// output read as text costs no second copy of it.
ByteBuffer decode_lossy(ByteBuffer bytes);

}  // namespace intake::text
