// The programs under a limit of their address space: a case whose tool writes a large
// standard error and fails, reported in every format, and memory that runs out on the way to
// the report. Every such run ends with the status 101 and either the whole report or one line
// that says why there is none, never by an abort.
//
// The limit is set by the shell (ulimit -v) before it starts the program, so these tests need
// a POSIX shell. The sanitizers reserve terabytes of shadow memory, which no such limit
// admits, so their builds skip the limited runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/testing/system_info.hpp"
#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define INTAKE_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define INTAKE_SHADOW_MEMORY 1
#endif
#endif
#ifndef INTAKE_SHADOW_MEMORY
#define INTAKE_SHADOW_MEMORY 0
#endif

namespace intake::test {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::size_t mib = std::size_t{1} << 20;

const std::string out_of_memory_line =
    "error: io error when listing tests: Error { kind: OutOfMemory, code: none, message: \"out "
    "of memory while reporting the run\" }\n";

bool has_shell() {
    return !platform::running_on_windows() && fs::exists("/bin/sh");
}

// The program, started by a shell that first limits the address space to `limit` bytes.
RunResult run_limited(std::size_t limit, const fs::path& program,
                      const std::vector<std::string>& arguments, const EnvList& env) {
    std::vector<std::string> shell{"-c",
                                   "ulimit -v " + std::to_string(limit / 1024) + " && exec \"$@\"",
                                   "sh", path_to_utf8(program)};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return run_program("/bin/sh", shell, env);
}

class MemoryLimit : public ::testing::Test {
protected:
    void SetUp() override {
        if (!has_shell()) {
            GTEST_SKIP() << "no POSIX shell to limit the address space";
        }
        if (INTAKE_SHADOW_MEMORY) {
            GTEST_SKIP() << "a sanitizer's shadow memory does not fit any address-space limit";
        }
    }

    TempDir homes_;
};

// Before, the formats copied the output two or three times over and the main thread's
// std::bad_alloc ended the process by SIGABRT, without a summary. Now the output crosses from
// the tool to the report without a copy: 128 MiB of it fit in 512 MiB of address space with
// more than 150 MiB to spare, the tool's reading doubling its block included.
TEST_F(MemoryLimit, AFailingCaseWithALargeStandardErrorIsReportedWhole) {
    constexpr std::size_t flood = 128 * mib;
    struct Row {
        std::string format;
        std::string ending;
    };
    const std::vector<Row> rows = {
        {"pretty", R"(\ntest result: FAILED\. 0 passed; 1 failed; 0 ignored; 0 measured; )"
                   R"(2 filtered out; finished in [0-9.]+s\n\n$)"},
        {"terse", R"(\ntest result: FAILED\. 0 passed; 1 failed; 0 ignored; 0 measured; )"
                  R"(2 filtered out; finished in [0-9.]+s\n\n$)"},
        {"json", R"(\n\{ "type": "suite", "event": "failed", "passed": 0, "failed": 1, )"
                 R"("ignored": 0, "measured": 0, "filtered_out": 2, "exec_time": [0-9.e-]+ \}\n$)"},
        {"junit", R"(</testcase><system-out/><system-err/></testsuite></testsuites>\n$)"},
    };
    const EnvList env = {{"INTAKE_BIN_jex", path_to_utf8(fake_tool_exe())},
                         {"FAKE_TOOL_STDERR_BYTES", std::to_string(flood)},
                         {"FAKE_TOOL_STDERR", "jex: NEW-ALARM-SCHEDULED\\n"},
                         {"FAKE_TOOL_EXIT", "1"},
                         {"INTAKE_ENABLE_UNSTABLE", "1"},
                         {"TMPDIR", path_to_utf8(homes_.path())}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        const RunResult run = run_limited(
            512 * mib, suite_exe(),
            {"--exact", "stdin_body_accepted", "-Z", "unstable-options", "--format", row.format},
            env);
        EXPECT_FALSE(run.status.signal.has_value()) << *run.status.signal;
        EXPECT_EQ(run.exit_code(), 101u);
        EXPECT_EQ(run.err, "");
        // The failure notice holds the tool's whole standard error, its last line included.
        EXPECT_GE(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '.')), flood);
        EXPECT_THAT(run.out, HasSubstr("jex: NEW-ALARM-SCHEDULED"));
        // The report is complete: it ends as its format ends a failed run. Only the tail is
        // searched, a regular expression over the whole would take long.
        const std::string tail =
            run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 4096));
        EXPECT_TRUE(std::regex_search(tail, std::regex(row.ending))) << tail;
    }
}

// Judging a failure against the text the case expects takes copies of the message; a limit
// that admits the message but not those makes the case's own thread run out. Before, that
// thread ended without handing over its result and the run waited for it forever.
TEST_F(MemoryLimit, MemoryThatRunsOutOnACaseThreadEndsTheRunWithOneLine) {
    for (const std::string threads : {"1", "2"}) {
        SCOPED_TRACE("--test-threads " + threads);
        const RunResult run = run_limited(
            1024 * mib, sample_runner_exe(),
            {"--exact", "memory::large_failure_without_the_text", "--test-threads", threads},
            {{"SAMPLE_FAILURE_MIB", "300"}});
        EXPECT_FALSE(run.status.signal.has_value()) << *run.status.signal;
        EXPECT_EQ(run.exit_code(), 101u);
        EXPECT_THAT(run.err, EndsWith(out_of_memory_line));
        EXPECT_THAT(run.out, Not(HasSubstr("test result:")));
    }
}

// Needs no limit: the fixture's main thread fails to allocate as its run begins.
TEST(MemoryRunsOut, OnTheMainThreadTheRunEndsWithOneLine) {
    const RunResult run = run_program(sample_runner_exe(), {}, {{"SAMPLE_ALLOCATION_FAILS", "1"}});
    EXPECT_FALSE(run.status.signal.has_value()) << *run.status.signal;
    EXPECT_EQ(run.exit_code(), 101u);
    EXPECT_EQ(run.err, out_of_memory_line);
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace intake::test
