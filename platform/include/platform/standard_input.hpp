#pragma once

#include <string>

#include "platform/error.hpp"

namespace intake::platform {

// Reads the process's standard input to end of file, appending the bytes exactly as they
// come: no line-end translation, and no byte that ends the input early (the C runtime's
// text mode on Windows stops at 0x1A). A process started without standard input reads
// nothing.
Result<void> read_standard_input(std::string& out);

}  // namespace intake::platform
