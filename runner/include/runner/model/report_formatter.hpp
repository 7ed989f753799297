#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/error.hpp"
#include "runner/model/duration.hpp"
#include "runner/model/outcome.hpp"
#include "runner/model/run_tally.hpp"
#include "runner/model/test_case.hpp"

namespace intake::runner {

using IoResult = platform::Result<void>;

struct DiscoveryCounts {
    std::uint64_t tests = 0;
    std::uint64_t benchmarks = 0;
    std::uint64_t ignored = 0;
    std::uint64_t total() const { return tests + benchmarks; }
};

// The report operations every format implements, in the order a run or listing calls them.
class ReportFormatter {
public:
    virtual ~ReportFormatter() = default;

    virtual IoResult on_discovery_start() = 0;
    virtual IoResult on_test_discovered(const TestCase& test, std::string_view kind_word) = 0;
    virtual IoResult on_discovery_finish(const DiscoveryCounts& counts) = 0;

    virtual IoResult on_run_start(std::size_t test_count,
                                  std::optional<std::uint64_t> shuffle_seed) = 0;
    virtual IoResult on_test_start(const TestCase& test) = 0;
    virtual IoResult on_timeout(const TestCase& test) = 0;
    virtual IoResult on_result(const TestCase& test, const TestOutcome& outcome,
                               const std::optional<Duration>& duration, std::string_view output,
                               const RunTally& tally) = 0;
    // Success is true when no case failed.
    virtual platform::Result<bool> on_run_finish(const RunTally& tally) = 0;
};

}  // namespace intake::runner
