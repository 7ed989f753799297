#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "runner/formats/color_terminal.hpp"
#include "runner/formats/output_stream.hpp"
#include "runner/report_formatter.hpp"
#include "runner/run_options.hpp"

namespace intake::runner::formats {

// What a formatter is told when it is created.
struct FormatterSettings {
    bool use_color = false;
    bool is_multithreaded = false;
    std::size_t padding_width = 0;  // length of the longest benchmark name
    std::optional<TimeLimits> time_limits;
    bool show_output = false;
};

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
