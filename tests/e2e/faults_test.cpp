// The programs under faults of their surroundings: report output or a log file that cannot
// be written, a tool that cannot be started, a temporary directory that cannot be written,
// a thread limit, and a tool that leaves locked things in its home for a user whom
// permission bits do stop.
//
// Most set-ups need a POSIX shell to arrange the descriptors and limits; they are skipped
// where there is none.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/system_info.hpp"
#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

// ThreadSanitizer's runtime takes SIGXFSZ over and ends the process even while the program
// ignores it, so the file-size-limit rows cannot pass in that build.
#if defined(__SANITIZE_THREAD__)
#define INTAKE_SIGXFSZ_IS_OURS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define INTAKE_SIGXFSZ_IS_OURS 0
#endif
#endif
#ifndef INTAKE_SIGXFSZ_IS_OURS
#define INTAKE_SIGXFSZ_IS_OURS 1
#endif

namespace intake::test {
namespace {

namespace fs = std::filesystem;

constexpr bool file_size_limit_testable = INTAKE_SIGXFSZ_IS_OURS;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string io_error = "error: io error when listing tests: ";
const std::string setup_failure = "a step that had to succeed returned an error: ";

bool has_shell() {
    return !platform::running_on_windows() && fs::exists("/bin/sh");
}

bool has_command(const std::string& name) {
    return run_program("/bin/sh", {"-c", "command -v " + name}).exit_code() == 0;
}

std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(path_to_utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A program and its arguments, with the environment it runs in.
struct Program {
    std::string label;
    std::vector<std::string> command;
    EnvList env;
};

// The suite running its cases against the fake tool, its homes in `temp`.
Program suite_run(const fs::path& temp, std::vector<std::string> arguments = {}) {
    std::vector<std::string> command{path_to_utf8(suite_exe())};
    command.insert(command.end(), arguments.begin(), arguments.end());
    EnvList env = {{"INTAKE_BIN_jex", path_to_utf8(fake_tool_exe())},
                   {"FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED"}};
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
        env.emplace_back(name, path_to_utf8(temp));
    }
    return {"suite " + ::testing::PrintToString(arguments), command, env};
}

// The program with one variable set, replacing an earlier value.
Program with_env(Program program, const std::string& name, const std::string& value) {
    std::erase_if(program.env, [&](const auto& entry) { return entry.first == name; });
    program.env.emplace_back(name, value);
    return program;
}

RunResult run_directly(const Program& program) {
    return run_program(program.command.front(),
                       std::vector<std::string>(program.command.begin() + 1, program.command.end()),
                       program.env);
}

Program sample_run(std::vector<std::string> arguments) {
    std::vector<std::string> command{path_to_utf8(sample_runner_exe())};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return {"sample runner " + ::testing::PrintToString(arguments),
            command,
            {{"INTAKE_ENABLE_UNSTABLE", "1"}}};
}

// Runs `script` in the shell with the program's command line as "$@"; the script reports
// the program's status on standard error as "status N" (128 + N for a signal).
RunResult run_in_shell(const std::string& script, const Program& program) {
    std::vector<std::string> arguments{"-c", script, "sh"};
    arguments.insert(arguments.end(), program.command.begin(), program.command.end());
    return run_program("/bin/sh", arguments, program.env);
}

std::optional<int> reported_status(const RunResult& run) {
    const auto at = run.err.rfind("status ");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(run.err.substr(at + 7));
}

// The program ended by itself with 101 after exactly one I/O error line naming `error`.
void expect_io_error(const RunResult& run, const std::string& error) {
    EXPECT_EQ(reported_status(run), 101) << run.err;
    EXPECT_EQ(count_of(run.err, io_error), 1u) << run.err;
    const auto at = run.err.find(io_error);
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
    EXPECT_THAT(line, StartsWith(io_error + "Error { "));
    EXPECT_THAT(line, HasSubstr(error));
    EXPECT_THAT(line, EndsWith(" }"));
}

class ReportFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!has_shell()) {
            GTEST_SKIP() << "no POSIX shell to arrange the standard streams";
        }
    }

    std::vector<Program> programs() const {
        return {
            suite_run(homes_.path()),
            suite_run(homes_.path(), {"--list"}),
            sample_run({"--format", "terse"}),
            sample_run({"-Z", "unstable-options", "--format", "json"}),
            sample_run({"-Z", "unstable-options", "--format", "junit"}),
        };
    }

    TempDir homes_;
    TempDir scratch_;
};

