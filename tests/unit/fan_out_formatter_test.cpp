/*
 * Tests how report events travel through FanOutFormatter to several listeners, and through
 * GuardedListener to one that may be told the process is ending. The listeners here append to a
 * shared journal, so one list shows both who received an event and in what order. A recorder can
 * also be told to fail at a chosen event, which shows where delivery stops. The guard tests cover
 * the ending coming twice, during another event, and after the guard is destroyed. One further
 * test checks the error from a report file that can't be created.
 */
#include "formats/fan_out_formatter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formats/guarded_listener.hpp"
#include "formats/make_formatter.hpp"
#include "tests/support/temp_dir.hpp"

namespace intake::runner::formats {
namespace {

using ::testing::ElementsAre;

// Records every event under its listener's name into a journal shared by all listeners, and
// fails the event whose number is fail_at.
class Recorder final : public ReportFormatter {
public:
    // Events are numbered from 0, so the default fail_at of -1 matches none of them. The success
    // flag is the verdict given at the end of the run, and has no effect on the other events.
    Recorder(std::string name, std::vector<std::string>& journal, int fail_at = -1,
             bool success = true, ListenerRole role = ListenerRole::Report)
        : name_(std::move(name)),
          journal_(journal),
          fail_at_(fail_at),
          success_(success),
          role_(role) {}

    ListenerRole role() const override { return role_; }
    IoResult on_discovery_start() override { return note("discovery_start"); }
    IoResult on_test_discovered(const TestDiscovered& event) override {
        return note("discovered " + event.test.name + " " + std::string(event.kind_word));
    }
    IoResult on_discovery_finish(const DiscoveryCounts& counts) override {
        return note("discovery_finish " + std::to_string(counts.total()));
    }
    IoResult on_run_start(const RunStart& event) override {
        // A missing seed is written as 0, so the journal can't tell it from a real seed of 0.
        return note("run_start " + std::to_string(event.test_count) + " " +
                    std::to_string(event.shuffle_seed.value_or(0)));
    }
    IoResult on_test_start(const TestStart& event) override {
        return note("start " + event.test.name);
    }
    IoResult on_timeout(const TestTimeout& event) override {
        return note("timeout " + event.test.name);
    }
    IoResult on_result(const TestResult& event) override {
        return note("result " + event.test.name + " " + std::string(event.output.view()));
    }
    // There are two ways to end badly: an error when the event itself fails, or a value of false
    // when the event worked but the listener judges the run unsuccessful.
    platform::Result<bool> on_run_finish(const RunFinish&) override {
        if (auto r = note("run_finish"); !r)
            return Unexpected(r.error());
        return success_;
    }
    // This event returns nothing, so a failure chosen for it is dropped and shows only as a
    // missing journal entry.
    void on_process_ending() override { (void)note("ending"); }

private:
    // Every event passes through here and is counted, including the one that fails. The failing
    // event returns before the push, so it leaves no entry. In send_run the run start is 0, the
    // test start 1, the timeout 2 and the result 3, so fail_at 3 fails the result.
    IoResult note(std::string event) {
        if (events_++ == fail_at_)
            return Unexpected(platform::Error{platform::ErrorKind::BrokenPipe, 32, "write", {}});
        journal_.push_back(name_ + ": " + event);
        return {};
    }

