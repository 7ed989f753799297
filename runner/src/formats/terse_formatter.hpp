#pragma once

#include <cstddef>
#include <memory>

#include "formats/console_formatter.hpp"

namespace intake::runner::formats {

// One character per finished case, a progress figure every 87 of them, full lines only for
// failures; also the terse listing.
class TerseFormatter final : public ConsoleFormatter {
public:
    TerseFormatter(std::unique_ptr<ColorTerminal> out, const FormatContext& context);

    IoResult on_test_start(const TestStart& event) override;
    IoResult on_result(const TestResult& event) override;
    platform::Result<bool> on_run_finish(const RunFinish& event) override;

    static constexpr std::size_t line_width = 87;

private:
    IoResult write_result(const TestCase& test, const TestOutcome& outcome);
    IoResult write_result_char(std::string_view c, int colour);
    IoResult write_progress();

    std::size_t results_shown_ = 0;
    std::size_t column_ = 0;
};

}  // namespace intake::runner::formats
