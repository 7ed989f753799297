#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intake/runner/bencher.hpp"
#include "intake/runner/test_case.hpp"
#include "model/captured_output.hpp"
#include "model/duration.hpp"

namespace intake::runner {

struct TestOutcome {
    enum class Kind { Passed, Failed, FailedWithMessage, Ignored, Benchmarked, TimeLimitExceeded };
    Kind kind = Kind::Passed;
    std::string message;   // FailedWithMessage
    BenchSamples samples;  // Benchmarked

    static TestOutcome passed() { return {Kind::Passed, {}, {}}; }
    static TestOutcome failed() { return {Kind::Failed, {}, {}}; }
    static TestOutcome failed_with_message(std::string m) {
        return {Kind::FailedWithMessage, std::move(m), {}};
    }
    static TestOutcome ignored() { return {Kind::Ignored, {}, {}}; }
    static TestOutcome benchmarked(BenchSamples s) { return {Kind::Benchmarked, {}, s}; }
    static TestOutcome time_limit_exceeded() { return {Kind::TimeLimitExceeded, {}, {}}; }

    bool is_failure() const {
        return kind == Kind::Failed || kind == Kind::FailedWithMessage ||
               kind == Kind::TimeLimitExceeded;
    }
};

// What travels from a finished case to the report. The case itself is shared with the run
// loop and the tally, never copied.
struct CompletedTest {
    std::size_t id = 0;
    std::shared_ptr<const TestCase> test;
    TestOutcome outcome;
    std::optional<Duration> duration;
    CapturedOutput output;
};

}  // namespace intake::runner
