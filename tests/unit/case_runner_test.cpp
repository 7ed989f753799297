#include "runner/run/case_runner.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "runner/execution/thread_settings.hpp"

namespace intake::runner {
namespace {

// A case thread that has already reported, and then either ends normally or fails.
std::optional<platform::Thread> finished_thread(bool fails) {
    auto thread = platform::Thread::spawn("late", default_stack_size, [fails] {
        if (fails)
            throw std::runtime_error("after the result was sent");
    });
    EXPECT_TRUE(thread) << thread.error().debug();
    return std::move(thread).value();
}

TEST(LateFailureCheck, OnlyAPassOnAFailedThreadBecomesAFailure) {
    struct Row {
        bool thread_fails;
        TestOutcome outcome;
        TestOutcome::Kind expected;
    };
    const Row rows[] = {
        {true, TestOutcome::passed(), TestOutcome::Kind::FailedWithMessage},
        {false, TestOutcome::passed(), TestOutcome::Kind::Passed},
        {true, TestOutcome::failed(), TestOutcome::Kind::Failed},
        {true, TestOutcome::ignored(), TestOutcome::Kind::Ignored},
    };
    for (const auto& row : rows) {
        CompletedTest result{0, {}, row.outcome, std::nullopt, {}};
        auto thread = finished_thread(row.thread_fails);
        apply_late_failure_check(result, thread);
        EXPECT_EQ(result.outcome.kind, row.expected) << row.thread_fails;
        EXPECT_FALSE(thread.has_value());
        if (row.expected == TestOutcome::Kind::FailedWithMessage) {
            EXPECT_EQ(result.outcome.message, "panicked after reporting success");
        }
    }

    // A case that ran without a thread of its own has nothing to check.
    CompletedTest result{0, {}, TestOutcome::passed(), std::nullopt, {}};
    std::optional<platform::Thread> none;
    apply_late_failure_check(result, none);
    EXPECT_EQ(result.outcome.kind, TestOutcome::Kind::Passed);
}

}  // namespace
}  // namespace intake::runner
