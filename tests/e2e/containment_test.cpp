// A tool that misbehaves cannot make the suite run another program, wait forever, leave
// processes or homes behind, or outlive an early stop or an interrupt.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "platform/testing/hostile_processes.hpp"
#include "platform/testing/process_probe.hpp"
#include "platform/testing/system_info.hpp"
#include "suite/tool_location.hpp"
#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

// ThreadSanitizer holds a signal back until the thread it came to leaves a write that never
// returns, so a suite blocked on a full pipe cannot see an interrupt in that build.
#if defined(__SANITIZE_THREAD__)
#define INTAKE_SIGNALS_REACH_A_BLOCKED_WRITE 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define INTAKE_SIGNALS_REACH_A_BLOCKED_WRITE 0
#endif
#endif
#ifndef INTAKE_SIGNALS_REACH_A_BLOCKED_WRITE
#define INTAKE_SIGNALS_REACH_A_BLOCKED_WRITE 1
#endif

namespace intake::test {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string two_passed = "test result: FAILED. 2 passed; 1 failed;";

bool has_shell() {
    return !platform::running_on_windows() && fs::exists("/bin/sh");
}

// A program started in the background, its output collected on a thread of its own, so that
// the test can signal it while it runs and look at what it left before anything of the
// test's ends the program's group.
class Background {
public:
    explicit Background(const platform::ChildSpec& request) {
        auto started = platform::ChildProcess::spawn(request);
        if (!started) {
            throw std::runtime_error("cannot start the program: " + started.error().debug());
        }
        child_.emplace(std::move(started).value());
        exchange_ = std::thread([this] { reads_ = child_->exchange({}, out_, err_, deadline_); });
    }
    ~Background() {
        if (exchange_.joinable()) {
            exchange_.join();
        }
    }

    std::uint64_t id() const { return child_->id(); }

    // Sends signals from a shell, one after the other without a pause ("INT", "TERM").
    void signal(const std::vector<std::string>& names) const {
        std::string script;
        for (const auto& name : names) {
            script += "kill -" + name + " " + std::to_string(id()) + "; ";
        }
        run_program("/bin/sh", {"-c", script});
    }

    // Waits for the program's output streams to end: the program has ended, or hung past a
    // while and was ended.
    void streams_end() {
        exchange_.join();
        EXPECT_FALSE(reads_.timed_out) << "the program did not end; " << out() << err();
    }

    platform::ExitStatus status() {
        auto status = child_->wait();
        if (!status) {
            throw std::runtime_error("cannot wait: " + status.error().debug());
        }
        return *status;
    }

    std::string out() const { return std::string(out_.view()); }
    std::string err() const { return std::string(err_.view()); }

private:
    std::optional<platform::ChildProcess> child_;
    const std::chrono::steady_clock::time_point deadline_ =
        std::chrono::steady_clock::now() + std::chrono::seconds(40);
    text::ByteBuffer out_;
    text::ByteBuffer err_;
    platform::StreamReads reads_;
    std::thread exchange_;
};

// The suite against the fake tool, with its homes in one directory and every process of the
// fake tool recording its id in another.
class Containment : public ::testing::Test {
protected:
    EnvList env(EnvList extra = {}) const {
        EnvList all = {{"INTAKE_BIN_jex", path_to_utf8(fake_tool_exe())},
                       {"FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED"},
                       {"FAKE_TOOL_PIDS", path_to_utf8(pids_.path())},
                       {"FAKE_TOOL_LINGER_MS", "120000"}};
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
            all.emplace_back(name, path_to_utf8(homes_.path()));
        }
        for (auto& entry : extra) {
            std::erase_if(all, [&](const auto& e) { return e.first == entry.first; });
            all.push_back(std::move(entry));
        }
        return all;
    }

    RunResult run_suite(const std::vector<std::string>& arguments, EnvList extra = {}) const {
        return run_program(suite_exe(), arguments, env(std::move(extra)));
    }

    std::vector<std::uint64_t> recorded_pids() const {
        std::vector<std::uint64_t> pids;
        for (const auto& entry : fs::directory_iterator(pids_.path())) {
            if (entry.path().extension() == ".pid") {
                pids.push_back(std::stoull(read_file(entry.path())));
            }
        }
        return pids;
    }