TEST_F(ReportFaults, UnwritableStandardOutputEndsTheRunWithTheIoError) {
    const std::string fifo = path_to_utf8(scratch_ / "reader-gone");
    struct Setup {
        std::string what;
        std::string script;
        std::string error;
    };
    std::vector<Setup> setups = {
        {"closed", R"(exec >&-; "$@"; echo "status $?" >&2)", "code: 9,"},
        {"full device", R"("$@" >/dev/full; echo "status $?" >&2)", "kind: StorageFull"},
        // The reader closes its end and only then lets the program start: no race.
        {"pipe whose reader has gone",
         "rm -f '" + fifo + "'; mkfifo '" + fifo + "'; " + R"({ read -r go <')" + fifo +
             R"('; "$@"; echo "status $?" >&2; } | )" + R"({ exec 0<&-; echo go >')" + fifo +
             "'; }",
         "kind: BrokenPipe"},
        // Past the file-size limit a write fails with EFBIG, where the default is a signal.
        {"file at the size limit",
         R"(ulimit -f 0; "$@" >')" + path_to_utf8(scratch_ / "out") + R"('; echo "status $?" >&2)",
         "code: 27,"},
    };
    if (!file_size_limit_testable) {
        setups.pop_back();
    }
    for (const Setup& setup : setups) {
        for (const Program& program : programs()) {
            SCOPED_TRACE(setup.what + ", " + program.label);
            const RunResult run = run_in_shell(setup.script, program);
            expect_io_error(run, setup.error);
            EXPECT_EQ(entries_of(homes_.path()), std::vector<std::string>{});
        }
    }
}

TEST_F(ReportFaults, ALogFileThatCannotBeWrittenEndsTheRunWithTheIoError) {
    const std::string log = path_to_utf8(scratch_ / "run.log");
    struct Row {
        std::string what;
        std::string script;
        Program program;
        std::string error;
    };
    const std::string plain = R"("$@" >/dev/null; echo "status $?" >&2)";
    std::vector<Row> rows = {
        {"full device, suite", plain, suite_run(homes_.path(), {"--logfile", "/dev/full"}),
         "kind: StorageFull"},
        {"full device, listing", plain,
         suite_run(homes_.path(), {"--list", "--logfile", "/dev/full"}), "kind: StorageFull"},
        {"full device, sample runner", plain, sample_run({"pass::", "--logfile", "/dev/full"}),
         "kind: StorageFull"},
        // The limit (one block) is reached after some lines: the log stops mid-run.
        {"size limit mid-run", R"(ulimit -f 1; "$@" >/dev/null; echo "status $?" >&2)",
         sample_run({"--logfile", log}), "code: 27,"},
    };
    if (!file_size_limit_testable) {
        rows.pop_back();
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const RunResult run = run_in_shell(row.script, row.program);
        expect_io_error(run, row.error);
    }
    if (file_size_limit_testable) {
        // The log was written up to the limit, then the run stopped.
        const std::string written = read_file(scratch_ / "run.log");
        EXPECT_GT(written.size(), 0u);
        EXPECT_LE(written.size(), 1024u);
    }
}

// A run writes a case's log line before its report, a listing its line before the log's: what
// the console shows when the log file fails at its first line.
TEST_F(ReportFaults, TheLogFileFailsBeforeARunsReportButAfterAListingsLine) {
    const std::string script = R"("$@"; echo "status $?" >&2)";
    const RunResult run = run_in_shell(
        script, suite_run(homes_.path(), {"--test-threads", "1", "--logfile", "/dev/full"}));
    expect_io_error(run, "kind: StorageFull");
    EXPECT_EQ(run.out, "\nrunning 3 tests\ntest message_file_body_accepted ... ");

    const RunResult listing =
        run_in_shell(script, suite_run(homes_.path(), {"--list", "--logfile", "/dev/full"}));
    expect_io_error(listing, "kind: StorageFull");
    EXPECT_EQ(listing.out, "message_file_body_accepted: test\n");
}

// Fail-fast and an I/O error stop the run with cases still running; those cases' homes
// stay behind today, since the process ends without waiting for them.
TEST_F(ReportFaults, AbandonedCasesLeaveNoHomeBehind) {
    Program program = suite_run(homes_.path(), {"--logfile", "/dev/full"});
    program.env.emplace_back("FAKE_TOOL_SLEEP_MS", "200");
    for (int i = 0; i < 5; ++i) {
        const RunResult run = run_in_shell(R"("$@" >/dev/null; echo "status $?" >&2)", program);
        expect_io_error(run, "kind: StorageFull");
    }
    EXPECT_EQ(entries_of(homes_.path()), std::vector<std::string>{});
}

