/*
 * Calls a PrettyFormatter's event methods by hand and compares everything it has written to memory
 * with the expected report, byte for byte. Each Report starts with empty text that grows with
 * every event, so a later comparison includes what earlier events wrote. The closing sections and
 * counts come from the RunTally handed to on_run_finish, not from results the formatter saw
 * before. That is why some tests fill in a tally and finish a run without reporting a single
 * result.
 */
#include "formats/pretty_formatter.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace intake::runner::formats {
namespace {

// A pretty formatter writing into memory.
struct Report {
    explicit Report(bool multithreaded) {
        // The raw pointer is taken before the stream is moved away; moving a unique_ptr leaves the
        // object at its address, so out() can still read it. The formatter must stay alive for as
        // long as out() is used.
        auto stream = std::make_unique<MemoryStream>();
        text = stream.get();
        FormatContext context;
        // Decides when a case's name is written: with false at on_test_start, with true only
        // together with its outcome.
        context.is_multithreaded = multithreaded;
        formatter = std::make_unique<PrettyFormatter>(
            std::make_unique<PlainTerminal>(std::move(stream)), context);
    }
    const std::string& out() const { return text->text(); }

    MemoryStream* text;
    std::unique_ptr<PrettyFormatter> formatter;
};

TestCase named(std::string name) {
    TestCase test;
    test.name = std::move(name);
    test.kind = TestKind::Integration;
    return test;
}

TEST(PrettyFormatter, RunStartLine) {
    Report one(false);
    ASSERT_TRUE(one.formatter->on_run_start({1, std::nullopt}));
    EXPECT_EQ(one.out(), "\nrunning 1 test\n");

    // A second Report, because the text of the first would still stand in front of this one.
    Report many(false);
    ASSERT_TRUE(many.formatter->on_run_start({3, std::uint64_t{42}}));
    EXPECT_EQ(many.out(), "\nrunning 3 tests (shuffle seed: 42)\n");
}

TEST(PrettyFormatter, CompleteParallelReport) {
    Report report(true);
    RunTally tally;
    tally.total = 3;
    auto& f = *report.formatter;
    ASSERT_TRUE(f.on_run_start({3, std::nullopt}));
    // Writes nothing in a multithreaded run: the expected text holds this name once, on the line
    // with its outcome.
    ASSERT_TRUE(f.on_test_start({named("stdin_body_accepted")}));
    ASSERT_TRUE(f.on_result(
        {named("stdin_body_accepted"), TestOutcome::passed(), std::nullopt, {}, tally}));
    // The captured "X\n" does not appear beside the FAILED line; it is held back for the failures
    // section at the end.
    ASSERT_TRUE(f.on_result({named("positional_mangled_body_rejected"), TestOutcome::failed(),
                             std::nullopt, CapturedOutput("X\n"), tally}));
    ASSERT_TRUE(f.on_result(
        {named("message_file_body_accepted"), TestOutcome::passed(), std::nullopt, {}, tally}));
    // Nothing here counts the results by itself, so the tally must be brought in line with the
    // three events above before the run finishes.
    tally.passed = 2;
    tally.failed = 1;
    tally.failures.push_back(
        {std::make_shared<const TestCase>(named("positional_mangled_body_rejected")),
         CapturedOutput("X\n")});
    tally.exec_time = std::chrono::milliseconds(420);
    // Two answers in one: the result says whether the writing worked, the value inside whether the
    // run passed. The first must be asserted before the value is read.
    auto success = f.on_run_finish({tally});
    ASSERT_TRUE(success);
    EXPECT_FALSE(*success);
    EXPECT_EQ(report.out(),
              "\n"
              "running 3 tests\n"
              "test stdin_body_accepted ... ok\n"
              "test positional_mangled_body_rejected ... FAILED\n"
              "test message_file_body_accepted ... ok\n"
              "\n"
              "failures:\n"
              "\n"
              "---- positional_mangled_body_rejected stdout ----\n"
              "X\n"
              "\n"
              "\n"
              "failures:\n"
              "    positional_mangled_body_rejected\n"
              "\n"
              "test result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; "
              "finished in 0.42s\n"
              "\n");
}

TEST(PrettyFormatter, OneThreadShowsTheNameBeforeTheCaseRuns) {
    Report report(false);
    RunTally tally;
    TestCase expecting = named("expects");
    expecting.failure_expectation = FailureExpectation::expected();
    ASSERT_TRUE(report.formatter->on_test_start({expecting}));
    // Checked between the two events, since the line must stand open, without a newline, while the
    // case runs; on_result then adds only "ok\n".
    EXPECT_EQ(report.out(), "test expects - should panic ... ");
    ASSERT_TRUE(
        report.formatter->on_result({expecting, TestOutcome::passed(), std::nullopt, {}, tally}));
    EXPECT_EQ(report.out(), "test expects - should panic ... ok\n");
}

TEST(PrettyFormatter, OutcomeWords) {
    TestCase ignored = named("slow_one");
    ignored.ignore = true;
    ignored.ignore_message = "slow";
    ignored.failure_expectation = FailureExpectation::expected();  // no mode when ignored
    TestCase plain_ignored = named("skipped");
    plain_ignored.ignore = true;

    Report report(true);
    RunTally tally;
    auto& f = *report.formatter;
    ASSERT_TRUE(f.on_result({ignored, TestOutcome::ignored(), std::nullopt, {}, tally}));
    ASSERT_TRUE(f.on_result({plain_ignored, TestOutcome::ignored(), std::nullopt, {}, tally}));
    ASSERT_TRUE(
        f.on_result({named("t"), TestOutcome::time_limit_exceeded(), std::nullopt, {}, tally}));
    // The message "why" is left out of the outcome line, unlike the ignore message above, which
    // follows a comma.
    ASSERT_TRUE(f.on_result(
        {named("m"), TestOutcome::failed_with_message("why"), std::nullopt, {}, tally}));
    ASSERT_TRUE(f.on_timeout({named("long")}));
    EXPECT_EQ(report.out(),
              "test slow_one ... ignored, slow\n"
              "test skipped ... ignored\n"
              "test t ... FAILED (time limit exceeded)\n"
              "test m ... FAILED\n"
              "test long has been running for over 60 seconds\n");
}

TEST(PrettyFormatter, SectionsSortNamesAndShowSuccessesFirst) {
    Report report(true);
    RunTally tally;
    tally.display_output = true;
    tally.passed = 1;
    tally.failed = 2;
    tally.successes.push_back(
        {std::make_shared<const TestCase>(named("printer")), CapturedOutput("hello\n")});
    // No captured output, so "quiet" gets no stdout block but is still listed by name.
    tally.successes.push_back({std::make_shared<const TestCase>(named("quiet")), {}});
    tally.failures.push_back({std::make_shared<const TestCase>(named("a")), {}});
    // Pushed after "a" yet expected before it: names sort by byte value, and 'B' (0x42) comes
    // before 'a' (0x61).
    tally.failures.push_back({std::make_shared<const TestCase>(named("B")), {}});
    // Seconds are not split into minutes: 75,100 ms is shown as 75.10s.
    tally.exec_time = std::chrono::milliseconds(75'100);
    ASSERT_TRUE(report.formatter->on_run_finish({tally}));
    EXPECT_EQ(report.out(),
              "\nsuccesses:\n"
              "\n---- printer stdout ----\nhello\n\n"
              "\nsuccesses:\n    printer\n    quiet\n"
              // No failure printed anything: the block is left out, the title stays twice.
              "\nfailures:\n"
              "\nfailures:\n    B\n    a\n"
              "\ntest result: FAILED. 1 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out; "
              "finished in 75.10s\n\n");
}

TEST(PrettyFormatter, TimeFailuresHaveTheirOwnSection) {
    Report report(true);
    RunTally tally;
    tally.failed = 1;
    // The output has no final newline. The block adds one after the output either way, so "out"
    // ends in one newline here, while "hello\n" above is followed by an empty line.
    tally.time_failures.push_back(
        {std::make_shared<const TestCase>(named("late")), CapturedOutput("out")});
    // exec_time was never set, so the result line ends without the "finished in" part.
    ASSERT_TRUE(report.formatter->on_run_finish({tally}));
    EXPECT_EQ(report.out(),
              "\nfailures (time limit exceeded):\n"
              "\n---- late stdout ----\nout\n"
              "\nfailures (time limit exceeded):\n    late\n"
              "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out"
              "\n\n");
}

TEST(PrettyFormatter, ListingCountLine) {
    struct Case {
        DiscoveryCounts counts;
        std::string expected;
    };
    // Singular and plural are chosen for each noun separately, and the leading blank line is
    // dropped when there is nothing to count.
    const Case cases[] = {
        {{3, 0, 0}, "\n3 tests, 0 benchmarks\n"},
        {{1, 1, 0}, "\n1 test, 1 benchmark\n"},
        {{0, 0, 0}, "0 tests, 0 benchmarks\n"},
    };
    for (const auto& c : cases) {
        Report report(false);
        ASSERT_TRUE(report.formatter->on_discovery_finish(c.counts));
        EXPECT_EQ(report.out(), c.expected);
    }
    Report report(false);
    ASSERT_TRUE(report.formatter->on_test_discovered({named("stdin_body_accepted"), "test"}));
    EXPECT_EQ(report.out(), "stdin_body_accepted: test\n");
}

}  // namespace
}  // namespace intake::runner::formats
