// The protocol an outside test runner speaks to a test program, through its environment: the
// shard to run, the files to touch, write and remove.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "platform/testing/system_info.hpp"

#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace intake::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

// The names of the cases a pretty run reported, in its order.
std::vector<std::string> cases_run(const std::string& out) {
    // A name is kept only when "test " opens a line and " ... " follows on that same line. In
    // "test pass::plain ... ok" the name starts at 5 and the dots stand at 16, so 11 characters
    // are taken. The "test result:" line has no such dots.
    std::vector<std::string> names;
    std::size_t at = 0;
    while ((at = out.find("test ", at)) != std::string::npos) {
        const std::size_t end = out.find(" ... ", at);
        const std::size_t line_end = out.find('\n', at);
        if (end != std::string::npos && end < line_end && (at == 0 || out[at - 1] == '\n'))
            names.push_back(out.substr(at + 5, end - at - 5));
        // Going on from the newline skips the rest of the line. No name is lost by it, since a hit
        // at a line's start is met before one further along.
        at = line_end == std::string::npos ? out.size() : line_end;
    }
    return names;
}

// Indexes count from zero, so with a total of 3 the usable ones are 0, 1 and 2; shard_env(3, 3)
// asks for a shard that does not exist.
EnvList shard_env(std::size_t index, std::size_t total) {
    return {{"TEST_TOTAL_SHARDS", std::to_string(total)},
            {"TEST_SHARD_INDEX", std::to_string(index)}};
}

EnvList with(EnvList env, const EnvList& more) {
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

class Protocol : public ::testing::Test {
protected:
    TempDir temp_;
};

// One unsharded run is the measure; three shards then run as separate processes, and their cases
// put together must be that same set, in order and shuffled.
TEST_F(Protocol, ShardsTogetherRunTheSelectionOnceEach) {
    // Five passing cases: three shards get two, two and one; the filtered-out count also
    // holds the other shards' cases.
    const std::vector<std::string> arguments = {"--test-threads", "1", "pass::", "slow::"};
    const RunResult whole = run_program(sample_runner_exe(), arguments);
    ASSERT_EQ(whole.exit_code(), 0u) << whole.both();
    const std::vector<std::string> all = cases_run(whole.out);
    ASSERT_EQ(all.size(), 5u) << whole.out;
    // Reads the number between "measured; ", ten characters long, and the next space: "0 measured;
    // 7 filtered out" gives "7".
    const std::string unsharded_filtered = [&] {
        const std::size_t at = whole.out.find("measured; ");
        return whole.out.substr(at + 10, whole.out.find(' ', at + 10) - at - 10);
    }();

    for (const bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "shuffled" : "in order");
        std::vector<std::string> args = arguments;
        EnvList base;
        if (shuffled) {
            // The shards are separate processes, so a fixed seed is what lets them agree on one
            // shuffled order.
            args.insert(args.begin(), {"-Z", "unstable-options", "--shuffle-seed", "77"});
            base.emplace_back("INTAKE_ENABLE_UNSTABLE", "1");
        }
        std::vector<std::string> together;
        for (std::size_t index = 0; index < 3; ++index) {
            const fs::path status = temp_ / ("status" + std::to_string(index));
            const RunResult run =
                run_program(sample_runner_exe(), args,
                            with(with(base, shard_env(index, 3)),
                                 {{"TEST_SHARD_STATUS_FILE", path_to_utf8(status)}}));
            EXPECT_EQ(run.exit_code(), 0u) << run.both();
            EXPECT_TRUE(fs::exists(status)) << "the shard's status file is touched";
            const std::vector<std::string> part = cases_run(run.out);
            const std::size_t expected = index < 2 ? 2 : 1;
            EXPECT_EQ(part.size(), expected) << run.out;
            // A shard counts what the filters dropped plus the cases left to the others: were 7
            // dropped unsharded, the shards would report 10, 10 and 11.
            EXPECT_THAT(run.out,
                        HasSubstr("measured; " +
                                  std::to_string(std::stoul(unsharded_filtered) + 5 - expected) +
                                  " filtered out"));
            together.insert(together.end(), part.begin(), part.end());
            // The second round uses the same three paths, so a file left here would make its
            // existence check pass without a touch.
            fs::remove(status);
        }
        // Joining the shards need not give the order of the whole run, but a case run twice or not
        // at all still fails the match.
        EXPECT_THAT(together, UnorderedElementsAreArray(all));
    }
}

