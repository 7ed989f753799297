#pragma once

#include <memory>
#include <optional>

#include "formats/console_formatter.hpp"

namespace intake::runner::formats {

// The default console report: one line per case and a summary; also the pretty listing.
class PrettyFormatter final : public ConsoleFormatter {
public:
    PrettyFormatter(std::unique_ptr<ColorTerminal> out, const FormatContext& context);

    IoResult on_discovery_finish(const DiscoveryCounts& counts) override;
    IoResult on_test_start(const TestStart& event) override;
    IoResult on_result(const TestResult& event) override;
    platform::Result<bool> on_run_finish(const RunFinish& event) override;

private:
    IoResult write_duration(const TestCase& test, const std::optional<Duration>& duration);
};

}  // namespace intake::runner::formats
