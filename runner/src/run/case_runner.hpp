#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "command_line/run_options.hpp"
#include "execution/thread_context.hpp"
#include "model/outcome.hpp"
#include "platform/error.hpp"
#include "platform/thread.hpp"
#include "run/result_queue.hpp"

namespace intake::runner {

// What a case needs of its run to run itself, on a thread of its own or the loop's.
struct CaseContext {
    bool run_test_cases = true;
    bool no_capture = false;
    std::optional<TimeLimits> time_limits;
    // Benchmarks are measured only in benchmark mode; otherwise they run once as tests.
    bool measure_benchmarks = false;
    // The case thread's stack size, and what the case's code finds on its thread.
    ThreadContext thread;

    static CaseContext from(const RunOptions& options, const ThreadContext& thread);
};

// Runs one case on the calling thread: capture, body, classification, in the case's thread
// context. Ignored cases are not run.
CompletedTest run_case_here(std::size_t id, const std::shared_ptr<const TestCase>& test,
                            const CaseContext& context);

// Where a case thread hands its result.
using DeliverResult = std::function<void(CompletedTest)>;

// Whether the case runs a body, and so needs a thread of its own.
bool needs_thread(const TestCase& test, const CaseContext& context);

// Starts the case's own thread, named after the case, with the context's stack size; the
// thread runs the case and hands its result to `deliver`.
platform::Result<platform::Thread> spawn_case_thread(std::size_t id,
                                                     const std::shared_ptr<const TestCase>& test,
                                                     const CaseContext& context,
                                                     DeliverResult deliver);

// Turns a pass into a failure when the case's thread failed after it had reported.
void apply_late_failure(CompletedTest& result, bool thread_failed);

// The result of a case whose thread has been joined: what the thread delivered, checked as
// above. A thread that ended without delivering failed before it could report.
CompletedTest joined_result(std::optional<CompletedTest> delivered, std::size_t id,
                            const std::shared_ptr<const TestCase>& test, bool thread_failed);

// After a result was taken: waits for the case's thread, then applies the check above.
void apply_late_failure_check(CompletedTest& result, std::optional<platform::Thread>& thread);

}  // namespace intake::runner