// One case dealt to three shards leaves the last one empty. That must count as success, and the
// status file is still touched, since it tells the outside runner that sharding was understood.
TEST_F(Protocol, EmptyShardPasses) {
    const fs::path status = temp_ / "status";
    const RunResult run =
        run_program(sample_runner_exe(), {"--exact", "pass::plain"},
                    with(shard_env(2, 3), {{"TEST_SHARD_STATUS_FILE", path_to_utf8(status)}}));
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    EXPECT_THAT(run.out, HasSubstr("running 0 tests"));
    EXPECT_TRUE(fs::exists(status));
}

TEST_F(Protocol, BadShardIsFatalAndRemovesTheMarker) {
    const fs::path marker = temp_ / "premature";
    const fs::path status = temp_ / "status";
    // Index 3 of 3 is one past the end. The program must stop before it prints to stdout or
    // touches the status file, which would report the shard as accepted.
    const RunResult run =
        run_program(sample_runner_exe(), {"pass::plain"},
                    with(shard_env(3, 3), {{"TEST_SHARD_STATUS_FILE", path_to_utf8(status)},
                                           {"TEST_PREMATURE_EXIT_FILE", path_to_utf8(marker)}}));
    EXPECT_EQ(run.exit_code(), 101u);
    EXPECT_THAT(run.err,
                HasSubstr("TEST_SHARD_INDEX is `3`, should be below TEST_TOTAL_SHARDS (3).\n"));
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(status));
    EXPECT_FALSE(fs::exists(marker)) << "a fatal report is an ending of the program's own";
}

TEST_F(Protocol, JunitFileHoldsTheJunitFormatsBytes) {
    // Both the console and the file in JUnit: one run, so the durations agree.
    const fs::path xml = temp_ / "test.xml";
    const std::vector<std::string> arguments = {"-Z",     "unstable-options", "--format",
                                                "junit",  "--test-threads",   "1",
                                                "fail::", "pass::",           "ignore::"};
    const RunResult run =
        run_program(sample_runner_exe(), arguments,
                    {{"INTAKE_ENABLE_UNSTABLE", "1"}, {"XML_OUTPUT_FILE", path_to_utf8(xml)}});
    EXPECT_EQ(run.exit_code(), 101u) << run.both();
    // Checked first, and fatally, so that an empty file and empty output cannot count as equal.
    ASSERT_TRUE(run.out.starts_with("<?xml")) << run.out;
    EXPECT_EQ(read_file(xml), run.out);

    // Beside the pretty format, without the gate; a listing writes no file.
    fs::remove(xml);
    // Only the console is pretty here; the file still gets JUnit. The case is ignored, not run, so
    // a separate JUnit run can be compared byte for byte.
    const RunResult pretty = run_program(sample_runner_exe(), {"--exact", "ignore::plain"},
                                         {{"XML_OUTPUT_FILE", path_to_utf8(xml)}});
    EXPECT_EQ(pretty.exit_code(), 0u) << pretty.both();
    EXPECT_THAT(pretty.out, HasSubstr("test ignore::plain ... ignored"));
    const RunResult junit =
        run_program(sample_runner_exe(),
                    {"-Z", "unstable-options", "--format", "junit", "--exact", "ignore::plain"},
                    {{"INTAKE_ENABLE_UNSTABLE", "1"}});
    EXPECT_EQ(read_file(xml), junit.out);

    fs::remove(xml);
    const RunResult listing =
        run_program(sample_runner_exe(), {"--list"}, {{"XML_OUTPUT_FILE", path_to_utf8(xml)}});
    EXPECT_EQ(listing.exit_code(), 0u);
    EXPECT_FALSE(fs::exists(xml));
}

