#pragma once

#include <memory>

#include "formats/terminal/color_terminal.hpp"

namespace intake::runner::formats {

// The terminal for standard output: a terminal description's escape sequences, the
// Windows console's text attributes, or none.
std::unique_ptr<ColorTerminal> open_stdout_terminal();

}  // namespace intake::runner::formats
