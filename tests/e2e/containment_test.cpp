// A tool that misbehaves cannot make the suite run another program, wait forever, leave
// processes or homes behind, or outlive an early stop or an interrupt.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "platform/process_probe.hpp"
#include "platform/testing/system_info.hpp"
#include "suite/tool_location.hpp"
#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace intake::test {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;

const std::string two_passed = "test result: FAILED. 2 passed; 1 failed;";

bool has_shell() {
    return !platform::running_on_windows() && fs::exists("/bin/sh");
}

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
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(homes_.path())) {
            left.push_back(path_to_utf8(entry.path().filename()));
        }
        EXPECT_THAT(left, ::testing::IsEmpty()) << "homes left behind";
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
// when the tools end, and the children are ended with them.
TEST_F(Containment, WhatAToolLeavesRunningEndsWithIt) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = run_suite({}, {{"FAKE_TOOL_BACKGROUND", "1"}});
    // The children would go on for two minutes; the run must not wait for them.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_THAT(run.out, HasSubstr(two_passed)) << run.both();
    EXPECT_EQ(recorded_pids().size(), 6u);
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

// An interrupt while the tools run: every tool group is ended, every home removed, and the
// suite dies of that signal after saying so.
TEST_F(Containment, AnInterruptEndsEverythingAndTheSuite) {
    if (!has_shell()) {
        GTEST_SKIP() << "no POSIX shell to send the signals";
    }
    for (const char* signal : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        clear_pids();
        auto suite = platform::ChildProcess::spawn(
            program_request(suite_exe(), {"--test-threads", "3"},
                            env({{"FAKE_TOOL_HANG_MS", "120000"}, {"FAKE_TOOL_BACKGROUND", "1"}})));
        ASSERT_TRUE(suite.ok()) << suite.error().debug();
        text::ByteBuffer out;
        text::ByteBuffer err;
        std::thread exchange([&] { (void)suite->exchange({}, out, err); });
        // Joined on every way out, a failed check's included.
        struct Joined {
            std::thread& thread;
            ~Joined() {
                if (thread.joinable()) {
                    thread.join();
                }
            }
        } joined{exchange};
        // Three tools, each with its child.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (recorded_pids().size() < 6 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(recorded_pids().size(), 6u);
        run_program("/bin/sh",
                    {"-c", "kill -" + std::string(signal) + " " + std::to_string(suite->id())});
        exchange.join();
        const auto status = suite->wait();
        ASSERT_TRUE(status.ok());
        ASSERT_TRUE(status->signal.has_value()) << out.view() << err.view();
        EXPECT_EQ(platform::signal_name(*status->signal), "SIG" + std::string(signal));
        EXPECT_THAT(std::string(err.view()), EndsWith("error: interrupted\n"));
        expect_nothing_left();
    }
}

}  // namespace
}  // namespace intake::test