// A run that ends before its cases do: one case has finished, three are sleeping. The run
// writes its JUnit document to the protocol's file and to standard output, and a log file.
class EndedRun : public Protocol {
protected:
    void SetUp() override {
        if (platform::running_on_windows() || !fs::exists("/bin/sh")) {
            GTEST_SKIP() << "no POSIX shell to send the signals";
        }
    }

    // Starts the run and returns once the finished case is in the log.
    void start() {
        // Four threads for four cases let pass::plain finish while the three slow cases are under
        // way. The large SAMPLE_SLOW_MS keeps those from ending by themselves during the wait
        // below.
        auto spawned = platform::ChildProcess::spawn(
            program_request(sample_runner_exe(),
                            {"-Z", "unstable-options", "--format", "junit", "--logfile",
                             path_to_utf8(log_), "--test-threads", "4", "pass::plain", "slow::"},
                            {{"INTAKE_ENABLE_UNSTABLE", "1"},
                             {"SAMPLE_SLOW_MS", "100000"},
                             {"XML_OUTPUT_FILE", path_to_utf8(xml_)}}));
        ASSERT_TRUE(spawned.has_value()) << spawned.error().debug();
        child_.emplace(std::move(spawned).value());
        // Reads both outputs on another thread while this one polls the log; a child whose pipes
        // nobody empties could block on a write. Until the join, child_ must stay in place and
        // out_ and err_ must not be read.
        exchange_ = std::thread([this] { (void)child_->exchange({}, out_, err_); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The log may not exist yet or may hold part of a line, so its whole content is compared.
        // After 30 seconds the loop gives up, and the assertion below tells that apart from
        // success.
        while (!(fs::exists(log_) && read_file(log_) == "ok pass::plain\n") &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(read_file(log_), "ok pass::plain\n");
    }

    // Sends the signal and waits for the run's end; the signal it died of.
    std::optional<int> end_with(const std::string& signal) {
        // The shell's kill sends the signal, as in "kill -INT 4242". The join comes next: once
        // exchange has finished, out_ and err_ can be read from this thread, and wait then
        // collects the status.
        run_program("/bin/sh", {"-c", "kill -" + signal + " " + std::to_string(child_->id())});
        exchange_.join();
        const auto status = child_->wait();
        EXPECT_TRUE(status.has_value());
        return status.has_value() ? status->signal : std::nullopt;
    }

    void TearDown() override {
        // Still joinable only when a test left between start and end_with. Destroying a joinable
        // std::thread would end the test program, and joining without the kill would wait for the
        // sleeping cases.
        if (exchange_.joinable()) {
            run_program("/bin/sh", {"-c", "kill -KILL " + std::to_string(child_->id())});
            exchange_.join();
        }
    }

    std::vector<std::string> left_in_folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp_.path())) {
            names.push_back(path_to_utf8(entry.path().filename()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    const fs::path xml_ = temp_ / "test.xml";
    const fs::path log_ = temp_ / "run.log";
    std::optional<platform::ChildProcess> child_;
    std::thread exchange_;
    text::ByteBuffer out_;
    text::ByteBuffer err_;
};

// The document an interrupt completes: the finished case as usual, the running ones failed as
// interrupted, and counts that agree with the cases shown.
const std::string interrupted_document =
    R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" )"
    R"(id="0" errors="0" failures="3" tests="4" skipped="0" >)"
    R"(<testcase classname="integration" name="pass::plain" time="0"/>)"
    R"(<testcase classname="integration" name="slow::a_longest" time="0"><failure message="the )"
    R"(run was interrupted before the case ended" type="interrupted"/></testcase>)"
    R"(<testcase classname="integration" name="slow::b_shortest" time="0"><failure message="the )"
    R"(run was interrupted before the case ended" type="interrupted"/></testcase>)"
    R"(<testcase classname="integration" name="slow::c_middle" time="0"><failure message="the )"
    R"(run was interrupted before the case ended" type="interrupted"/></testcase>)"
    "<system-out/><system-err/></testsuite></testsuites>\n";

