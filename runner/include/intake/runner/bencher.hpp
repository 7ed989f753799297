#pragma once

#include <cstdint>
#include <functional>

namespace intake::runner {

// What a benchmark measured: per-iteration times in nanoseconds and the throughput.
struct BenchSamples {
    double median_ns = 0;
    double deviation_ns = 0;  // largest minus smallest sample
    double sum_ns = 0;        // sum of the samples
    std::uint64_t mb_per_second = 0;
};

// The measuring handle a benchmark body receives.
class Bencher {
public:
    // Measure runs the closure in timed samples (benchmark mode); Single runs it once, as a
    // benchmark does when it is run as an ordinary test.
    enum class Mode { Measure, Single };
    explicit Bencher(Mode mode = Mode::Measure) : mode_(mode) {}

    // Runs the closure repeatedly in samples and records the per-iteration times.
    void iter(const std::function<void()>& closure);
    // Bytes processed by one iteration; gives the throughput figure.
    void set_bytes(std::uint64_t bytes) { bytes_ = bytes; }

    const BenchSamples& samples() const { return samples_; }
    bool measured() const { return measured_; }

    Mode mode() const { return mode_; }

private:
    Mode mode_;
    std::uint64_t bytes_ = 0;
    BenchSamples samples_;
    bool measured_ = false;
};

}  // namespace intake::runner
