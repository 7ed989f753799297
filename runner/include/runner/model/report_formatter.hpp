#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/error.hpp"
#include "runner/model/captured_output.hpp"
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

// The report operations, in the order a run or listing calls them. Every event does nothing
// by default, so that a listener overrides only the events it reports.
class ReportFormatter {
public:
    virtual ~ReportFormatter() = default;

    virtual IoResult on_discovery_start() { return {}; }
    virtual IoResult on_test_discovered(const TestCase&, std::string_view /*kind_word*/) {
        return {};
    }
    virtual IoResult on_discovery_finish(const DiscoveryCounts&) { return {}; }

    virtual IoResult on_run_start(std::size_t /*test_count*/,
                                  std::optional<std::uint64_t> /*shuffle_seed*/) {
        return {};
    }
    virtual IoResult on_test_start(const TestCase&) { return {}; }
    virtual IoResult on_timeout(const TestCase&) { return {}; }
    // The output may be kept, as it is, until the run finishes.
    virtual IoResult on_result(const TestCase&, const TestOutcome&,
                               const std::optional<Duration>& /*duration*/,
                               const CapturedOutput& /*output*/, const RunTally&) {
        return {};
    }
    // Success is true when no case failed.
    virtual platform::Result<bool> on_run_finish(const RunTally& tally) {
        return tally.failed == 0;
    }
    // The process ends before the run finished (an interrupt), on a thread other than the
    // run's: the last event, in which a listener leaves what it wrote whole.
    virtual void on_process_ending() {}
};

}  // namespace intake::runner
