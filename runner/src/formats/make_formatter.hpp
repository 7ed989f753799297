#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "command_line/run_options.hpp"
#include "formats/fan_out_formatter.hpp"
#include "formats/format_context.hpp"
#include "formats/guarded_listener.hpp"
#include "formats/terminal/color_terminal.hpp"
#include "formats/terminal/output_stream.hpp"
#include "model/report_formatter.hpp"

namespace intake::runner::formats {

// Whether a run's console formatter colours its words: --color, else a terminal on
// standard output while output is captured and the environment does not decline colour.
bool decide_use_color(const RunOptions& options);

// The formatter of a format writing to standard output.
std::unique_ptr<ReportFormatter> make_formatter(ReportFormat format, const FormatContext& context);

// The same, writing to the given terminal (tests hand a memory stream in).
std::unique_ptr<ReportFormatter> make_formatter(ReportFormat format, const FormatContext& context,
                                                std::unique_ptr<ColorTerminal> out);

// Adds a listener writing to a file of its own (a Stream), when a path is given, behind a
// guard that lets the process's ending leave the file whole.
template <typename Listener, typename Stream>
IoResult add_file_listener(FanOutFormatter& report,
                           const std::optional<std::filesystem::path>& path) {
    if (!path)
        return {};
    auto file = Stream::create(*path);
    if (!file)
        return Unexpected(file.error());
    report.add(guarded_until_exit(std::make_unique<Listener>(std::move(file).value())));
    return {};
}

// Every listener of a run or a listing behind one fan-out: the console format on standard
// output and, when they are asked for, the log file (created, or emptied when it exists) and
// the JUnit file (whole or absent). The files, and a JUnit document on standard output, are
// left whole when the process ends before the run does.
platform::Result<std::unique_ptr<ReportFormatter>> open_report(ReportFormat format,
                                                               const FormatContext& context,
                                                               const RunOptions& options);

}  // namespace intake::runner::formats
