#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "command_line/option_scanner.hpp"

namespace intake::runner {

// The runner's options, in the order of scanned_options(): the names a scan is read by.
enum class OptionId : std::size_t {
    IncludeIgnored,
    Ignored,
    ForceRunInProcess,
    ExcludeShouldPanic,
    Test,
    Bench,
    List,
    FailFast,
    Help,
    Logfile,
    NoCapture,
    TestThreads,
    Skip,
    Quiet,
    Exact,
    Color,
    Format,
    ShowOutput,
    Unstable,
    ReportTime,
    EnsureTime,
    Shuffle,
    ShuffleSeed,
    NoCaptureAlias,
};

// The runner's options in help order.
std::span<const OptionEntry> visible_options();

// The visible options followed by the aliases that are accepted but never shown.
std::span<const OptionEntry> scanned_options();

// The complete help: the usage block for `program_name` and the trailer.
std::string help_text(std::string_view program_name);

}  // namespace intake::runner
