/*
 * Prints a run as one coloured character per passed or ignored case, with failures and benchmarks
 * spelled out. Each result goes from on_result to write_result, which either extends the current
 * line or writes text of its own. Two counters carry state between calls: column_ is the length of
 * the open line, and results_shown_ is the figure write_progress prints against the run's total.
 * At the end on_run_finish reports from the tally.
 */
#include "formats/terse_formatter.hpp"

#include <string>

#include "formats/section.hpp"
#include "timing/duration_text.hpp"

namespace intake::runner::formats {

TerseFormatter::TerseFormatter(std::unique_ptr<ColorTerminal> out, const FormatContext& context)
    : ConsoleFormatter(std::move(out), context) {}

IoResult TerseFormatter::on_test_start(const TestStart& event) {
    // A benchmark run alone keeps its name on screen while it measures.
    if (context().is_multithreaded || event.test.name_padding != NamePadding::PadOnRight) {
        return {};
    }
    return write_shown_name(event.test);
}

IoResult TerseFormatter::write_progress() {
    // The line feed written below closes the line, so the next character starts at column 0.
    column_ = 0;
    return write_text(" " + std::to_string(results_shown_) + "/" + std::to_string(run_total()) +
                      "\n");
}

IoResult TerseFormatter::write_result_char(std::string_view c, int colour) {
    if (auto r = write_coloured(c, colour); !r) {
        return r;
    }
    // Counted after a successful write and before the width check, so the first full line ends in
    // " 87/" and the total.
    ++results_shown_;
    ++column_;
    if (column_ >= line_width) {
        return write_progress();
    }
    return {};
}

IoResult TerseFormatter::on_result(const TestResult& event) {
    OneWrite line(*this);
    if (auto r = write_result(event.test, event.outcome); !r)
        return r;
    return line.finish();
}

IoResult TerseFormatter::write_result(const TestCase& test, const TestOutcome& outcome) {
    switch (outcome.kind) {
        case TestOutcome::Kind::Passed:
            return write_result_char(".", Green);
        case TestOutcome::Kind::Ignored:
            return write_result_char("i", Yellow);
        case TestOutcome::Kind::Failed:
        case TestOutcome::Kind::FailedWithMessage:
        case TestOutcome::Kind::TimeLimitExceeded: {
            // A failure stands on a line of its own.
            if (column_ != 0) {
                // The failure is not counted yet: three dots and then a failure in a run of 20
                // give "... 3/20", and the failure becomes the fourth.
                if (auto r = write_progress(); !r) {
                    return r;
                }
            }
            ++results_shown_;
            if (auto r = write_text(test.name + " --- "); !r) {
                return r;
            }
            if (auto r = write_coloured("FAILED", Red); !r) {
                return r;
            }
            return write_text("\n");
        }
        case TestOutcome::Kind::Benchmarked: {
            // In a single-threaded run on_test_start has already written a name that is padded on
            // the right.
            if (context().is_multithreaded) {
                if (auto r = write_shown_name(test); !r) {
                    return r;
                }
            }
            if (auto r = write_coloured("bench", Cyan); !r) {
                return r;
            }
            return write_text(": " + format_bench_summary(outcome.samples) + "\n");
        }
    }
    return {};
}

platform::Result<bool> TerseFormatter::on_run_finish(const RunFinish& event) {
    const RunTally& tally = event.tally;
    if (auto r = write_successes(tally); !r) {
        return Unexpected(r.error());
    }
    // Written even when every failure was a time-limit failure, which gets no section here.
    if (tally.failed != 0) {
        if (auto r = write_section(out(), "failures", tally.failures); !r) {
            return Unexpected(r.error());
        }
    }
    if (auto r = write_summary(out(), context().use_color, tally); !r) {
        return Unexpected(r.error());
    }
    if (run_total() == 1 && tally.ignores.size() == 1 &&
        tally.ignores.front().test->ignore_message) {
        const auto& ignored = *tally.ignores.front().test;
        auto text =
            "test: " + ignored.name + ", ignore_message: " + *ignored.ignore_message + "\n\n";
        if (auto r = write_text(text); !r) {
            return Unexpected(r.error());
        }
    }
    // Time-limit failures make this false too, since the tally counts them in `failed`; an error
    // is returned only when writing fails.
    return tally.failed == 0;
}

}  // namespace intake::runner::formats
