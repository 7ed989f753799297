#include "run/case_runner.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "execution/capture.hpp"
#include "execution/thread_context.hpp"
#include "intake/runner/failure.hpp"
#include "run/case_launchers.hpp"
#include "run/case_starter.hpp"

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

std::shared_ptr<const TestCase> printing_case(std::string name, bool ignore) {
    auto test = std::make_shared<TestCase>();
    test->name = std::move(name);
    test->ignore = ignore;
    test->body = TestBody([] {
        print_out("printed by the case\n");
        return 0;
    });
    return test;
}

// Where a case starts: on a thread of its own when it has a body to run, at once on the
// calling thread otherwise or when the system has no thread for it; either way its result
// arrives once, carrying the very case it was given.
TEST(CaseStarter, DecidesWhereTheCaseRunsAndReportsItOnce) {
    struct Row {
        bool ignore;
        bool run_test_cases;
        std::size_t stack_size;
        bool expect_thread;
        TestOutcome::Kind expected;
    };
    // No system maps a stack this large: the thread is refused for lack of resources.
    const std::size_t unmappable = std::size_t{1} << 60;
    const Row rows[] = {
        {false, true, default_stack_size, true, TestOutcome::Kind::Passed},
        {false, true, unmappable, false, TestOutcome::Kind::Passed},
        {true, true, default_stack_size, false, TestOutcome::Kind::Ignored},
        // A test in a run of benchmarks only.
        {false, false, default_stack_size, false, TestOutcome::Kind::Ignored},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.ignore << row.run_test_cases << row.stack_size);
        auto queue = std::make_shared<ResultQueue>();
        auto test = printing_case("launched", row.ignore);
        CaseContext context;
        context.run_test_cases = row.run_test_cases;
        context.thread.stack_size = row.stack_size;
        CaseStarter starter(context, [queue](CompletedTest r) { queue->push(std::move(r)); });
        auto started = starter.start(3, test);
        ASSERT_TRUE(started);
        EXPECT_EQ(started->thread.has_value(), row.expect_thread);
        EXPECT_FALSE(started->launcher.has_value());
        auto result = queue->pop(std::nullopt);
        ASSERT_TRUE(result);
        apply_late_failure_check(*result, started->thread);
        EXPECT_EQ(result->id, 3u);
        EXPECT_EQ(result->test.get(), test.get());
        EXPECT_EQ(result->outcome.kind, row.expected);
        EXPECT_EQ(result->output.view(),
                  row.expected == TestOutcome::Kind::Passed ? "printed by the case\n" : "");
        EXPECT_FALSE(queue->pop(std::chrono::steady_clock::now())) << "reported twice";
    }
}

// A case a launcher handed back starts without one; a failure the launcher met on the way
// comes back as the run's error, the case not started.
TEST(CaseStarter, TakesBackWhatALauncherCouldNotStart) {
    auto arrivals = std::make_shared<ArrivalQueue>();
    auto delivered = std::make_shared<ResultQueue>();
    CaseContext context;
    context.thread.stack_size = std::size_t{1} << 60;
    CaseStarter starter(
        context, [delivered](CompletedTest r) { delivered->push(std::move(r)); }, 2, arrivals);
    const std::shared_ptr<const TestCase> tests[] = {printing_case("first", false),
                                                     printing_case("second", false)};
    std::size_t launchers[2] = {};
    for (std::size_t i = 0; i < 2; ++i) {
        auto started = starter.start(i, tests[i]);
        ASSERT_TRUE(started);
        ASSERT_TRUE(started->launcher.has_value());
        launchers[i] = *started->launcher;
    }
    auto back = arrivals->pop(std::nullopt);
    ASSERT_TRUE(back);
    HandedBack refused = std::get<HandedBack>(std::move(*back));
    auto restarted = starter.take_back(launchers[refused.id], refused);
    ASSERT_TRUE(restarted);
    EXPECT_FALSE(restarted->thread.has_value()) << "the loop has no thread for it either";
    auto result = delivered->pop(std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, refused.id);
    EXPECT_EQ(result->outcome.kind, TestOutcome::Kind::Passed);

    back = arrivals->pop(std::nullopt);
    ASSERT_TRUE(back);
    HandedBack failed = std::get<HandedBack>(std::move(*back));
    failed.failure = FatalReport("failed to spawn thread to run test: out of memory");
    auto ended = starter.take_back(launchers[failed.id], failed);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().message, "failed to spawn thread to run test: out of memory");
    EXPECT_FALSE(delivered->pop(std::chrono::steady_clock::now()));
    starter.finish();
}

