/*
 * Declares the listener that turns discovery and run events into a compact report on a colour
 * terminal. It owns that terminal, holds the settings by value and keeps three counters, all
 * starting at zero, from one event to the next. It does not override on_process_ending, so an
 * interrupted run reaches the base's empty handler.
 */
#pragma once

#include <cstddef>
#include <memory>

#include "runner/formats/formatter_settings.hpp"
#include "runner/formats/terminal/color_terminal.hpp"
#include "runner/model/report_formatter.hpp"

namespace intake::runner::formats {

// One character per finished case, a progress figure every 87 of them, full lines only for
// failures; also the terse listing.
class TerseFormatter final : public ReportFormatter {
public:
    TerseFormatter(std::unique_ptr<ColorTerminal> out, const FormatterSettings& settings);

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
    // The bool tells whether the run passed, the error side that the report failed; a caller has
    // to look at both.
    platform::Result<bool> on_run_finish(const RunTally& tally) override;

    static constexpr std::size_t line_width = 87;

private:
    IoResult write_result_char(std::string_view c, int colour);
    IoResult write_progress();

    std::unique_ptr<ColorTerminal> out_;
    FormatterSettings settings_;
    std::size_t results_shown_ = 0;
    std::size_t column_ = 0;
    std::size_t run_total_ = 0;
};

}  // namespace intake::runner::formats
