#include "intake/runner/bencher.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <numeric>
#include <vector>

namespace intake::runner {

namespace {

using Clock = std::chrono::steady_clock;

// A sample long enough that the clock's resolution and the call overhead do not dominate it.
constexpr auto target_sample_time = std::chrono::milliseconds(1);
constexpr std::size_t wanted_samples = 50;
// A whole benchmark stays within about this long, however slow its closure is.
constexpr auto time_budget = std::chrono::seconds(1);
// A sample further than this many interquartile ranges outside the middle half is dropped
// before the figures are taken: a sample disturbed by the scheduler, a page fault or a busy
// machine says nothing about the closure, and one such sample would dominate the spread.
constexpr double outlier_fence = 1.5;

double run_batch(const std::function<void()>& closure, std::uint64_t iterations) {
    auto start = Clock::now();
    for (std::uint64_t i = 0; i < iterations; ++i) {
        closure();
    }
    std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    return elapsed.count();
}

// The value at fraction `at` of the sorted samples, interpolating between neighbours.
double quantile(const std::vector<double>& sorted, double at) {
    double position = at * static_cast<double>(sorted.size() - 1);
    auto below = static_cast<std::size_t>(position);
    if (below + 1 >= sorted.size()) {
        return sorted.back();
    }
    double share = position - static_cast<double>(below);
    return sorted[below] + (sorted[below + 1] - sorted[below]) * share;
}

BenchSamples summarise(std::vector<double> per_iteration_ns, std::uint64_t bytes) {
    std::sort(per_iteration_ns.begin(), per_iteration_ns.end());
    double lower_quartile = quantile(per_iteration_ns, 0.25);
    double upper_quartile = quantile(per_iteration_ns, 0.75);
    double reach = (upper_quartile - lower_quartile) * outlier_fence;
    std::vector<double> kept;
    for (double sample : per_iteration_ns) {
        if (sample >= lower_quartile - reach && sample <= upper_quartile + reach) {
            kept.push_back(sample);
        }
    }

    BenchSamples result;
    std::size_t n = kept.size();
    result.median_ns = n % 2 == 1 ? kept[n / 2] : (kept[n / 2 - 1] + kept[n / 2]) / 2;
    result.deviation_ns = kept.back() - kept.front();
    result.sum_ns = std::accumulate(kept.begin(), kept.end(), 0.0);
    if (bytes != 0 && result.median_ns > 0) {
        // Bytes per nanosecond times 1000 is megabytes (10^6 bytes) per second.
        double mb_per_second = static_cast<double>(bytes) * 1e3 / result.median_ns;
        result.mb_per_second = static_cast<std::uint64_t>(mb_per_second);
    }
    return result;
}

}  // namespace

void Bencher::iter(const std::function<void()>& closure) {
    if (mode_ == Mode::Single) {
        closure();
        measured_ = true;
        return;
    }

    auto started = Clock::now();
    auto over_budget = [&] { return Clock::now() - started >= time_budget; };
    const double target_ns = std::chrono::duration<double, std::nano>(target_sample_time).count();

    // Double the batch until one batch lasts a sample's length; that last batch is the first
    // sample.
    std::uint64_t iterations = 1;
    double batch_ns = run_batch(closure, iterations);
    while (batch_ns < target_ns && !over_budget()) {
        iterations *= 2;
        batch_ns = run_batch(closure, iterations);
    }

    std::vector<double> per_iteration_ns;
    per_iteration_ns.reserve(wanted_samples);
    per_iteration_ns.push_back(batch_ns / static_cast<double>(iterations));
    while (per_iteration_ns.size() < wanted_samples && !over_budget()) {
        per_iteration_ns.push_back(run_batch(closure, iterations) /
                                   static_cast<double>(iterations));
    }

    samples_ = summarise(std::move(per_iteration_ns), bytes_);
    measured_ = true;
}

}  // namespace intake::runner
