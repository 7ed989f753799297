#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "timing/time_limits.hpp"

namespace intake::runner {

enum class IgnoredMode { Respect, Include, Only };
enum class ColorMode { Auto, Always, Never };
enum class ReportFormat { Pretty, Terse, Json, Junit };

// The part of the selected cases one of several processes runs: the cases whose position in
// the selected list, modulo `total`, is `index`.
struct Shard {
    std::size_t index = 0;
    std::size_t total = 1;
};

// The parsed settings of one run; built once, read-only afterwards. The defaults are the
// settings of an empty command line.
struct RunOptions {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    IgnoredMode ignored_mode = IgnoredMode::Respect;
    bool exclude_should_panic = false;
    bool force_run_in_process = false;
    bool run_test_cases = true;
    bool run_benchmarks = false;
    std::optional<std::filesystem::path> logfile;
    bool no_capture = false;
    ColorMode color = ColorMode::Auto;
    // The environment asks for no colour: `auto` then means `never`.
    bool color_declined = false;
    ReportFormat format = ReportFormat::Pretty;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    std::optional<std::size_t> test_threads;
    std::optional<TimeLimits> time_limits;
    bool fail_fast = false;
    bool show_output = false;
    std::optional<Shard> shard;
    // Touched before the cases run, to show that the shard was understood.
    std::optional<std::filesystem::path> shard_status_file;
    // A second copy of the report in the JUnit format, beside the console's format.
    std::optional<std::filesystem::path> junit_file;
};

}  // namespace intake::runner
