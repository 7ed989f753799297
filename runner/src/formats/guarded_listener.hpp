#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "model/report_formatter.hpp"

namespace intake::runner::formats {

// Hands a listener its events one at a time, under a lock that the process's ending shares:
// the ending (on the interrupt's thread, while the run goes on) waits for the event in
// progress, gives the listener on_process_ending, and keeps every later event from it. So a
// file the listener writes is never left with half a line, and a document it completes at the
// ending gets nothing after its end.
class GuardedListener final : public ReportFormatter {
public:
    explicit GuardedListener(std::unique_ptr<ReportFormatter> listener);

    // The work of the process's ending, for add_exit_cleanup. It holds the listener only
    // weakly: once the run is over and the listener gone, it does nothing.
    std::function<void()> ending() const;

    // The guarded listener's: a guard stands where its listener would.
    ListenerRole role() const override;

    IoResult on_discovery_start() override;
    IoResult on_test_discovered(const TestDiscovered& event) override;
    IoResult on_discovery_finish(const DiscoveryCounts& counts) override;
    IoResult on_run_start(const RunStart& event) override;
    IoResult on_test_start(const TestStart& event) override;
    IoResult on_timeout(const TestTimeout& event) override;
    IoResult on_result(const TestResult& event) override;
    platform::Result<bool> on_run_finish(const RunFinish& event) override;
    void on_process_ending() override;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable idle;
        // An event in progress, and its thread: an ending on that very thread does not wait
        // for itself.
        bool busy = false;
        std::thread::id holder;
        bool ended = false;
        std::unique_ptr<ReportFormatter> listener;
    };

    static void end(Shared& shared);

    std::shared_ptr<Shared> shared_;
};

// The listener behind a guard whose ending is registered with the process's clean-ups.
std::unique_ptr<ReportFormatter> guarded_until_exit(std::unique_ptr<ReportFormatter> listener);

}  // namespace intake::runner::formats
