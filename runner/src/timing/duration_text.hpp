#pragma once

#include <string>

#include "model/duration.hpp"
#include "model/outcome.hpp"

namespace intake::runner {

// "0.062s": three decimals, ties to even.
std::string format_case_duration(Duration d);
// "12.00s": two decimals.
std::string format_run_duration(Duration d);
// The shortest decimal that reads back to the same double, positional, no point when whole.
std::string format_seconds(Duration d);
std::string format_real(double value);

// The benchmark summary: "      1,000.50 ns/iter (+/- 5.25)" and the throughput.
std::string format_bench_summary(const BenchSamples& samples);

}  // namespace intake::runner
