#pragma once

#include <memory>
#include <vector>

#include "model/report_formatter.hpp"

namespace intake::runner::formats {

// Hands every event to its listeners, the logs at the place their role gives them and the
// others in the order they were added, and stops at the first listener that fails: the
// events after an error reach no one.
class FanOutFormatter final : public ReportFormatter {
public:
    void add(std::unique_ptr<ReportFormatter> listener);

    IoResult on_discovery_start() override;
    IoResult on_test_discovered(const TestDiscovered& event) override;
    IoResult on_discovery_finish(const DiscoveryCounts& counts) override;
    IoResult on_run_start(const RunStart& event) override;
    IoResult on_test_start(const TestStart& event) override;
    IoResult on_timeout(const TestTimeout& event) override;
    IoResult on_result(const TestResult& event) override;
    // Success only when every listener reports it.
    platform::Result<bool> on_run_finish(const RunFinish& event) override;

private:
    // A run's events reach the logs first, a listing's reach them last.
    enum class LogTurn { First, Last };

    template <typename Event>
    IoResult each(LogTurn turn, Event event);

    std::vector<std::unique_ptr<ReportFormatter>> logs_;
    std::vector<std::unique_ptr<ReportFormatter>> others_;
};

}  // namespace intake::runner::formats
