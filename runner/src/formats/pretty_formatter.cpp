/*
 * Prints the console report that gives each case one line, and the closing count of a listing.
 * With one case at a time on_test_start puts the name out and on_result ends the same line with
 * the outcome, duration and newline; in a multithreaded run on_result writes the whole line.
 * on_run_finish then prints the failure sections and the summary. A failed write ends the method
 * at once and its error goes to the caller.
 */
#include "formats/pretty_formatter.hpp"

#include <string>

#include "formats/section.hpp"
#include "timing/duration_text.hpp"

namespace intake::runner::formats {

PrettyFormatter::PrettyFormatter(std::unique_ptr<ColorTerminal> out, const FormatContext& context)
    : ConsoleFormatter(std::move(out), context) {}

namespace {

// The plural ending is left off for exactly one: "0 tests", "1 test", "2 tests".
std::string count_words(std::uint64_t count, std::string_view word) {
    std::string text = std::to_string(count) + " " + std::string(word);
    if (count != 1)
        text += 's';
    return text;
}

}  // namespace

IoResult PrettyFormatter::on_discovery_finish(const DiscoveryCounts& counts) {
    std::string text;
    // The blank line sets the totals apart from what came before; with nothing counted the text is
    // just "0 tests, 0 benchmarks".
    if (counts.tests != 0 || counts.benchmarks != 0)
        text += '\n';
    text += count_words(counts.tests, "test") + ", " + count_words(counts.benchmarks, "benchmark");
    text += '\n';
    return write_text(text);
}

IoResult PrettyFormatter::on_test_start(const TestStart& event) {
    // With one case at a time the name stands on screen while the case runs.
    if (context().is_multithreaded)
        return {};
    return write_shown_name(event.test);
}

// Writes nothing, and succeeds, when the case has no duration or the context sets no time limits.
// The limits depend on the kind of test, so the same duration can be coloured for one case and
// plain for another.
IoResult PrettyFormatter::write_duration(const TestCase& test,
                                         const std::optional<Duration>& duration) {
    if (!duration || !context().time_limits)
        return {};
    std::string text = " <" + format_case_duration(*duration) + ">";
    const TimeLimits& limits = *context().time_limits;
    // The critical limit is asked first, so a duration that passes both checks is red, not yellow.
    if (limits.is_critical(test.kind, *duration)) {
        return write_coloured(text, Red);
    }
    if (limits.is_warn(test.kind, *duration)) {
        return write_coloured(text, Yellow);
    }
    return write_text(text);
}

IoResult PrettyFormatter::on_result(const TestResult& event) {
    const TestCase& test = event.test;
    const TestOutcome& outcome = event.outcome;
    OneWrite line(*this);
    // on_test_start wrote no name in this mode, so the line has to begin with it here.
    if (context().is_multithreaded) {
        if (auto r = write_shown_name(test); !r)
            return r;
    }
    IoResult word;
    switch (outcome.kind) {
        case TestOutcome::Kind::Passed:
            word = write_coloured("ok", Green);
            break;
        case TestOutcome::Kind::Failed:
        case TestOutcome::Kind::FailedWithMessage:
            word = write_coloured("FAILED", Red);
            break;
        case TestOutcome::Kind::Ignored:
            word = test.ignore_message ? write_coloured("ignored, " + *test.ignore_message, Yellow)
                                       : write_coloured("ignored", Yellow);
            break;
        case TestOutcome::Kind::Benchmarked:
            word = write_coloured("bench", Cyan);
            // The summary follows only a word that was written; assigning it regardless would
            // overwrite the first error.
            if (word)
                word = write_text(": " + format_bench_summary(outcome.samples));
            break;
        case TestOutcome::Kind::TimeLimitExceeded:
            word = write_coloured("FAILED (time limit exceeded)", Red);
            break;
    }
    if (!word)
        return word;
    if (auto r = write_duration(test, event.duration); !r)
        return r;
    if (auto r = write_text("\n"); !r)
        return r;
    // Reached only when every piece of the line was written; the early returns above skip it.
    return line.finish();
}

// The value tells whether the run passed, the error whether the report could be written: a run
// with failures gives false, not an error.
platform::Result<bool> PrettyFormatter::on_run_finish(const RunFinish& event) {
    const RunTally& tally = event.tally;
    if (auto r = write_successes(tally); !r)
        return Unexpected(r.error());
    if (tally.failed != 0) {
        // Each section has its own list, and one with no entries prints no heading.
        if (!tally.failures.empty()) {
            if (auto r = write_section(out(), "failures", tally.failures); !r)
                return Unexpected(r.error());
        }
        if (!tally.time_failures.empty()) {
            auto r = write_section(out(), "failures (time limit exceeded)", tally.time_failures);
            if (!r)
                return Unexpected(r.error());
        }
    }
    if (auto r = write_summary(out(), context().use_color, tally); !r)
        return Unexpected(r.error());
    return tally.failed == 0;
}

}  // namespace intake::runner::formats
