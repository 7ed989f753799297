#include "intake/runner/bencher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

using intake::runner::Bencher;
using Clock = std::chrono::steady_clock;

TEST(Bencher, MeasuresOnlyOnceIterRan) {
    Bencher bencher;
    EXPECT_FALSE(bencher.measured());
    std::uint64_t calls = 0;
    bencher.iter([&] { ++calls; });
    EXPECT_TRUE(bencher.measured());
    // Many iterations: a trivial closure is repeated until a sample is long enough to time.
    EXPECT_GT(calls, 1000u);
}

TEST(Bencher, FiguresAreConsistent) {
    Bencher bencher;
    volatile std::uint64_t sink = 0;
    bencher.iter([&] {
        for (int i = 0; i < 200; ++i) {
            sink = sink + static_cast<std::uint64_t>(i);
        }
    });
    const auto& samples = bencher.samples();
    EXPECT_GT(samples.median_ns, 0.0);
    EXPECT_GE(samples.deviation_ns, 0.0);
    // The median lies between the smallest and the largest kept sample, so it is at most the
    // sum of the samples and the spread is below that sum too.
    EXPECT_LE(samples.median_ns, samples.sum_ns);
    EXPECT_LE(samples.deviation_ns, samples.sum_ns);
    EXPECT_EQ(samples.mb_per_second, 0u);
}

TEST(Bencher, ThroughputFollowsBytesPerIteration) {
    Bencher bencher;
    bencher.set_bytes(1'000'000);
    volatile int sink = 0;
    bencher.iter([&] { sink = sink + 1; });
    const auto& samples = bencher.samples();
    ASSERT_GT(samples.median_ns, 0.0);
    // A megabyte per iteration: megabytes per second is a million over the median in
    // microseconds, the same figure the handle derives.
    auto expected = static_cast<std::uint64_t>(1e6 * 1e3 / samples.median_ns);
    EXPECT_EQ(samples.mb_per_second, expected);
    EXPECT_GT(samples.mb_per_second, 0u);
}

TEST(Bencher, SlowClosureStaysWithinBudget) {
    Bencher bencher;
    int calls = 0;
    auto start = Clock::now();
    bencher.iter([&] {
        ++calls;
        auto until = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < until) {
        }
    });
    auto elapsed = Clock::now() - start;
    EXPECT_TRUE(bencher.measured());
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    EXPECT_LE(calls, 12);
    EXPECT_GE(bencher.samples().median_ns, 100e6);
}

TEST(Bencher, SingleModeRunsTheClosureOnce) {
    Bencher bencher(Bencher::Mode::Single);
    int calls = 0;
    bencher.iter([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(bencher.measured());
}

}  // namespace
