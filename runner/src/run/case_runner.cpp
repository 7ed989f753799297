#include "runner/run/case_runner.hpp"

#include <chrono>
#include <optional>

#include "platform/process_info.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/failure_notice.hpp"
#include "runner/execution/thread_settings.hpp"
#include "runner/run/classify.hpp"
#include "runner/timing/bencher.hpp"

namespace intake::runner {

CaseSettings CaseSettings::from(const RunOptions& options) {
    return {options.run_test_cases, options.no_capture, options.time_limits,
            options.run_benchmarks};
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
    } catch (const TestFailure& failure) {
        report_failure(FailureLocation::from(failure.location()), failure.message(),
                       failure.backtrace());
        return BodyEnding::failed_with(failure.message());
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

CompletedTest run_case_here(std::size_t id, const TestCase& test, const CaseSettings& settings) {
    CompletedTest result{id, test, TestOutcome::ignored(), std::nullopt, {}};
    if (!settings.run_test_cases && !test.is_benchmark())
        return result;
    if (test.ignore)
        return result;

    auto buffer = std::make_shared<CaptureBuffer>();
    std::optional<CaptureScope> captured;
    if (!settings.no_capture)
        captured.emplace(buffer);

    const bool measured_bench = test.is_benchmark() && settings.measure_benchmarks;
    Bencher bencher(measured_bench ? Bencher::Mode::Measure : Bencher::Mode::Single);
    // Benchmarks measure themselves; a benchmark run as a test is timed like any test.
    const bool timed = settings.time_limits.has_value() && !measured_bench;
    auto start = std::chrono::steady_clock::now();
    BodyEnding ending = run_body(test, bencher);
    std::optional<Duration> duration;
    if (timed) {
        duration = std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start);
    }
    captured.reset();

    if (measured_bench && ending.kind == BodyEnding::Kind::Completed) {
        result.outcome = TestOutcome::benchmarked(bencher.samples());
    } else {
        result.outcome = classify(test, ending, settings.time_limits, duration);
    }
    result.duration = duration;
    result.output = buffer->take();
    return result;
}

std::optional<platform::Thread> launch_case(std::size_t id, const TestCase& test,
                                            const CaseSettings& settings,
                                            const std::shared_ptr<ResultQueue>& queue) {
    if (test.ignore || (!settings.run_test_cases && !test.is_benchmark())) {
        queue->push(run_case_here(id, test, settings));
        return std::nullopt;
    }
    auto thread =
        platform::Thread::spawn(test.name, case_thread_stack_size(), [id, test, settings, queue] {
            const ThreadNameScope named(test.name);
            queue->push(run_case_here(id, test, settings));
        });
    if (thread)
        return std::move(thread).value();
    if (thread.error().kind == platform::ErrorKind::WouldBlock) {
        queue->push(run_case_here(id, test, settings));
        return std::nullopt;
    }
    fatal_error("failed to spawn thread to run test: " + thread.error().debug());
}

void apply_late_failure_check(CompletedTest& result, std::optional<platform::Thread>& thread) {
    if (!thread)
        return;
    bool failed = thread->join();
    thread.reset();
    if (failed && result.outcome.kind == TestOutcome::Kind::Passed) {
        result.outcome = TestOutcome::failed_with_message("panicked after reporting success");
    }
}

}  // namespace intake::runner