    // Every process the fake tool ran as has ended (a killed one may take a moment), and
    // no home is left, also a moment later when a survivor would have made one again.
    void expect_nothing_left() const {
        expect_no_tool_running();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(homes_.path())) {
            left.push_back(path_to_utf8(entry.path().filename()));
        }
        EXPECT_THAT(left, ::testing::IsEmpty()) << "homes left behind";
    }

    void expect_no_tool_running() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::vector<std::uint64_t> running;
        do {
            running.clear();
            for (const auto pid : recorded_pids()) {
                if (platform::process_is_running(pid)) {
                    running.push_back(pid);
                }
            }
            if (running.empty()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        EXPECT_THAT(running, ::testing::IsEmpty()) << "processes of the tool still running";
    }

    // Waits (bounded) until that many processes of the fake tool have written their ids.
    void await_pids(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (recorded_pids().size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(recorded_pids().size(), count);
    }

    void clear_pids() const {
        for (const auto& entry : fs::directory_iterator(pids_.path())) {
            fs::remove(entry.path());
        }
    }

    TempDir homes_;
    TempDir pids_;
};

// A name without a directory is the file of that name in the current directory; only a
// command prefix's first word is looked for on PATH.
TEST_F(Containment, TheLocatedToolIsWhatRuns) {
    if (!has_shell()) {
        GTEST_SKIP() << "no POSIX shell to start the suite in another directory";
    }
    TempDir place;
    fs::copy_file(fake_tool_exe(), place / "env");
    const std::string in_place = "cd '" + path_to_utf8(place.path()) + "' && exec \"$@\"";
    struct Row {
        std::string what;
        EnvList extra;
    };
    const std::vector<Row> rows = {
        {"bare name of a file here that is also a program on PATH", {{"INTAKE_BIN_jex", "env"}}},
        {"command prefix found on PATH", {{suite::command_prefix_variable(), "env"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> arguments = {
            "-c", in_place, "sh", path_to_utf8(suite_exe()), "--test-threads", "1"};
        const RunResult run = run_program("/bin/sh", arguments, env(row.extra));
        EXPECT_THAT(run.out, HasSubstr(two_passed)) << run.both();
        EXPECT_EQ(recorded_pids().size(), 3u);
        clear_pids();
    }
    expect_nothing_left();
}

// Tools that leave a child behind holding their output streams open: the cases are judged
// when the tools end, and the children are ended with them. Each child holds a file of its
// home open all along, which on Windows cannot be deleted before the child is gone.
TEST_F(Containment, WhatAToolLeavesRunningEndsWithIt) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = run_suite({}, {{"FAKE_TOOL_BACKGROUND", "1"}, {"FAKE_TOOL_HOLD", "1"}});
    // The children would go on for two minutes; the run must not wait for them.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_THAT(run.out, HasSubstr(two_passed)) << run.both();
    EXPECT_EQ(recorded_pids().size(), 6u);
    expect_nothing_left();

    // One case after the other: each home has gone with its case, the child ended before.
    TempDir place;
    const fs::path seen = place / "siblings";
    const RunResult one_by_one =
        run_suite({"--test-threads", "1"},
                  {{"FAKE_TOOL_BACKGROUND", "1"}, {"FAKE_TOOL_SIBLINGS", path_to_utf8(seen)}});
    EXPECT_THAT(one_by_one.out, HasSubstr(two_passed)) << one_by_one.both();
    EXPECT_EQ(read_file(seen), "1\n1\n1\n");
    expect_nothing_left();
}

TEST_F(Containment, AToolPastItsTimeLimitIsStoppedWithWhatItWrote) {
    // Long enough for the tool to have written before it is stopped: a program's start under
    // wine on a loaded machine can take seconds.
    const std::string limit = platform::running_on_windows() ? "10" : "1.5";
    const RunResult run = run_suite({}, {{"INTAKE_TOOL_TIMEOUT", limit},
                                         {"FAKE_TOOL_STDOUT", "said this"},
                                         {"FAKE_TOOL_STDERR", "and \\xff this"},
                                         {"FAKE_TOOL_HANG_MS", "120000"},
                                         {"FAKE_TOOL_BACKGROUND", "1"}});
    EXPECT_THAT(run.out, HasSubstr("test result: FAILED. 0 passed; 3 failed;")) << run.both();
    const std::string message =
        "jex did not finish within " + limit +
        " s and was stopped; stdout=said this stderr=and \xEF\xBF\xBD this\n";
    std::size_t count = 0;
    for (auto at = run.out.find(message); at != std::string::npos;
         at = run.out.find(message, at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 3u) << run.out;
    expect_nothing_left();

    // A limit that is not reached changes nothing.
    const RunResult roomy = run_suite({}, {{"INTAKE_TOOL_TIMEOUT", "30"}});
    EXPECT_THAT(roomy.out, HasSubstr(two_passed)) << roomy.both();
}

// A positive limit below what the clock can tell apart is its shortest limit, not none.
TEST_F(Containment, ATimeLimitBelowTheClocksResolutionIsItsShortest) {
    const std::string tiny = "0." + std::string(400, '0') + "1";
    const auto start = std::chrono::steady_clock::now();
    const RunResult run =
        run_suite({}, {{"INTAKE_TOOL_TIMEOUT", tiny}, {"FAKE_TOOL_HANG_MS", "120000"}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
    EXPECT_THAT(run.out, HasSubstr("test result: FAILED. 0 passed; 3 failed;")) << run.both();
    EXPECT_THAT(run.out, HasSubstr("jex did not finish within " + tiny + " s and was stopped"));
    expect_nothing_left();
}

TEST_F(Containment, ABadTimeLimitIsAFatalError) {
    for (const char* value : {"", "0", "0.0", "-1", "+1", "abc", "1e3", ".5", "5.", " 1", "1s"}) {
        SCOPED_TRACE(value);
        const RunResult run = run_suite({}, {{"INTAKE_TOOL_TIMEOUT", value}});
        EXPECT_EQ(run.exit_code(), 101u) << run.both();
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, ::testing::StartsWith("\nthread 'main' ("));
        EXPECT_THAT(run.err, HasSubstr(":\nINTAKE_TOOL_TIMEOUT is `" + std::string(value) +
                                       "`, should be a positive number of seconds.\n"));
    }
    EXPECT_TRUE(recorded_pids().empty());
    // A listing runs no tool and does not read it.
    EXPECT_EQ(run_suite({"--list"}, {{"INTAKE_TOOL_TIMEOUT", "0"}}).exit_code(), 0u);
}

// Fail-fast and an I/O error of the report stop the run while tools still run; the tools,
// what they left running, and every home go before the suite ends.
TEST_F(Containment, AnEarlyStopLeavesNothingBehind) {
    // The rejected case's tool ends at once; the other two are still running.
    const EnvList slow_tools = {{"FAKE_TOOL_FAST_WITH", "--"},
                                {"FAKE_TOOL_SLEEP_MS", "300"},
                                {"FAKE_TOOL_BACKGROUND", "1"},
                                {"INTAKE_ENABLE_UNSTABLE", "1"}};
    struct Row {
        std::string what;
        std::vector<std::string> arguments;
    };
    const std::vector<Row> rows = {
        {"fail-fast", {"-Z", "unstable-options", "--fail-fast", "--test-threads", "3"}},
        {"log file that cannot be written", {"--logfile", "/dev/full", "--test-threads", "3"}},
    };
    for (const Row& row : rows) {
        if (platform::running_on_windows() && row.arguments.front() == "--logfile") {
            continue;
        }
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(row.what + ", run " + std::to_string(i));
            const RunResult run = run_suite(row.arguments, slow_tools);
            EXPECT_EQ(run.exit_code(), 101u) << run.both();
            expect_nothing_left();
        }
    }
}

// A tool that hands copies of its output streams to a process outside its group and ends:
// the case is judged on what was read until a moment after the tool's end, however long
// that process goes on holding them.
TEST_F(Containment, StreamsHandedOutsideTheGroupHoldNoCaseBack) {
    if (!platform::running_on_windows()) {
        GTEST_SKIP() << "handles are handed to another process on Windows; on Linux a process "
                        "that left the group holds the streams, which a test of a new session "
                        "covers";
    }
    // Started before the suite, in a group of its own, and ended with the test. It lives
    // longer than the bound below, so that waiting for it shows.
    auto holder = platform::ChildProcess::spawn(program_request(
        fake_tool_exe(), {"--linger"}, {{"FAKE_TOOL_LINGER_MS", "60000"}}, {"HOME"}));
    ASSERT_TRUE(holder.has_value()) << holder.error().debug();
    const auto start = std::chrono::steady_clock::now();
    const RunResult run =
        run_suite({}, {{"FAKE_TOOL_HAND_STREAMS_TO", std::to_string(holder->id())}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_THAT(run.out, HasSubstr(two_passed)) << run.both();
    EXPECT_THAT(run.out, Not(HasSubstr("streams not handed"))) << run.both();
}

// Every file below `dir` with its bytes, by path relative to it.
std::map<std::string, std::string> files_below(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            files[path_to_utf8(entry.path().lexically_relative(dir))] = read_file(entry.path());
        }
    }
    return files;
}

// A tool that shows a folder from outside in its home or over it (as root in the suite's own
// mount namespace on Linux, through a junction on Windows) and passes: the cases are judged as
// ever, the removal of its home leaves the mount in place, and nothing outside goes.
TEST_F(Containment, AMountInTheHomeIsLeftInPlaceAndNothingOutsideIsRemoved) {
    std::vector<std::string> wrap;
    if (!platform::running_on_windows()) {
        if (!has_shell() || run_program("/bin/sh", {"-c", "id -u"}).out != "0\n") {
            GTEST_SKIP() << "mounting needs root and a POSIX shell";
        }
        // The suite gets a mount namespace of its own, which its tools share: their mounts
        // reach the suite's removal and go with the namespace, never reaching this system.
        wrap = {"/bin/sh", "-c", R"(exec unshare -m --propagation private "$@")", "sh"};
    }
    auto wrapped = [&](const fs::path& program, std::vector<std::string> arguments, EnvList extra) {
        if (wrap.empty()) {
            return run_program(program, arguments, env(std::move(extra)));
        }
        std::vector<std::string> all(wrap.begin() + 1, wrap.end());
        all.push_back(path_to_utf8(program));
        all.insert(all.end(), arguments.begin(), arguments.end());
        return run_program(wrap.front(), all, env(std::move(extra)));
    };
    TempDir outside;
    fs::create_directories(outside / "sub");
    write_file(outside / "keep.txt", "precious\n");
    write_file(outside / "sub" / "deeper.txt", "precious too\n");
    const auto before = files_below(outside.path());
    {
        TempDir probe_home;
        const RunResult probe = wrapped(fake_tool_exe(), {},
                                        {{"HOME", path_to_utf8(probe_home.path())},
                                         {"FAKE_TOOL_LEAVE", "mount"},
                                         {"FAKE_TOOL_LINK_TARGET", path_to_utf8(outside.path())}});
        if (probe.err.find("fake tool: no mount") != std::string::npos || probe.exit_code() != 0) {
            GTEST_SKIP() << "no mount can be made here: " << probe.both();
        }
        clear_pids();
    }

    struct Row {
        std::string leave;
        // What each home still holds: the mount point alone, or the home itself.
        std::vector<std::string> left;
    };
    std::vector<Row> rows = {{"mount", {"mounted"}}};
    if (!platform::running_on_windows()) {
        rows.push_back({"mount-home", {}});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.leave);
        const RunResult run = wrapped(suite_exe(), {},
                                      {{"FAKE_TOOL_LEAVE", row.leave},
                                       {"FAKE_TOOL_LINK_TARGET", path_to_utf8(outside.path())}});
        EXPECT_THAT(run.out, HasSubstr(two_passed)) << run.both();
        EXPECT_EQ(files_below(outside.path()), before) << "files outside the homes were removed";
        std::size_t homes = 0;
        for (const auto& home : fs::directory_iterator(homes_.path())) {
            ++homes;
            if (!row.left.empty()) {
                std::vector<std::string> held;
                for (const auto& entry : fs::directory_iterator(home.path())) {
                    held.push_back(path_to_utf8(entry.path().filename()));
                }
                EXPECT_EQ(held, row.left) << "only the mount point stays";
            }
            fs::remove_all(home.path());
        }
        EXPECT_EQ(homes, 3u) << "each home stays as far as a mount holds it";
    }
}

// An interrupt while the tools run: every tool group is ended, every home removed, and the
// suite dies of that signal after saying so. Also when the tools left their groups: none
// may outlive the suite, and the ending does not wait for them. What is left is looked at
// before the test's own wait, which would end the suite's group and a tool that joined it.
// With one thread the run waits for its case's thread to end rather than for a result.
TEST_F(Containment, AnInterruptEndsEverythingAndTheSuite) {
    if (!has_shell()) {
        GTEST_SKIP() << "no POSIX shell to send the signals";
    }
    struct Row {
        std::string signal;
        std::string escape;
        std::string threads = "3";
    };
    std::vector<Row> rows;
    for (const char* signal : {"INT", "TERM", "HUP", "QUIT", "USR1", "ALRM"}) {
        rows.push_back({signal, ""});
    }
    rows.push_back({"INT", "group"});
    rows.push_back({"QUIT", "session"});
    rows.push_back({"INT", "", "1"});
    rows.push_back({"TERM", "group", "1"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.signal + (row.escape.empty() ? "" : ", tools that left by " + row.escape) +
                     ", threads " + row.threads);
        clear_pids();
        EnvList extra = {{"FAKE_TOOL_HANG_MS", "120000"}, {"FAKE_TOOL_BACKGROUND", "1"}};
        if (!row.escape.empty()) {
            extra.emplace_back("FAKE_TOOL_ESCAPE", row.escape);
        }
        // No core file for SIGQUIT.
        Background suite(program_request("/bin/sh",
                                         {"-c", "ulimit -c 0; exec \"$0\" \"$@\"",
                                          path_to_utf8(suite_exe()), "--test-threads", row.threads},
                                         env(extra)));
        // A tool for each thread, each with its child.
        await_pids(row.threads == "1" ? 2 : 6);
        const auto sent = std::chrono::steady_clock::now();
        suite.signal({row.signal});
        suite.streams_end();
        const auto took = std::chrono::steady_clock::now() - sent;
        expect_nothing_left();
        // A generous bound: ending a group is a few system calls, where a tool that could not
        // be reached was waited for ten seconds.
        EXPECT_LT(took, std::chrono::seconds(8));
        const auto status = suite.status();
        ASSERT_TRUE(status.signal.has_value()) << suite.out() << suite.err();
        EXPECT_EQ(platform::signal_name(*status.signal), "SIG" + row.signal);
        EXPECT_THAT(suite.err(), EndsWith("error: interrupted\n"));
    }
}

// A second interrupt during the clean-up of the first ends the suite by its own signal at
// once, ending every tool group first; homes may be left then. Both come while the suite is
// stopped, so that the second is there before the first's clean-up can have ended; which of
// them its threads take first is theirs to say.
TEST_F(Containment, ASecondInterruptEndsTheSuiteByItsSignal) {
    if (!has_shell()) {
        GTEST_SKIP() << "no POSIX shell to send the signals";
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        clear_pids();
        Background suite(
            program_request(suite_exe(), {"--test-threads", "3"},
                            env({{"FAKE_TOOL_HANG_MS", "120000"}, {"FAKE_TOOL_BACKGROUND", "1"}})));
        await_pids(6);
        // Signals of two kinds: two of one kind may arrive as one.
        suite.signal({"STOP", "INT", "TERM", "CONT"});
        suite.streams_end();
        expect_no_tool_running();
        const auto status = suite.status();
        ASSERT_TRUE(status.signal.has_value()) << status.code << suite.err();
        EXPECT_THAT(platform::signal_name(*status.signal), ::testing::AnyOf("SIGINT", "SIGTERM"));
        EXPECT_THAT(suite.err(), ::testing::Not(HasSubstr("error: interrupted")));
    }
}

// Standard output and standard error on one pipe that is full and never read: the interrupt
// cannot say so, and the suite still ends by it.
TEST_F(Containment, AnInterruptEndsASuiteWhoseOutputNobodyReads) {
    if (!has_shell() || !fs::exists("/proc/self/task")) {
        GTEST_SKIP() << "no POSIX shell to send the signals, or no /proc to see a blocked write";
    }
    if (!INTAKE_SIGNALS_REACH_A_BLOCKED_WRITE) {
        GTEST_SKIP() << "ThreadSanitizer holds the interrupt back while the write blocks";
    }
    TempDir place;
    // Descriptor 3 keeps a reader that never reads; dd fills the pipe without blocking.
    const std::string script =
        "f=$1; shift; mkfifo \"$f\" && exec 3<>\"$f\" && "
        "{ dd if=/dev/zero of=\"$f\" bs=4096 count=1024 oflag=nonblock 2>/dev/null; "
        "exec \"$@\" >\"$f\" 2>&1; }";
    Background suite(program_request("/bin/sh",
                                     {"-c", script, "sh", path_to_utf8(place / "out"),
                                      path_to_utf8(suite_exe()), "--no-capture"},
                                     env({{"FAKE_TOOL_HANG_MS", "120000"}})));
    // The suite is stuck in its first write.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const fs::path tasks = "/proc/" + std::to_string(suite.id()) + "/task";
    bool blocked = false;
    while (!blocked && std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& task : fs::directory_iterator(tasks, error)) {
            blocked =
                blocked || read_file(task.path() / "wchan").find("pipe_write") != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(blocked) << "the suite never blocked on its output";
    suite.signal({"INT"});
    suite.streams_end();
    const auto status = suite.status();
    ASSERT_TRUE(status.signal.has_value()) << status.code;
    EXPECT_EQ(platform::signal_name(*status.signal), "SIGINT");
}

// A tool that leaves its group (into the suite's own, or a session of its own) and what it
// starts there: its time limit holds, and nothing of it outlives the run, also when it ends
// at once and leaves the rest running.
TEST_F(Containment, AToolThatLeavesItsGroupIsStoppedAndEndedAllTheSame) {
    if (platform::running_on_windows()) {
        GTEST_SKIP() << "a process cannot leave its Job Object";
    }
    for (const char* escape : {"group", "session"}) {
        SCOPED_TRACE(std::string("tools that left by ") + escape);
        clear_pids();
        const auto start = std::chrono::steady_clock::now();
        const RunResult stopped = run_suite({}, {{"INTAKE_TOOL_TIMEOUT", "1"},
                                                 {"FAKE_TOOL_ESCAPE", escape},
                                                 {"FAKE_TOOL_BACKGROUND", "1"},
                                                 {"FAKE_TOOL_HANG_MS", "120000"}});
        // The tools would sleep for two minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_THAT(stopped.out, HasSubstr("test result: FAILED. 0 passed; 3 failed;"))
            << stopped.both();
        EXPECT_THAT(stopped.out, HasSubstr("jex did not finish within 1 s and was stopped"));
        EXPECT_EQ(recorded_pids().size(), 6u);
        expect_nothing_left();

        // Tools that end at once and leave their child behind, out of their reach.
        clear_pids();
        const RunResult left =
            run_suite({}, {{"FAKE_TOOL_ESCAPE", escape}, {"FAKE_TOOL_BACKGROUND", "1"}});
        EXPECT_THAT(left.out, HasSubstr(two_passed)) << left.both();
        EXPECT_EQ(recorded_pids().size(), 6u);
        expect_nothing_left();
    }
}

// Fail-fast with tools that left their groups: their ending does not wait for them.
TEST_F(Containment, AnEarlyStopEndsToolsThatLeftTheirGroups) {
    if (platform::running_on_windows()) {
        GTEST_SKIP() << "a process cannot leave its Job Object";
    }
    for (const char* escape : {"group", "session"}) {
        SCOPED_TRACE(std::string("tools that left by ") + escape);
        clear_pids();
        Background suite(program_request(
            suite_exe(), {"-Z", "unstable-options", "--fail-fast", "--test-threads", "3"},
            env({{"FAKE_TOOL_FAST_WITH", "--"},
                 {"FAKE_TOOL_SLEEP_MS", "300"},
                 {"FAKE_TOOL_HANG_MS", "120000"},
                 {"FAKE_TOOL_ESCAPE", escape},
                 {"FAKE_TOOL_BACKGROUND", "1"},
                 {"INTAKE_ENABLE_UNSTABLE", "1"}})));
        const auto start = std::chrono::steady_clock::now();
        suite.streams_end();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        expect_nothing_left();
        EXPECT_EQ(suite.status().code, 101u) << suite.out() << suite.err();
    }
}

// An ending nothing can catch: the tools end with the suite. Their homes stay.
TEST_F(Containment, ToolsEndWithASuiteThatIsKilled) {
    Background suite(program_request(suite_exe(), {"--test-threads", "3"},
                                     env({{"FAKE_TOOL_HANG_MS", "120000"}})));
    await_pids(3);
    ASSERT_TRUE(platform::kill_process_at_once(suite.id()));
    suite.streams_end();
    expect_no_tool_running();
    (void)suite.status();
}

// An uncaught failure while a tool runs: before the process aborts, the tool, what it left
// running and its home are gone, as after an interrupt.
TEST_F(Containment, AnUncaughtFailureEndsToolsAndRemovesHomes) {
    const RunResult run =
        run_program(sample_runner_exe(), {"--exact", "uncaught::while_a_tool_runs"},
                    env({{"SAMPLE_UNCAUGHT_WITH_TOOL", "2"},
                         {"FAKE_TOOL_HANG_MS", "120000"},
                         {"FAKE_TOOL_BACKGROUND", "1"}}));
    EXPECT_THAT(run.err, HasSubstr("failed while a tool ran")) << run.both();
    if (platform::running_on_windows()) {
        EXPECT_NE(run.exit_code(), 0u) << run.both();
    } else {
        ASSERT_TRUE(run.status.signal.has_value()) << run.both();
        EXPECT_EQ(platform::signal_name(*run.status.signal), "SIGABRT");
    }
    EXPECT_EQ(recorded_pids().size(), 2u);
    expect_nothing_left();
}

}  // namespace
}  // namespace intake::test
