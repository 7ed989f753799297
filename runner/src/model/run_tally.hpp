#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "intake/runner/test_case.hpp"
#include "model/captured_output.hpp"
#include "model/duration.hpp"
#include "model/outcome.hpp"

namespace intake::runner {

struct CaseOutput {
    std::shared_ptr<const TestCase> test;
    CapturedOutput output;
    // What the list shows after the output: "note: " and the message of a failure with one.
    // Kept apart, so that the output stays the block the formats share.
    std::string note = {};
};

struct RunTally {
    std::size_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t ignored = 0;
    std::uint64_t measured = 0;
    std::uint64_t filtered_out = 0;
    std::optional<Duration> exec_time;
    std::vector<CaseOutput> failures;
    std::vector<CaseOutput> successes;
    std::vector<CaseOutput> ignores;
    std::vector<CaseOutput> time_failures;
    bool display_output = false;

    std::uint64_t finished() const { return passed + failed + ignored + measured; }

    // Counts one finished case and keeps its output in the list its outcome belongs to; a
    // failure with a message gets "note: " and the message after its output.
    void record(std::shared_ptr<const TestCase> test, const TestOutcome& outcome,
                CapturedOutput output) {
        CaseOutput entry{std::move(test), std::move(output)};
        switch (outcome.kind) {
            case TestOutcome::Kind::Passed:
                ++passed;
                successes.push_back(std::move(entry));
                break;
            case TestOutcome::Kind::Failed:
                ++failed;
                failures.push_back(std::move(entry));
                break;
            case TestOutcome::Kind::FailedWithMessage:
                ++failed;
                entry.note = "note: " + outcome.message;
                failures.push_back(std::move(entry));
                break;
            case TestOutcome::Kind::Ignored:
                ++ignored;
                ignores.push_back(std::move(entry));
                break;
            case TestOutcome::Kind::Benchmarked:
                ++measured;
                break;
            case TestOutcome::Kind::TimeLimitExceeded:
                ++failed;
                time_failures.push_back(std::move(entry));
                break;
        }
    }
};

}  // namespace intake::runner
