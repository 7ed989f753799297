#pragma once

#include <memory>
#include <optional>

#include "platform/error.hpp"
#include "platform/thread.hpp"
#include "runner/command_line/run_options.hpp"
#include "runner/model/outcome.hpp"
#include "runner/run/result_queue.hpp"

namespace intake::runner {

// What a case needs to know of the run to run itself.
struct CaseSettings {
    bool run_test_cases = true;
    bool no_capture = false;
    std::optional<TimeLimits> time_limits;
    // Benchmarks are measured only in benchmark mode; otherwise they run once as tests.
    bool measure_benchmarks = false;

    static CaseSettings from(const RunOptions& options);
};

// Runs one case on the calling thread: capture, body, classification. Ignored cases are
// not run.
CompletedTest run_case_here(std::size_t id, const std::shared_ptr<const TestCase>& test,
                            const CaseSettings& settings);

// Launches one case: ignored cases report at once without a thread; others run on a thread
// named after the case and put their result into the queue. When the system refuses a
// thread for lack of resources, the case runs right here instead. Nothing is returned for a
// case that did not get a thread.
std::optional<platform::Thread> launch_case(std::size_t id,
                                            const std::shared_ptr<const TestCase>& test,
                                            const CaseSettings& settings,
                                            const std::shared_ptr<ResultQueue>& queue);

// After a result was taken: waits for the case's thread, and turns a pass into a failure
// when the thread failed after it had reported.
void apply_late_failure_check(CompletedTest& result, std::optional<platform::Thread>& thread);

}  // namespace intake::runner