    std::string name_;
    std::vector<std::string>& journal_;
    int fail_at_;
    bool success_;
    ListenerRole role_;
    int events_ = 0;
};

// A listener that reports only results; every other event falls to the empty defaults.
class ResultsOnly final : public ReportFormatter {
public:
    explicit ResultsOnly(std::vector<std::string>& journal) : journal_(journal) {}
    IoResult on_result(const TestResult& event) override {
        journal_.push_back("results: " + event.test.name);
        return {};
    }

private:
    std::vector<std::string>& journal_;
};

TestCase named(std::string name) {
    TestCase test;
    test.name = std::move(name);
    return test;
}

// The events of a short run, in the order a run sends them.
IoResult send_run(ReportFormatter& report, const RunTally& tally) {
    // Kept as callables so that each event is sent only when the loop reaches it. A list of plain
    // results would send all four before the first error could be seen.
    const std::function<IoResult()> events[] = {
        [&] {
            // Two cases are announced with seed 7, though only case "a" follows; the journal shows
            // this as "run_start 2 7".
            return report.on_run_start({2, 7});
        },
        [&] { return report.on_test_start({named("a")}); },
        [&] { return report.on_timeout({named("a")}); },
        [&] {
            return report.on_result(
                {named("a"), TestOutcome::passed(), std::nullopt, CapturedOutput("out"), tally});
        },
    };
    for (const auto& event : events) {
        // Stops at the first error, as the failure rows below rely on.
        if (auto r = event(); !r)
            return r;
    }
    return {};
}

TEST(FanOutFormatter, EveryEventReachesEveryListenerInTheOrderTheyWereAdded) {
    std::vector<std::string> journal;
    FanOutFormatter report;
    report.add(std::make_unique<Recorder>("log", journal));
    report.add(std::make_unique<ResultsOnly>(journal));
    report.add(std::make_unique<Recorder>("console", journal));

    ASSERT_TRUE(report.on_discovery_start());
    ASSERT_TRUE(report.on_test_discovered({named("d"), "test"}));
    ASSERT_TRUE(report.on_discovery_finish(DiscoveryCounts{1, 1, 0}));
    const RunTally tally;
    ASSERT_TRUE(send_run(report, tally));
    auto finished = report.on_run_finish({tally});
    ASSERT_TRUE(finished);
    EXPECT_TRUE(*finished);

    // Each event reaches every listener before the next event is sent. ResultsOnly sits between
    // the two recorders and appears once, for the only event it overrides.
    EXPECT_THAT(journal, ElementsAre("log: discovery_start", "console: discovery_start",
                                     "log: discovered d test", "console: discovered d test",
                                     "log: discovery_finish 2", "console: discovery_finish 2",
                                     "log: run_start 2 7", "console: run_start 2 7", "log: start a",
                                     "console: start a", "log: timeout a", "console: timeout a",
                                     "log: result a out", "results: a", "console: result a out",
                                     "log: run_finish", "console: run_finish"));
}

// Wherever it was added, a log is told of each result before the others show it and of each
// listed case after them; behind a guard it keeps that place.
TEST(FanOutFormatter, ALogTakesTheRunsEventsFirstAndTheListingsLast) {
    std::vector<std::string> journal;
    FanOutFormatter report;
    report.add(std::make_unique<Recorder>("console", journal));
    // The fan-out sees the guard, not the recorder inside it, so the log keeps its special place
    // only if the guard reports the role of the listener it wraps.
    report.add(std::make_unique<GuardedListener>(
        std::make_unique<Recorder>("log", journal, -1, true, ListenerRole::Log)));
    report.add(std::make_unique<Recorder>("file", journal));

    ASSERT_TRUE(report.on_test_discovered({named("d"), "test"}));
    const RunTally tally;
    ASSERT_TRUE(report.on_result({named("a"), TestOutcome::passed(), std::nullopt, {}, tally}));
    // Added as console, log, file. The listed case goes to console, file, log and the result to
    // log, console, file, so only the log moves and the other two keep their order.
    EXPECT_THAT(journal, ElementsAre("console: discovered d test", "file: discovered d test",
                                     "log: discovered d test", "log: result a ",
                                     "console: result a ", "file: result a "));
}

TEST(FanOutFormatter, TheFirstErrorEndsTheEventAndIsReturned) {
    struct Row {
        int first_fails_at;
        int second_fails_at;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        // The first listener fails the result: the second never sees it.
        {3,
         -1,
         {"first: run_start 2 7", "second: run_start 2 7", "first: start a", "second: start a",
          "first: timeout a", "second: timeout a"}},
        // The second fails the run's start: the run's later events are never sent.
        {-1, 0, {"first: run_start 2 7"}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> journal;
        FanOutFormatter report;
        report.add(std::make_unique<Recorder>("first", journal, row.first_fails_at));
        report.add(std::make_unique<Recorder>("second", journal, row.second_fails_at));
        auto sent = send_run(report, RunTally{});
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().kind, platform::ErrorKind::BrokenPipe);
        // The journal shows how far delivery got: the failing listener leaves no entry for that
        // event, but a listener ahead of it has already recorded it.
        EXPECT_EQ(journal, row.expected) << row.first_fails_at << " " << row.second_fails_at;
    }
}

TEST(FanOutFormatter, RunSucceedsOnlyWhenEveryListenerSaysSo) {
    // The first recorder always agrees, so the combined verdict has to equal the second one's.
    for (bool second_succeeds : {true, false}) {
        std::vector<std::string> journal;
        FanOutFormatter report;
        report.add(std::make_unique<Recorder>("first", journal));
        report.add(std::make_unique<Recorder>("second", journal, -1, second_succeeds));
        const RunTally tally;
        auto finished = report.on_run_finish({tally});
        ASSERT_TRUE(finished);
        EXPECT_EQ(*finished, second_succeeds);
    }
    // A listener that leaves the ending to the default judges by the failed count.
    FanOutFormatter report;
    std::vector<std::string> journal;
    report.add(std::make_unique<ResultsOnly>(journal));
    RunTally tally;
    tally.failed = 1;
    auto finished = report.on_run_finish({tally});
    ASSERT_TRUE(finished);
    EXPECT_FALSE(*finished);
}

TEST(OpenReport, AFileThatCannotBeMadeOpensNoReportAndNamesItsPath) {
    intake::test::TempDir dir;
    for (const bool junit : {false, true}) {
        RunOptions options;
        // Picks which of the two paths this pass sets. The options are new in each pass, so the
        // other path stays unset and can't be the cause of the error.
        auto& path = junit ? options.junit_file : options.logfile;
        // The "missing" directory is never created, so the file inside it can't be opened for
        // writing.
        path = dir / "missing" / "report";
        auto report = open_report(ReportFormat::Pretty, FormatContext{}, options);
        ASSERT_FALSE(report);
        ASSERT_TRUE(report.error().path.has_value());
        EXPECT_EQ(*report.error().path, *path) << "junit: " << junit;
    }
}

// Until the ending every event passes; the ending comes once, and nothing after it.
TEST(GuardedListener, NothingReachesTheListenerAfterItsEnding) {
    std::vector<std::string> journal;
    GuardedListener guard(std::make_unique<Recorder>("log", journal));
    const RunTally tally;
    ASSERT_TRUE(guard.on_run_start({2, 7}));
    const std::function<void()> ending = guard.ending();
    // The ending is requested three times, twice through the callable and once as an event, and
    // must reach the recorder only once.
    ending();
    ending();
    guard.on_process_ending();
    // Events sent after the ending still report success although the recorder gets none of them,
    // so the run itself carries on without an error.
    ASSERT_TRUE(send_run(guard, tally));
    RunTally failed;
    failed.failed = 1;
    auto finished = guard.on_run_finish({failed});
    ASSERT_TRUE(finished);
    // The recorder would have answered true, so false can only come from the failed count in the
    // tally.
    EXPECT_FALSE(*finished) << "the run's own verdict stands";
    EXPECT_THAT(journal, ElementsAre("log: run_start 2 7", "log: ending"));
}

// A listener whose result event waits until the test lets it go.
class HeldResult final : public ReportFormatter {
public:
    explicit HeldResult(std::vector<std::string>& journal) : journal_(journal) {}
    IoResult on_result(const TestResult&) override {
        // A promise can be set only once, so this listener can take a single result; a second
        // would throw.
        entered.set_value();
        release.get_future().wait();
        journal_.push_back("result written");
        return {};
    }
    void on_process_ending() override { journal_.push_back("ending"); }