// The setup failure of every case, as the failure notice shows it after the case's name.
std::vector<std::string> setup_messages(const RunResult& run) {
    std::vector<std::string> messages;
    for (std::size_t at = run.out.find(") panicked at "); at != std::string::npos;
         at = run.out.find(") panicked at ", at + 1)) {
        const std::size_t start = run.out.find(":\n", at) + 2;
        messages.push_back(run.out.substr(start, run.out.find('\n', start) - start));
    }
    return messages;
}

void expect_all_cases_failed(const RunResult& run, const std::string& head,
                             const std::string& detail) {
    EXPECT_EQ(run.exit_code(), 101u) << run.both();
    EXPECT_FALSE(run.status.signal.has_value());
    EXPECT_THAT(run.out, HasSubstr("test result: FAILED. 0 passed; 3 failed;"));
    const auto messages = setup_messages(run);
    EXPECT_EQ(messages.size(), 3u) << run.out;
    for (const std::string& message : messages) {
        EXPECT_THAT(message, StartsWith(head));
        EXPECT_THAT(message, HasSubstr(detail));
    }
}

TEST(ToolFaults, AToolThatCannotBeStartedFailsEveryCase) {
    TempDir place;
    TempDir homes;
    write_file(place / "not-executable", "#!/bin/sh\nexit 0\n");
    write_file(place / "not-a-program", std::string("garbage\0\1\2", 10));
    fs::permissions(place / "not-a-program",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    struct Row {
        std::string what;
        fs::path tool;
        std::string head;
        std::string detail;
        bool posix_only;
    };
    const std::vector<Row> rows = {
        {"missing", place / "nothing-here", setup_failure, "kind: NotFound", false},
        {"not executable", place / "not-executable", "spawn jex: Error { ",
         "kind: PermissionDenied", true},
        {"not a program", place / "not-a-program", "spawn jex: Error { ", "code: 8,", true},
    };
    for (const Row& row : rows) {
        if (row.posix_only && platform::running_on_windows()) {
            continue;
        }
        SCOPED_TRACE(row.what);
        const RunResult run =
            run_directly(with_env(suite_run(homes.path(), {"--test-threads", "1"}),
                                  "INTAKE_BIN_jex", path_to_utf8(row.tool)));
        expect_all_cases_failed(run, row.head, row.detail);
        for (const std::string& message : setup_messages(run)) {
            EXPECT_THAT(message, HasSubstr(path_to_utf8(row.tool.filename())));
        }
        EXPECT_EQ(entries_of(homes.path()), std::vector<std::string>{});
    }
}

TEST(TemporaryDirectoryFaults, ATemporaryDirectoryThatIsNoDirectoryIsASetupFailure) {
    TempDir place;
    write_file(place / "a-file", "not a directory\n");
    struct Row {
        std::string what;
        fs::path temp;
    };
    const std::vector<Row> rows = {
        {"a regular file", place / "a-file"},
        {"a missing path", place / "missing" / "deeper"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const RunResult run = run_directly(suite_run(row.temp, {"--test-threads", "1"}));
        expect_all_cases_failed(run, setup_failure, path_to_utf8(row.temp.filename()));
    }
    EXPECT_EQ(entries_of(place.path()), std::vector<std::string>{"a-file"});
}

// Permission bits do not stop the superuser, so these faults run as the unprivileged user
// "nobody" when the tests run as root (through setpriv), and as the current user otherwise.
class UnprivilegedFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!has_shell()) {
            GTEST_SKIP() << "no POSIX shell to change the user";
        }
        const RunResult id = run_program("/bin/sh", {"-c", "id -u"});
        if (id.out == "0\n") {
            if (!has_command("setpriv")) {
                GTEST_SKIP() << "running as root without setpriv to drop the privileges";
            }
            prefix_ = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        }
        // The build must be reachable for that user: every program the tests start, including
        // the tool the suite looks up by path (a clone inside a folder only root may enter is
        // not, whatever starting a program there managed).
        const RunResult probe = run(sample_run({"--list", "--exact", "pass::plain"}));
        const Program reachable{"reachability",
                                {"/bin/sh", "-c", R"(for f; do [ -x "$f" ] || exit 1; done)", "sh",
                                 path_to_utf8(sample_runner_exe()), path_to_utf8(suite_exe()),
                                 path_to_utf8(fake_tool_exe())},
                                {}};
        const RunResult reached = run(reachable);
        if (reported_status(probe) != 0 || reported_status(reached) != 0) {
            GTEST_SKIP() << "the programs cannot run as an unprivileged user here: " << probe.both()
                         << reached.both();
        }
        // A place where that user may create its homes.
        fs::permissions(homes_.path(), fs::perms::all);
    }

    RunResult run(const Program& program, std::vector<std::string> limits = {}) const {
        std::vector<std::string> arguments = prefix_;
        if (!limits.empty()) {
            arguments.push_back("prlimit");
            arguments.insert(arguments.end(), limits.begin(), limits.end());
            arguments.push_back("--");
        }
        arguments.insert(arguments.end(), program.command.begin(), program.command.end());
        const std::string script = R"("$@"; echo "status $?" >&2)";
        arguments.insert(arguments.begin(), {"-c", script, "sh"});
        return run_program("/bin/sh", arguments, program.env);
    }

    std::vector<std::string> prefix_;
    TempDir homes_;
};

