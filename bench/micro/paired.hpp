#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace intake::bench {

// Runs a measured operation and its baseline by turns, one of each per iteration and in
// alternating order, so that the changing load of a shared machine falls on both alike.
// Reports the mean time of each (seconds) and the ratio subject / baseline.
template <class Subject, class Baseline>
void run_paired(benchmark::State& state, Subject&& subject, Baseline&& baseline) {
    using Clock = std::chrono::steady_clock;
    auto timed = [](auto& operation) {
        const auto start = Clock::now();
        operation();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double subject_seconds = 0;
    double baseline_seconds = 0;
    bool subject_first = true;
    for (auto _ : state) {
        if (subject_first) {
            subject_seconds += timed(subject);
            baseline_seconds += timed(baseline);
        } else {
            baseline_seconds += timed(baseline);
            subject_seconds += timed(subject);
        }
        subject_first = !subject_first;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["subject_s"] = subject_seconds / iterations;
    state.counters["baseline_s"] = baseline_seconds / iterations;
    state.counters["ratio"] = subject_seconds / baseline_seconds;
}

}  // namespace intake::bench
