#pragma once

#include <string_view>
#include <vector>

#include "formats/terminal/color_terminal.hpp"
#include "model/run_tally.hpp"

namespace intake::runner::formats {

// A report section over (case, output) entries: the title, the output block of every entry
// that printed something, the title again and the sorted names.
IoResult write_section(ColorTerminal& out, std::string_view title,
                       const std::vector<CaseOutput>& entries);

// The summary line and the blank line after it, shared by the console formats.
IoResult write_summary(ColorTerminal& out, bool use_color, const RunTally& tally);

}  // namespace intake::runner::formats
