#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "formats/format_context.hpp"
#include "formats/terminal/color_terminal.hpp"
#include "model/report_formatter.hpp"

namespace intake::runner::formats {

// What the console formats have in common: the terminal, the format context, the listing line, the
// run's opening line and the long-running warning.
class ConsoleFormatter : public ReportFormatter {
public:
    IoResult on_test_discovered(const TestDiscovered& event) override;
    IoResult on_run_start(const RunStart& event) override;
    IoResult on_timeout(const TestTimeout& event) override;

protected:
    ConsoleFormatter(std::unique_ptr<ColorTerminal> out, const FormatContext& context);

    // Gathers what write_text and write_coloured produce for one event and writes it in one
    // request at finish(): a line costs one system call, and a reader of a pipe never gets
    // half of it. A colour change that has to reach the terminal between two pieces still
    // splits them there. Whatever was not finished is dropped.
    class OneWrite {
    public:
        explicit OneWrite(ConsoleFormatter& formatter);
        ~OneWrite();
        OneWrite(const OneWrite&) = delete;
        OneWrite& operator=(const OneWrite&) = delete;
        IoResult finish();

    private:
        ConsoleFormatter& formatter_;
    };

    IoResult write_text(std::string_view text);
    IoResult write_coloured(std::string_view word, int colour);
    // "test NAME ... " or "test NAME - MODE ... ", padded for benchmarks.
    IoResult write_shown_name(const TestCase& test);
    // The output sections of the passed cases when --show-output asks for them.
    IoResult write_successes(const RunTally& tally);

    ColorTerminal& out() { return *out_; }
    const FormatContext& context() const { return context_; }
    std::size_t run_total() const { return run_total_; }

private:
    std::unique_ptr<ColorTerminal> out_;
    FormatContext context_;
    std::size_t run_total_ = 0;
    // Writes out what the event has gathered so far.
    IoResult write_held();

    bool holding_ = false;
    std::string held_;
};

}  // namespace intake::runner::formats
