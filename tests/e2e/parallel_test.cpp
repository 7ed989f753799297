// Cases on threads of their own: finishing order, the long-running warning, fail-fast,
// output capture and the failure notice.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace intake::test {
namespace {

using Clock = std::chrono::steady_clock;

RunResult sample(const std::vector<std::string>& arguments, EnvList env = {}) {
    env.emplace_back("INTAKE_ENABLE_UNSTABLE", "1");
    return run_program(sample_runner_exe(), arguments, env);
}

std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

std::size_t position(const std::string& text, const std::string& piece) {
    auto at = text.find(piece);
    EXPECT_NE(at, std::string::npos) << "missing: " << piece << "\nin:\n" << text;
    return at;
}

TEST(Parallel, ResultsComeInFinishingOrder) {
    auto run = sample({"slow::", "--test-threads", "3"}, {{"SAMPLE_SLOW_MS", "400"}});
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    auto shortest = position(run.out, "test slow::b_shortest ... ok\n");
    auto middle = position(run.out, "test slow::c_middle ... ok\n");
    auto longest = position(run.out, "test slow::a_longest ... ok\n");
    EXPECT_LT(shortest, middle);
    EXPECT_LT(middle, longest);
    EXPECT_NE(run.out.find("test result: ok. 3 passed; 0 failed;"), std::string::npos);
}

// The suite's tool runs give back every descriptor (handle on Windows) they took; the count
// comes from the system on both, never from a listing that is not the process's own.
TEST(Parallel, ToolRunsKeepNoDescriptor) {
    auto run = sample({"fd::count", "--exact", "--show-output"}, {{"SAMPLE_FD_RUNS", "5"}});
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    EXPECT_NE(run.out.find("test fd::count ... ok\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("no descriptor listing"), std::string::npos) << run.out;
}

TEST(Parallel, OneThreadRunsInTableOrderWithTheNameFirst) {
    auto run = sample({"slow::", "--test-threads", "1"}, {{"SAMPLE_SLOW_MS", "20"}});
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    EXPECT_NE(run.out.find("running 3 tests\n"
                           "test slow::a_longest ... ok\n"
                           "test slow::b_shortest ... ok\n"
                           "test slow::c_middle ... ok\n"),
              std::string::npos)
        << run.out;
}

// With two threads slow::c_middle starts when slow::b_shortest ends, and its warning is due
// that much later; with two threads and three cases the loop hands the cases to launchers.
TEST(Parallel, LongRunningCaseIsAnnouncedOnceWhileItRuns) {
    for (const char* threads : {"3", "2"}) {
        // The sample runner shortens the warning interval; the text keeps the product's minute.
        auto run = sample({"slow::", "--test-threads", threads},
                          {{"SAMPLE_SLOW_MS", "500"}, {"SAMPLE_WARN_MS", "750"}});
        EXPECT_EQ(run.exit_code(), 0u) << threads << "\n" << run.both();
        const std::string warning = "test slow::a_longest has been running for over 60 seconds\n";
        EXPECT_EQ(count_of(run.out, warning), 1u) << threads << "\n" << run.out;
        EXPECT_LT(position(run.out, warning), position(run.out, "test slow::a_longest ... ok"));
        // a_longest and c_middle
        EXPECT_EQ(count_of(run.out, "has been running"), 2u) << threads << "\n" << run.out;
        EXPECT_EQ(run.out.find("slow::b_shortest has been running"), std::string::npos);
    }
}

TEST(Parallel, NoWarningWithOneThread) {
    auto run = sample({"slow::a_longest", "--test-threads", "1"},
                      {{"SAMPLE_SLOW_MS", "100"}, {"SAMPLE_WARN_MS", "20"}});
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    EXPECT_EQ(run.out.find("has been running"), std::string::npos) << run.out;
}

// With fewer threads than cases the failure arrives through a launcher, and the abandoned
// case is one a launcher still waits for.
TEST(Parallel, FailFastStopsAtTheFirstFailureAndAbandonsRunningCases) {
    for (const char* threads : {"4", "2"}) {
        auto started = Clock::now();
        auto run = sample({"-Z", "unstable-options", "--fail-fast", "fail::plain",
                           "slow::", "--test-threads", threads},
                          {{"SAMPLE_SLOW_MS", "30000"}});
        auto elapsed = Clock::now() - started;
        EXPECT_EQ(run.exit_code(), 101u) << threads << "\n" << run.both();
        EXPECT_NE(run.out.find("test fail::plain ... FAILED\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("test slow::"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("test result: FAILED. 0 passed; 1 failed; 0 ignored;"),
                  std::string::npos)
            << run.out;
        // The abandoned cases still sleep for half a minute; the process does not wait for them.
        EXPECT_LT(elapsed, std::chrono::milliseconds(15000)) << threads;
    }
}

// Far more cases than threads, as launchers run them: every case starts once, before its
// result and with no more cases started and unfinished than there are threads, and runs on
// a thread named after it.
TEST(Parallel, ManyMoreCasesThanThreadsEachStartAndEndOnce) {
    const std::regex started(
        R"re(^\{ "type": "test", "event": "started", "name": "([^"]+)" \}$)re");
    const std::regex ended(
        R"re(^\{ "type": "test", "name": "([^"]+)", "event": "(ok|failed)"(.*)$)re");
    for (std::size_t threads : {2u, 5u}) {
        auto run = sample({"-Z", "unstable-options", "--format", "json",
                           "many::", "fail::", "--test-threads", std::to_string(threads)});
        EXPECT_EQ(run.exit_code(), 101u) << run.both();
        std::set<std::string> running;
        std::set<std::string> done;
        std::size_t failed = 0;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            if (std::regex_match(line, match, started)) {
                EXPECT_TRUE(running.insert(match[1]).second) << line;
                EXPECT_LE(running.size(), threads) << line;
            } else if (std::regex_match(line, match, ended)) {
                const std::string name = match[1];
                EXPECT_EQ(running.erase(name), 1u) << "ended without a start: " << line;
                EXPECT_TRUE(done.insert(name).second) << "ended twice: " << line;
                if (match[2] == "failed") {
                    ++failed;
                    EXPECT_NE(match[3].str().find("thread '" + name + "' ("), std::string::npos)
                        << line;
                }
            }
        }
        EXPECT_EQ(done.size(), 209u) << run.out;
        EXPECT_EQ(failed, 9u) << run.out;
        EXPECT_TRUE(running.empty());
        EXPECT_NE(run.out.find("\"event\": \"failed\", \"passed\": 200, \"failed\": 9"),
                  std::string::npos)
            << run.out;
    }
}

TEST(Capture, FailureShowsOutputAndNoticeUnderItsName) {
    auto run = sample({"fail::", "--test-threads", "1"});
    EXPECT_EQ(run.exit_code(), 101u);
    std::regex block(
        "---- fail::with_output stdout ----\n"
        "line on stdout\n"
        "line on stderr\n"
        "\n"
        "thread 'fail::with_output' \\([0-9]+\\) panicked at "
        "tests/fixtures/sample_runner\\.cpp:[0-9]+:[0-9]+:\n"
        "assertion failed: left == right\n"
        "\n");
    EXPECT_TRUE(std::regex_search(run.out, block)) << run.out;
    // Only the first failure of the process carries the hint.
    EXPECT_EQ(count_of(run.out,
                       "note: run with `INTAKE_BACKTRACE=1` environment variable to "
                       "display a backtrace\n"),
              1u)
        << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(Capture, PassingOutputOnlyWithShowOutput) {
    auto quiet = sample({"pass::prints", "thread::prints_from_child"});
    EXPECT_EQ(quiet.exit_code(), 0u) << quiet.both();
    EXPECT_EQ(quiet.both().find("passing case output"), std::string::npos);

    // One thread: the section lists outputs in finishing order, here the table's.
    auto shown = sample(
        {"pass::prints", "thread::prints_from_child", "--show-output", "--test-threads", "1"});
    EXPECT_EQ(shown.exit_code(), 0u) << shown.both();
    EXPECT_NE(shown.out.find("\nsuccesses:\n\n---- pass::prints stdout ----\n"
                             "passing case output\npassing case error output\n\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("---- thread::prints_from_child stdout ----\n"
                             "from the second thread\n"),
              std::string::npos)
        << shown.out;
}

TEST(Capture, NoCaptureWritesStraightToTheConsole) {
    auto run = sample({"pass::prints", "--no-capture"});
    EXPECT_EQ(run.exit_code(), 0u);
    EXPECT_NE(run.out.find("passing case output\n"), std::string::npos);
    EXPECT_NE(run.err.find("passing case error output\n"), std::string::npos);
}

TEST(Capture, BacktraceSettingShowsTheStack) {
    auto run = sample({"fail::plain"}, {{"INTAKE_BACKTRACE", "1"}});
    EXPECT_EQ(run.exit_code(), 101u);
    EXPECT_NE(run.out.find("plain failure\nstack backtrace:\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("note: run with"), std::string::npos);
}

TEST(Capture, FailureWithoutTextShowsThePlaceholder) {
    auto run = sample({"fail::non_text_payload"});
    EXPECT_EQ(run.exit_code(), 101u);
    EXPECT_NE(run.out.find("the failure carried no text (a value of type int)\n"),
              std::string::npos)
        << run.out;
}

TEST(Launch, RefusedThreadRunsTheCaseOnTheLoopThread) {
    // No system can map stacks this large: creating the thread fails for lack of resources.
    // Three cases on two threads go to launchers, whose own threads start; they hand the
    // refused cases back to the loop.
    for (const char* stack : {"100000000000000000", "18446744073709551615"}) {
        auto run =
            sample({"pass::", "fail::plain", "--test-threads", "2"}, {{"INTAKE_MIN_STACK", stack}});
        EXPECT_EQ(run.exit_code(), 101u) << stack << "\n" << run.both();
        EXPECT_NE(run.out.find("test pass::plain ... ok\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("thread 'main'"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("2 passed; 1 failed"), std::string::npos) << run.out;
    }
}

TEST(Suite, CasesRunAtTheSameTime) {
    // Each tool run waits for the other two to arrive: only runs under way together meet, so
    // the proof does not hang on how fast the machine is.
    TempDir meeting;
    EnvList env = {{"INTAKE_BIN_jex", fake_tool_exe().string()},
                   {"FAKE_TOOL_MEET", meeting.path().string()},
                   {"FAKE_TOOL_MEET_COUNT", "3"},
                   {"FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED MSYS-mangled"},
                   {"FAKE_TOOL_EXIT", "0"},
                   {"INTAKE_TEST_THREADS", "3"}};
    auto run = run_program(suite_exe(), {}, env);
    // Two cases pass; the rejecting one fails on exit code 0. What matters is the meeting.
    EXPECT_NE(run.out.find("running 3 tests"), std::string::npos) << run.both();
    std::size_t met = 0;
    for (const auto& entry : std::filesystem::directory_iterator(meeting.path())) {
        met += entry.path().extension() == ".met" ? 1 : 0;
    }
    EXPECT_EQ(met, 3u) << run.both();
}

}  // namespace
}  // namespace intake::test

namespace intake::test {
namespace {

TEST(Capture, UncatchableFailureShowsTheCapturedOutputFirst) {
    auto run = sample({"--exact", "uncaught::escapes_noexcept"}, {{"SAMPLE_UNCAUGHT", "1"}});
    ASSERT_TRUE(run.status.signal.has_value() || run.exit_code() != 0) << run.both();
    auto printed = run.out.find("printed before the end\n");
    EXPECT_NE(printed, std::string::npos) << run.both();
    // The notice is the one a caught failure gets: the failing step's place and its message.
    std::regex notice(
        "\nthread 'uncaught::escapes_noexcept' \\([0-9]+\\) panicked at "
        "tests/fixtures/sample_runner\\.cpp:[0-9]+:[0-9]+:\n"
        "escaped a noexcept function\n");
    EXPECT_TRUE(std::regex_search(run.err, notice)) << run.err;
}

// Without capture the notice still comes, after what the case printed as it printed it.
TEST(Capture, UncatchableFailureWithoutCaptureStillWritesTheNotice) {
    struct Row {
        std::string name;
        std::string place;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"uncaught::escapes_noexcept", "tests/fixtures/sample_runner\\.cpp:[0-9]+:[0-9]+",
         "escaped a noexcept function"},
        {"uncaught::thrown_string", "<uncaught>:0:0", "a string escaped"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto run = sample({"--exact", row.name, "--no-capture"}, {{"SAMPLE_UNCAUGHT", "1"}});
        ASSERT_TRUE(run.status.signal.has_value() || run.exit_code() != 0) << run.both();
        std::regex notice("\nthread '" + row.name + "' \\([0-9]+\\) panicked at " + row.place +
                          ":\n" + row.message +
                          "\nnote: run with `INTAKE_BACKTRACE=1` environment variable to display "
                          "a backtrace\n");
        EXPECT_TRUE(std::regex_search(run.err, notice)) << run.both();
    }
}

// Thrown text is the failure's message, for the notice and for an expected text.
TEST(Capture, ThrownTextIsTheFailuresMessage) {
    auto run = sample({"fail::thrown_", "expect::thrown_", "--test-threads", "1"});
    EXPECT_EQ(run.exit_code(), 101u);
    for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
             {"fail::thrown_string", "a thrown string"},
             {"fail::thrown_c_string", "a thrown C string"},
             {"fail::thrown_char_pointer", "a thrown char pointer"}}) {
        std::regex notice("\nthread '" + name +
                          "' \\([0-9]+\\) panicked at "
                          "tests/fixtures/sample_runner\\.cpp:[0-9]+:[0-9]+:\n" +
                          message + "\n");
        EXPECT_TRUE(std::regex_search(run.out, notice)) << name << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("test expect::thrown_string_matches - should panic ... ok\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("test expect::thrown_c_string_matches - should panic ... ok\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("2 passed; 3 failed"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace intake::test