TEST(RunCaseHere, TheCaptureEndsWithTheBody) {
    auto outer = std::make_shared<CaptureBuffer>();
    const CaptureScope scope(outer);
    auto result = run_case_here(0, printing_case("captured", false), CaseContext{});
    EXPECT_EQ(result.output.view(), "printed by the case\n");
    EXPECT_EQ(current_capture(), outer);
    EXPECT_EQ(outer->copy(), "");

    // Without capture the case prints into whatever the thread prints into.
    CaseContext uncaptured;
    uncaptured.no_capture = true;
    result = run_case_here(0, printing_case("uncaptured", false), uncaptured);
    EXPECT_EQ(result.output.view(), "");
    EXPECT_EQ(outer->copy(), "printed by the case\n");
}

std::shared_ptr<const TestCase> naming_case(std::string name) {
    auto test = std::make_shared<TestCase>();
    test->name = std::move(name);
    test->body = TestBody([] {
        print_out(current_thread_name());
        return 0;
    });
    return test;
}

// The case's code, on its thread and on a thread it starts, finds the thread context the case
// was given, and only for as long as the case runs.
TEST(RunCaseHere, TheCasesCodeFindsItsThreadContext) {
    for (const bool backtraces : {false, true}) {
        SCOPED_TRACE(backtraces);
        struct Seen {
            std::optional<ThreadContext> body;
            std::optional<ThreadContext> child;
        };
        auto seen = std::make_shared<Seen>();
        auto test = std::make_shared<TestCase>();
        test->name = "context";
        test->body = runner::TestBody([seen]() -> int {
            auto copy = [](const ThreadContext* context) {
                return context ? std::optional<ThreadContext>(*context) : std::nullopt;
            };
            seen->body = copy(current_thread_context());
            auto child = spawn_capturing_thread(
                [seen, copy] { seen->child = copy(current_thread_context()); });
            if (!child)
                fail("no second thread: " + child.error().debug());
            child.value().join();
            fail("with or without a stack");
        });
        CaseContext context;
        context.thread = {1024 * 1024, backtraces};
        auto result = run_case_here(0, test, context);
        for (const auto& found : {seen->body, seen->child}) {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->stack_size, context.thread.stack_size);
            EXPECT_EQ(found->backtraces, backtraces);
        }
        EXPECT_EQ(result.output.view().find("stack backtrace:") != std::string_view::npos,
                  backtraces)
            << result.output.view();
        EXPECT_EQ(current_thread_context(), nullptr);
    }
}

// Launchers run each case on a thread of its own named after it and hand back, then end,
// when the system refuses them the case's thread.
TEST(CaseLaunchers, RunEachCaseOnItsOwnThreadOrHandItBack) {
    struct Row {
        std::size_t stack_size;
        bool handed_back;
    };
    // No system maps a stack this large.
    const Row rows[] = {{default_stack_size, false}, {std::size_t{1} << 60, true}};
    for (const Row& row : rows) {
        CaseContext context;
        context.thread.stack_size = row.stack_size;
        auto arrivals = std::make_shared<ArrivalQueue>();
        CaseLaunchers launchers(2, context, arrivals);
        ASSERT_EQ(launchers.size(), 2u);
        const std::shared_ptr<const TestCase> tests[] = {naming_case("first"),
                                                         naming_case("second")};
        for (std::size_t i = 0; i < 2; ++i)
            launchers.launch(i, 10 + i, tests[i]);
        for (std::size_t i = 0; i < 2; ++i) {
            auto arrival = arrivals->pop(std::nullopt);
            ASSERT_TRUE(arrival);
            std::size_t id = 0;
            if (row.handed_back) {
                auto* back = std::get_if<HandedBack>(&*arrival);
                ASSERT_NE(back, nullptr);
                id = back->id;
                EXPECT_EQ(back->test.get(), tests[id - 10].get());
                EXPECT_FALSE(back->failure.has_value());
                launchers.retire(id - 10);
            } else {
                auto* done = std::get_if<CompletedTest>(&*arrival);
                ASSERT_NE(done, nullptr);
                id = done->id;
                EXPECT_EQ(done->test.get(), tests[id - 10].get());
                EXPECT_EQ(done->outcome.kind, TestOutcome::Kind::Passed);
                EXPECT_EQ(done->output.view(), tests[id - 10]->name);
            }
        }
        // An idle launcher takes further cases.
        if (!row.handed_back) {
            launchers.launch(0, 12, tests[1]);
            auto again = arrivals->pop(std::nullopt);
            ASSERT_TRUE(again);
            EXPECT_EQ(std::get<CompletedTest>(*again).id, 12u);
        }
        launchers.finish();
        EXPECT_EQ(launchers.size(), 0u);
        EXPECT_FALSE(arrivals->pop(std::chrono::steady_clock::now())) << "arrived twice";
    }
}

}  // namespace
}  // namespace intake::runner
