#pragma once

#include <cstdint>
#include <functional>

#include "runner/outcome.hpp"

namespace intake::runner {

// The measuring handle a benchmark body receives.
class Bencher {
public:
    // Runs the closure repeatedly in samples and records the per-iteration times.
    void iter(const std::function<void()>& closure);
    // Bytes processed by one iteration; gives the throughput figure.
    void set_bytes(std::uint64_t bytes) { bytes_ = bytes; }

    const BenchSamples& samples() const { return samples_; }
    bool measured() const { return measured_; }

private:
    std::uint64_t bytes_ = 0;
    BenchSamples samples_;
    bool measured_ = false;
};

}  // namespace intake::runner