TEST_F(EndedRun, AnInterruptLeavesEveryReportWhole) {
    for (const std::string signal : {"INT", "TERM", "HUP", "QUIT"}) {
        SCOPED_TRACE(signal);
        start();
        // While cases run, the folder holds run.log and one more entry. The next check shows that
        // this is not test.xml: the document gets that name only at the end.
        EXPECT_EQ(left_in_folder().size(), 2u) << "the document is not at its path before its end";
        EXPECT_FALSE(fs::exists(xml_));
        const std::optional<int> died_of = end_with(signal);
        ASSERT_TRUE(died_of.has_value()) << out_.view() << err_.view();
        // The program completes its reports and still dies of the signal, so its parent sees
        // SIGINT or the like and not an exit code.
        EXPECT_EQ(platform::signal_name(*died_of), "SIG" + signal);
        EXPECT_EQ(read_file(xml_), interrupted_document);
        EXPECT_EQ(out_.view(), interrupted_document);
        EXPECT_EQ(read_file(log_), "ok pass::plain\n");
        EXPECT_THAT(left_in_folder(), ElementsAre("run.log", "test.xml"));
        // A log left over would satisfy the wait in start at once, before the next child had
        // finished a case. The buffers are emptied so that each comparison sees one run's output.
        fs::remove(xml_);
        fs::remove(log_);
        child_.reset();
        out_.reset();
        err_.reset();
    }
}

// A process that dies where nothing can run leaves no document at the path, not even the one
// an earlier run left there: the outside runner then writes its own.
TEST_F(EndedRun, ADeadProcessLeavesNoDocumentAtThePath) {
    write_file(xml_, "an earlier run's document");
    start();
    // The old document is gone while the run is still under way. The last check depends on that,
    // since KILL cannot be caught and gives the program no chance to remove anything.
    EXPECT_FALSE(fs::exists(xml_));
    const std::optional<int> died_of = end_with("KILL");
    ASSERT_TRUE(died_of.has_value());
    EXPECT_EQ(platform::signal_name(*died_of), "SIGKILL");
    EXPECT_FALSE(fs::exists(xml_));
}

TEST_F(Protocol, PrematureExitMarkerStaysOnlyWhenACaseEndsTheProcess) {
    const fs::path marker = temp_ / "premature";
    const EnvList env = {{"TEST_PREMATURE_EXIT_FILE", path_to_utf8(marker)}};
    // Both endings are the program's own, one with 0 and one with 101, so the marker is gone after
    // each.
    for (const std::string filter : {"pass::plain", "fail::plain"}) {
        SCOPED_TRACE(filter);
        const RunResult run = run_program(sample_runner_exe(), {"--exact", filter}, env);
        EXPECT_EQ(run.exit_code(), filter == "pass::plain" ? 0u : 101u) << run.both();
        EXPECT_FALSE(fs::exists(marker));
    }
    const RunResult ended =
        run_program(sample_runner_exe(), {"--exact", "uncaught::escapes_noexcept"},
                    with(env, {{"SAMPLE_UNCAUGHT", "1"}}));
    EXPECT_NE(ended.exit_code(), 0u) << ended.both();
    // No summary line means the run did not reach its end: the case took the process down with it.
    EXPECT_THAT(ended.out, ::testing::Not(HasSubstr("test result:")));
    EXPECT_TRUE(fs::exists(marker)) << "the marker shows the process ended early";
}

TEST_F(Protocol, RunnerFilterAndFailFast) {
    const RunResult filtered = run_program(sample_runner_exe(), {"--test-threads", "1"},
                                           {{"TESTBRIDGE_TEST_ONLY", "slow::"}});
    EXPECT_EQ(filtered.exit_code(), 0u) << filtered.both();
    EXPECT_THAT(cases_run(filtered.out),
                ElementsAre("slow::a_longest", "slow::b_shortest", "slow::c_middle"));

    // With one thread no other case is under way when the first one fails, and the fail:: cases
    // after it are not started.
    const RunResult stopped = run_program(sample_runner_exe(), {"--test-threads", "1", "fail::"},
                                          {{"TESTBRIDGE_TEST_RUNNER_FAIL_FAST", "1"}});
    EXPECT_EQ(stopped.exit_code(), 101u);
    EXPECT_EQ(cases_run(stopped.out).size(), 1u) << stopped.out;
}

}  // namespace
}  // namespace intake::test