    // The listener sets entered once it is inside the event, and the test sets release to let it
    // finish.
    std::promise<void> entered;
    std::promise<void> release;

private:
    std::vector<std::string>& journal_;
};

TEST(GuardedListener, TheEndingWaitsForTheEventInProgress) {
    std::vector<std::string> journal;
    auto held = std::make_unique<HeldResult>(journal);
    // Taken before the move, which leaves held empty. The guard owns the listener from then on and
    // keeps it alive for the whole test.
    HeldResult& listener = *held;
    GuardedListener guard(std::move(held));
    const RunTally tally;
    std::thread run([&] {
        (void)guard.on_result({named("a"), TestOutcome::passed(), std::nullopt, {}, tally});
    });
    // Waits until the result is inside the listener, so the ending below is sure to arrive during
    // an event and not before it.
    listener.entered.get_future().wait();
    // The async policy forces a thread of its own. A deferred call would not start until waited
    // for, and wait_for would then return deferred instead of timeout.
    auto ended = std::async(std::launch::async, guard.ending());
    // An expectation rather than an assertion: returning here would destroy a thread that is still
    // joinable, which terminates the program.
    EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "the ending did not wait for the result being written";
    // Has to come before the join, because the run thread is blocked in the listener until this is
    // set.
    listener.release.set_value();
    run.join();
    // Both threads are finished past this point, so the journal can be read without a lock.
    ended.wait();
    EXPECT_THAT(journal, ElementsAre("result written", "ending"));
}

TEST(GuardedListener, TheEndingOfAListenerThatIsGoneDoesNothing) {
    std::vector<std::string> journal;
    std::function<void()> ending;
    {
        GuardedListener guard(std::make_unique<Recorder>("log", journal));
        // Kept outside the block so that the callable outlives both the guard and its recorder.
        // Calling it afterwards must neither reach the destroyed listener nor add an entry.
        ending = guard.ending();
    }
    ending();
    EXPECT_TRUE(journal.empty());
}

}  // namespace
}  // namespace intake::runner::formats