TEST_F(UnprivilegedFaults, AReadOnlyTemporaryDirectoryIsASetupFailure) {
    const fs::path locked = homes_ / "read-only";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    const RunResult result = run(suite_run(locked, {"--test-threads", "1"}));
    EXPECT_EQ(reported_status(result), 101) << result.both();
    const auto messages = setup_messages(result);
    EXPECT_EQ(messages.size(), 3u) << result.out;
    for (const std::string& message : messages) {
        EXPECT_THAT(message, StartsWith(setup_failure + "Error { kind: PermissionDenied"));
        EXPECT_THAT(message, HasSubstr(path_to_utf8(locked / ".tmp")));
    }
    EXPECT_EQ(entries_of(locked), std::vector<std::string>{});
}

TEST_F(UnprivilegedFaults, LockedThingsTheToolLeavesAreRemovedWithItsHome) {
    TempDir outside;
    write_file(outside / "keep.txt", "still here\n");
    Program program = suite_run(homes_.path());
    program.env.emplace_back("FAKE_TOOL_LEAVE", "files,dirs,readonly,symlink");
    program.env.emplace_back("FAKE_TOOL_LINK_TARGET", path_to_utf8(outside.path()));
    const RunResult result = run(program);
    // The rejecting case fails on the tool's success; what matters is the homes.
    EXPECT_EQ(reported_status(result), 101) << result.both();
    EXPECT_THAT(result.out, HasSubstr("test stdin_body_accepted ... ok"));
    EXPECT_THAT(result.out, HasSubstr("test message_file_body_accepted ... ok"));
    EXPECT_EQ(entries_of(homes_.path()), std::vector<std::string>{});
    EXPECT_EQ(read_file(outside / "keep.txt"), "still here\n");
}

TEST_F(UnprivilegedFaults, AThreadLimitRunsTheCasesOnTheLoopThread) {
    if (!has_command("prlimit")) {
        GTEST_SKIP() << "no prlimit to set the limit with";
    }
    // One process of that user and no thread more: every case thread is refused, and with
    // more cases than threads so is every launcher.
    for (const char* threads : {"4", "2"}) {
        const RunResult sample =
            run(sample_run({"pass::", "fail::plain", "--test-threads", threads}), {"--nproc=1"});
        EXPECT_EQ(reported_status(sample), 101) << threads << "\n" << sample.both();
        EXPECT_THAT(sample.out, HasSubstr("test pass::plain ... ok\n"));
        EXPECT_THAT(sample.out, HasSubstr("test pass::prints ... ok\n"));
        EXPECT_THAT(sample.out, HasSubstr("test result: FAILED. 2 passed; 1 failed;"));
        EXPECT_THAT(sample.out, HasSubstr("thread 'main' ("));
        EXPECT_THAT(sample.out, Not(HasSubstr("thread 'fail::plain'")));
    }

    // The suite's cases cannot start the tool either, and say so; their homes still go.
    const RunResult suite = run(suite_run(homes_.path()), {"--nproc=1"});
    EXPECT_EQ(reported_status(suite), 101) << suite.both();
    const auto messages = setup_messages(suite);
    EXPECT_EQ(messages.size(), 3u) << suite.out;
    for (const std::string& message : messages) {
        EXPECT_THAT(message, StartsWith("spawn jex: Error { kind: WouldBlock"));
    }
    EXPECT_EQ(entries_of(homes_.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace intake::test
