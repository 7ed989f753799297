#pragma once

#include <memory>

#include "runner/command_line/run_options.hpp"
#include "runner/formats/formatter_settings.hpp"
#include "runner/formats/terminal/color_terminal.hpp"
#include "runner/formats/terminal/output_stream.hpp"
#include "runner/model/report_formatter.hpp"

namespace intake::runner::formats {

// Whether a run's console formatter colours its words: --color, else a terminal on
// standard output while output is captured.
bool decide_use_color(const RunOptions& options);

// The formatter of a format writing to standard output.
std::unique_ptr<ReportFormatter> make_formatter(ReportFormat format,
                                                const FormatterSettings& settings);

// The same, writing to the given terminal (tests hand a memory stream in).
std::unique_ptr<ReportFormatter> make_formatter(ReportFormat format,
                                                const FormatterSettings& settings,
                                                std::unique_ptr<ColorTerminal> out);

}  // namespace intake::runner::formats
