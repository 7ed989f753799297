#include "run/case_runner.hpp"

#include <chrono>
#include <new>
#include <optional>

#include "execution/capture.hpp"
#include "execution/failure_notice.hpp"
#include "execution/process_exit.hpp"
#include "execution/thread_context.hpp"
#include "intake/runner/bencher.hpp"
#include "intake/runner/failure.hpp"
#include "platform/process_info.hpp"
#include "run/classify.hpp"

namespace intake::runner {

CaseContext CaseContext::from(const RunOptions& options, const ThreadContext& thread) {
    return {options.run_test_cases, options.no_capture, options.time_limits, options.run_benchmarks,
            thread};
}

namespace {

FailureLocation declaration_location(const TestCase& test) {
    if (test.source_path.empty())
        return {"<unknown>", 0, 0};
    return {test.source_path, test.start_line, test.start_col};
}

// The failure being handled carries a value that is no text.
BodyEnding failed_without_text(const TestCase& test) {
    std::string type = platform::current_exception_type_name();
    report_failure(declaration_location(test),
                   "the failure carried no text (a value of type " + type + ")");
    return BodyEnding::failed_without_text(type);
}

// Runs the body and turns however it ended into a BodyEnding; a failure's notice is written
// here, on the case's thread, so that it lands in the case's capture.
BodyEnding run_body(const TestCase& test, Bencher& bencher) {
    try {
        if (test.is_benchmark()) {
            std::get<BenchBody>(test.body)(bencher);
            return BodyEnding::completed();
        }
        return BodyEnding::from_status(std::get<TestBody>(test.body)());
    } catch (TestFailure& failure) {
        // A message can be as large as a tool's whole output: it moves on into the notice,
        // uncopied. Only an expectation of a text needs the text again to judge the failure.
        text::ByteBuffer message = failure.take_message();
        BodyEnding ending = BodyEnding::failed_with(
            test.failure_expectation.kind == FailureExpectation::Kind::ExpectedWithText
                ? std::string(message.view())
                : std::string());
        report_failure(FailureLocation::from(failure.location()), std::move(message),
                       failure.backtrace());
        return ending;
    } catch (const std::exception& error) {
        report_failure(declaration_location(test), error.what());
        return BodyEnding::failed_with(error.what());
    } catch (const std::string& text) {
        // Thrown text is the failure's message, as the runner's own failure carries one.
        report_failure(declaration_location(test), text);
        return BodyEnding::failed_with(text);
    } catch (const char* text) {
        // Also a thrown char*, which converts to this.
        if (text != nullptr) {
            report_failure(declaration_location(test), text);
            return BodyEnding::failed_with(text);
        }
        return failed_without_text(test);
    } catch (...) {
        return failed_without_text(test);
    }
}

}  // namespace

CompletedTest run_case_here(std::size_t id, const std::shared_ptr<const TestCase>& shared,
                            const CaseContext& context) {
    const TestCase& test = *shared;
    CompletedTest result{id, shared, TestOutcome::ignored(), std::nullopt, {}};
    if (!needs_thread(test, context))
        return result;
    const ThreadContextScope thread_context(context.thread);

    const bool measured_bench = test.is_benchmark() && context.measure_benchmarks;
    Bencher bencher(measured_bench ? Bencher::Mode::Measure : Bencher::Mode::Single);
    // Benchmarks measure themselves; a benchmark run as a test is timed like any test.
    const bool timed = context.time_limits.has_value() && !measured_bench;
    auto buffer = std::make_shared<CaptureBuffer>();
    BodyEnding ending;
    std::optional<Duration> duration;
    {
        // The capture covers the body and nothing else, however the body ends.
        std::optional<CaptureScope> captured;
        if (!context.no_capture)
            captured.emplace(buffer);
        auto start = std::chrono::steady_clock::now();
        ending = run_body(test, bencher);
        if (timed) {
            duration =
                std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start);
        }
    }

    if (measured_bench && ending.kind == BodyEnding::Kind::Completed) {
        result.outcome = TestOutcome::benchmarked(bencher.samples());
    } else {
        result.outcome = classify(test, ending, context.time_limits, duration);
    }
    result.duration = duration;
    result.output = CapturedOutput(buffer->take());
    return result;
}

// Ignored cases, and tests in a run of benchmarks only, report without running.
bool needs_thread(const TestCase& test, const CaseContext& context) {
    return !test.ignore && (context.run_test_cases || test.is_benchmark());
}

namespace {

void run_on_case_thread(std::size_t id, const std::shared_ptr<const TestCase>& test,
                        const CaseContext& context, const DeliverResult& deliver) {
    try {
        const ThreadNameScope named(test->name);
        deliver(run_case_here(id, test, context));
    } catch (const std::bad_alloc&) {
        // The body's own failures are the case's; this is memory running out while the result
        // was made or handed over, which would leave the run waiting for it forever.
        end_for_lack_of_memory();
    }
}

}  // namespace

platform::Result<platform::Thread> spawn_case_thread(std::size_t id,
                                                     const std::shared_ptr<const TestCase>& test,
                                                     const CaseContext& context,
                                                     DeliverResult deliver) {
    return platform::Thread::spawn(test->name, context.thread.stack_size,
                                   [id, test, context, deliver = std::move(deliver)] {
                                       run_on_case_thread(id, test, context, deliver);
                                   });
}

void apply_late_failure(CompletedTest& result, bool thread_failed) {
    if (thread_failed && result.outcome.kind == TestOutcome::Kind::Passed) {
        result.outcome = TestOutcome::failed_with_message("panicked after reporting success");
    }
}

CompletedTest joined_result(std::optional<CompletedTest> delivered, std::size_t id,
                            const std::shared_ptr<const TestCase>& test, bool thread_failed) {
    if (!delivered)
        return {id, test, TestOutcome::failed(), std::nullopt, {}};
    apply_late_failure(*delivered, thread_failed);
    return std::move(*delivered);
}

void apply_late_failure_check(CompletedTest& result, std::optional<platform::Thread>& thread) {
    if (!thread)
        return;
    bool failed = thread->join();
    thread.reset();
    apply_late_failure(result, failed);
}

}  // namespace intake::runner
