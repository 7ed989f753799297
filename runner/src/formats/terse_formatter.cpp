#include "runner/formats/terse_formatter.hpp"

#include <string>

#include "runner/formats/pretty_formatter.hpp"
#include "runner/formats/section.hpp"
#include "runner/timing/duration_text.hpp"

namespace intake::runner::formats {

TerseFormatter::TerseFormatter(std::unique_ptr<ColorTerminal> out,
                               const FormatterSettings& settings)
    : out_(std::move(out)), settings_(settings) {}

IoResult TerseFormatter::on_discovery_start() {
    return {};
}

IoResult TerseFormatter::on_test_discovered(const TestCase& test, std::string_view kind_word) {
    return put_text(*out_, test.name + ": " + std::string(kind_word) + "\n");
}

IoResult TerseFormatter::on_discovery_finish(const DiscoveryCounts&) {
    return {};
}

IoResult TerseFormatter::on_run_start(std::size_t test_count,
                                      std::optional<std::uint64_t> shuffle_seed) {
    run_total_ = test_count;
    std::string text =
        "\nrunning " + std::to_string(test_count) + (test_count == 1 ? " test" : " tests");
    if (shuffle_seed) {
        text += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
    }
    text += '\n';
    return put_text(*out_, text);
}

IoResult TerseFormatter::on_test_start(const TestCase& test) {
    // A benchmark run alone keeps its name on screen while it measures.
    if (settings_.is_multithreaded || test.name_padding != NamePadding::PadOnRight) {
        return {};
    }
    return put_text(*out_, shown_name(test, settings_.padding_width));
}

// The warning interrupts the line of result characters without counting in it.
IoResult TerseFormatter::on_timeout(const TestCase& test) {
    return put_text(*out_, timeout_line(test));
}

IoResult TerseFormatter::write_progress() {
    column_ = 0;
    return put_text(*out_,
                    " " + std::to_string(results_shown_) + "/" + std::to_string(run_total_) + "\n");
}

IoResult TerseFormatter::write_result_char(std::string_view c, int colour) {
    if (auto r = put_coloured(*out_, settings_.use_color, c, colour); !r) {
        return r;
    }
    ++results_shown_;
    ++column_;
    if (column_ >= line_width) {
        return write_progress();
    }
    return {};
}

IoResult TerseFormatter::on_result(const TestCase& test, const TestOutcome& outcome,
                                   const std::optional<Duration>&, std::string_view,
                                   const RunTally&) {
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
                if (auto r = write_progress(); !r) {
                    return r;
                }
            }
            ++results_shown_;
            if (auto r = put_text(*out_, test.name + " --- "); !r) {
                return r;
            }
            if (auto r = put_coloured(*out_, settings_.use_color, "FAILED", Red); !r) {
                return r;
            }
            return put_text(*out_, "\n");
        }
        case TestOutcome::Kind::Benchmarked: {
            if (settings_.is_multithreaded) {
                if (auto r = put_text(*out_, shown_name(test, settings_.padding_width)); !r) {
                    return r;
                }
            }
            if (auto r = put_coloured(*out_, settings_.use_color, "bench", Cyan); !r) {
                return r;
            }
            return put_text(*out_, ": " + format_bench_summary(outcome.samples) + "\n");
        }
    }
    return {};
}

platform::Result<bool> TerseFormatter::on_run_finish(const RunTally& tally) {
    if (tally.display_output) {
        if (auto r = write_section(*out_, "successes", tally.successes); !r) {
            return r.error();
        }
    }
    // Written even when every failure was a time-limit failure, which gets no section here.
    if (tally.failed != 0) {
        if (auto r = write_section(*out_, "failures", tally.failures); !r) {
            return r.error();
        }
    }
    if (auto r = write_summary(*out_, settings_.use_color, tally); !r) {
        return r.error();
    }
    if (run_total_ == 1 && tally.ignores.size() == 1 && tally.ignores.front().test.ignore_message) {
        const auto& ignored = tally.ignores.front().test;
        auto text =
            "test: " + ignored.name + ", ignore_message: " + *ignored.ignore_message + "\n\n";
        if (auto r = put_text(*out_, text); !r) {
            return r.error();
        }
    }
    return tally.failed == 0;
}

}  // namespace intake::runner::formats
