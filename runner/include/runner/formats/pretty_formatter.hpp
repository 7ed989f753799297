#pragma once

#include <memory>
#include <optional>

#include "runner/formats/formatter_settings.hpp"
#include "runner/formats/terminal/color_terminal.hpp"
#include "runner/model/report_formatter.hpp"

namespace intake::runner::formats {

// The default console report: one line per case and a summary; also the pretty listing.
class PrettyFormatter final : public ReportFormatter {
public:
    PrettyFormatter(std::unique_ptr<ColorTerminal> out, const FormatterSettings& settings);

    IoResult on_discovery_start() override;
    IoResult on_test_discovered(const TestCase& test, std::string_view kind_word) override;
    IoResult on_discovery_finish(const DiscoveryCounts& counts) override;
    IoResult on_run_start(std::size_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override;
    IoResult on_test_start(const TestCase& test) override;
    IoResult on_timeout(const TestCase& test) override;
    IoResult on_result(const TestCase& test, const TestOutcome& outcome,
                       const std::optional<Duration>& duration, std::string_view output,
                       const RunTally& tally) override;
    platform::Result<bool> on_run_finish(const RunTally& tally) override;

private:
    IoResult write_name(const TestCase& test);
    IoResult write_duration(const TestCase& test, const std::optional<Duration>& duration);

    std::unique_ptr<ColorTerminal> out_;
    FormatterSettings settings_;
};

// "test NAME ... " or "test NAME - MODE ... ", padded for benchmarks; shared by the console
// formats.
std::string shown_name(const TestCase& test, std::size_t padding_width);

// The long-running warning line.
std::string timeout_line(const TestCase& test);

}  // namespace intake::runner::formats
