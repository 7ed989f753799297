#include "runner/formats/pretty_formatter.hpp"

#include <string>

#include "runner/formats/section.hpp"
#include "runner/timing/duration_text.hpp"
#include "runner/timing/warning_interval.hpp"

namespace intake::runner::formats {

std::string shown_name(const TestCase& test, std::size_t padding_width) {
    std::string name = test.name;
    if (test.name_padding == NamePadding::PadOnRight && name.size() < padding_width) {
        name.append(padding_width - name.size(), ' ');
    }
    std::string mode;
    if (!test.ignore) {
        if (test.failure_expectation.is_expected()) {
            mode = "should panic";
        } else if (test.compile_fail) {
            mode = "compile fail";
        } else if (test.no_run) {
            mode = "compile";
        }
    }
    return mode.empty() ? "test " + name + " ... " : "test " + name + " - " + mode + " ... ";
}

std::string timeout_line(const TestCase& test) {
    return "test " + test.name + " has been running for over " +
           std::to_string(warning_interval_seconds) + " seconds\n";
}

PrettyFormatter::PrettyFormatter(std::unique_ptr<ColorTerminal> out,
                                 const FormatterSettings& settings)
    : out_(std::move(out)), settings_(settings) {}

IoResult PrettyFormatter::on_discovery_start() {
    return {};
}

IoResult PrettyFormatter::on_test_discovered(const TestCase& test, std::string_view kind_word) {
    return put_text(*out_, test.name + ": " + std::string(kind_word) + "\n");
}

namespace {

std::string count_words(std::uint64_t count, std::string_view word) {
    std::string text = std::to_string(count) + " " + std::string(word);
    if (count != 1)
        text += 's';
    return text;
}

}  // namespace

IoResult PrettyFormatter::on_discovery_finish(const DiscoveryCounts& counts) {
    std::string text;
    if (counts.tests != 0 || counts.benchmarks != 0)
        text += '\n';
    text += count_words(counts.tests, "test") + ", " + count_words(counts.benchmarks, "benchmark");
    text += '\n';
    return put_text(*out_, text);
}

IoResult PrettyFormatter::on_run_start(std::size_t test_count,
                                       std::optional<std::uint64_t> shuffle_seed) {
    std::string text =
        "\nrunning " + std::to_string(test_count) + (test_count == 1 ? " test" : " tests");
    if (shuffle_seed)
        text += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
    text += '\n';
    return put_text(*out_, text);
}

IoResult PrettyFormatter::write_name(const TestCase& test) {
    return put_text(*out_, shown_name(test, settings_.padding_width));
}

IoResult PrettyFormatter::on_test_start(const TestCase& test) {
    // With one case at a time the name stands on screen while the case runs.
    if (settings_.is_multithreaded)
        return {};
    return write_name(test);
}

IoResult PrettyFormatter::on_timeout(const TestCase& test) {
    return put_text(*out_, timeout_line(test));
}

IoResult PrettyFormatter::write_duration(const TestCase& test,
                                         const std::optional<Duration>& duration) {
    if (!duration || !settings_.time_limits)
        return {};
    std::string text = " <" + format_case_duration(*duration) + ">";
    const TimeLimits& limits = *settings_.time_limits;
    if (limits.is_critical(test.kind, *duration)) {
        return put_coloured(*out_, settings_.use_color, text, Red);
    }
    if (limits.is_warn(test.kind, *duration)) {
        return put_coloured(*out_, settings_.use_color, text, Yellow);
    }
    return put_text(*out_, text);
}

IoResult PrettyFormatter::on_result(const TestCase& test, const TestOutcome& outcome,
                                    const std::optional<Duration>& duration, std::string_view,
                                    const RunTally&) {
    if (settings_.is_multithreaded) {
        if (auto r = write_name(test); !r)
            return r;
    }
    const bool colour = settings_.use_color;
    IoResult word;
    switch (outcome.kind) {
        case TestOutcome::Kind::Passed:
            word = put_coloured(*out_, colour, "ok", Green);
            break;
        case TestOutcome::Kind::Failed:
        case TestOutcome::Kind::FailedWithMessage:
            word = put_coloured(*out_, colour, "FAILED", Red);
            break;
        case TestOutcome::Kind::Ignored:
            word = test.ignore_message
                       ? put_coloured(*out_, colour, "ignored, " + *test.ignore_message, Yellow)
                       : put_coloured(*out_, colour, "ignored", Yellow);
            break;
        case TestOutcome::Kind::Benchmarked:
            word = put_coloured(*out_, colour, "bench", Cyan);
            if (word)
                word = put_text(*out_, ": " + format_bench_summary(outcome.samples));
            break;
        case TestOutcome::Kind::TimeLimitExceeded:
            word = put_coloured(*out_, colour, "FAILED (time limit exceeded)", Red);
            break;
    }
    if (!word)
        return word;
    if (auto r = write_duration(test, duration); !r)
        return r;
    return put_text(*out_, "\n");
}

platform::Result<bool> PrettyFormatter::on_run_finish(const RunTally& tally) {
    if (tally.display_output) {
        if (auto r = write_section(*out_, "successes", tally.successes); !r)
            return r.error();
    }
    if (tally.failed != 0) {
        if (!tally.failures.empty()) {
            if (auto r = write_section(*out_, "failures", tally.failures); !r)
                return r.error();
        }
        if (!tally.time_failures.empty()) {
            auto r = write_section(*out_, "failures (time limit exceeded)", tally.time_failures);
            if (!r)
                return r.error();
        }
    }
    if (auto r = write_summary(*out_, settings_.use_color, tally); !r)
        return r.error();
    return tally.failed == 0;
}

}  // namespace intake::runner::formats
