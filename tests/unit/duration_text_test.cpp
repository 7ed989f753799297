/*
 * Pins the exact text of durations, plain real numbers and benchmark summaries. Each table row
 * pairs an input with its full expected string, so rounding, padding and separators are all
 * checked by plain comparison. The rows favour edge cases: zero, ties, values too small for the
 * fixed decimals and values wider than their field.
 */
#include "timing/duration_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using intake::runner::BenchSamples;
using intake::runner::Duration;
using namespace std::chrono_literals;

// One duration with its text at three decimals, at two decimals, and in seconds with as many
// digits as it needs.
struct DurationCase {
    Duration duration;
    const char* case_text;
    const char* run_text;
    const char* seconds_text;
};

TEST(DurationText, ThreeFormsOfOneDuration) {
    const DurationCase cases[] = {
        // Exactly halfway: the even last digit wins, in both fixed forms.
        {62'500us, "0.062s", "0.06s", "0.0625"},
        {1s, "1.000s", "1.00s", "1"},
        {20us, "0.000s", "0.00s", "0.00002"},
        {250ms, "0.250s", "0.25s", "0.25"},
        {Duration::zero(), "0.000s", "0.00s", "0"},
        {75'100ms, "75.100s", "75.10s", "75.1"},
        {4ms, "0.004s", "0.00s", "0.004"},
        {61s, "61.000s", "61.00s", "61"},
        {1ns, "0.000s", "0.00s", "0.000000001"},
        {2s, "2.000s", "2.00s", "2"},
        // Large whole values stay positional, never an exponent.
        {std::chrono::hours(24 * 365 * 100), "3153600000.000s", "3153600000.00s", "3153600000"},
        {1'234'567'891ns, "1.235s", "1.23s", "1.234567891"},
    };
    for (const auto& c : cases) {
        // Adds the nanosecond count to a failure message, since the three checks share their lines
        // across all rows.
        SCOPED_TRACE(std::to_string(c.duration.count()) + "ns");
        EXPECT_EQ(intake::runner::format_case_duration(c.duration), c.case_text);
        EXPECT_EQ(intake::runner::format_run_duration(c.duration), c.run_text);
        EXPECT_EQ(intake::runner::format_seconds(c.duration), c.seconds_text);
    }
}

TEST(DurationText, HalfwayRunDurationRoundsToEven) {
    // 0.125 and 0.375 are exact doubles, so these are true ties at two decimals.
    EXPECT_EQ(intake::runner::format_run_duration(125ms), "0.12s");
    // 0.37 ends in an odd digit, so this tie goes up, while 0.125 goes down to 0.12. Rounding
    // halves upward would pass here but fail the 125ms check.
    EXPECT_EQ(intake::runner::format_run_duration(375ms), "0.38s");
}

// Gives the fewest digits that read back as the same double, written without an exponent even at
// 1e21 or 1.5e-7.
TEST(DurationText, RealIsShortestRoundTrip) {
    EXPECT_EQ(intake::runner::format_real(0.1), "0.1");
    EXPECT_EQ(intake::runner::format_real(1e21), "1000000000000000000000");
    EXPECT_EQ(intake::runner::format_real(1.5e-7), "0.00000015");
    EXPECT_EQ(intake::runner::format_real(0.0), "0");
}

// The inputs of one summary line and its text; a throughput of 0 leaves out the MB/s part.
struct SummaryCase {
    double median;
    double spread;
    std::uint64_t mb_per_second;
    const char* text;
};

TEST(BenchSummary, SeparatorsFieldAndThroughput) {
    const SummaryCase cases[] = {
        {5.25, 0, 0, "          5.25 ns/iter (+/- 0.00)"},
        {1000.5, 5.25, 0, "      1,000.50 ns/iter (+/- 5.25)"},
        {1234567.891, 1000.5, 0, "  1,234,567.89 ns/iter (+/- 1,000.50)"},
        // Inner groups keep their leading zeros.
        {1'002'003.04, 0.5, 0, "  1,002,003.04 ns/iter (+/- 0.50)"},
        {1e9, 0, 0, "1,000,000,000.00 ns/iter (+/- 0.00)"},
        {0, 0, 0, "          0.00 ns/iter (+/- 0.00)"},
        {12.5, 1, 250, "         12.50 ns/iter (+/- 1.00) = 250 MB/s"},
    };
    for (const auto& c : cases) {
        BenchSamples samples;
        samples.median_ns = c.median;
        samples.deviation_ns = c.spread;
        samples.mb_per_second = c.mb_per_second;
        EXPECT_EQ(intake::runner::format_bench_summary(samples), c.text);
    }
}

}  // namespace
