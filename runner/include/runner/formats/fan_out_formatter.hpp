#pragma once

#include <memory>
#include <vector>

#include "runner/model/report_formatter.hpp"

namespace intake::runner::formats {

// Hands every event to its listeners in the order they were added, and stops at the first
// listener that fails: the events after an error reach no one.
class FanOutFormatter final : public ReportFormatter {
public:
    void add(std::unique_ptr<ReportFormatter> listener);

    IoResult on_discovery_start() override;
    IoResult on_test_discovered(const TestCase& test, std::string_view kind_word) override;
    IoResult on_discovery_finish(const DiscoveryCounts& counts) override;
    IoResult on_run_start(std::size_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override;
    IoResult on_test_start(const TestCase& test) override;
    IoResult on_timeout(const TestCase& test) override;
    IoResult on_result(const TestCase& test, const TestOutcome& outcome,
                       const std::optional<Duration>& duration, const CapturedOutput& output,
                       const RunTally& tally) override;
    // Success only when every listener reports it.
    platform::Result<bool> on_run_finish(const RunTally& tally) override;

private:
    template <typename Event>
    IoResult each(Event event);

    std::vector<std::unique_ptr<ReportFormatter>> listeners_;
};

}  // namespace intake::runner::formats
