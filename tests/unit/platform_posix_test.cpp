/*
 * Runs the platform layer against the real system: child processes, a console write, files,
 * environment, threads and process information. Child process tests mostly go through run_shell,
 * which passes the child to finish to be fed and drained by three threads, or through
 * exchange_with_shell, where a single exchange call does that work under a Watchdog. Tests that
 * create files do so below a ScratchDirectory, deleted when it leaves scope. Several tests change
 * state of the whole process, such as environment variables, the umask, a signal handler or
 * descriptor 2, and undo it afterwards, so they must not run beside other tests in the same
 * process.
 */
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "platform/filesystem.hpp"
#include "platform/process.hpp"
#include "platform/process_info.hpp"
#include "platform/testing/tree_removal.hpp"
#include "platform/thread.hpp"
#include "tests/support/run_program.hpp"

extern char** environ;

namespace intake::platform {
namespace {

// The span only borrows the characters, so the text must outlive every use of the result. String
// literals and named strings do; a temporary std::string lasts only to the end of the full
// expression.
std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Text of at least `size` bytes that shows where a copy went wrong.
std::string lines_of_text(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

// What a child left behind. run_shell returns a default one when the spawn fails, and stdin_ok is
// true in that too, so it says nothing on its own about whether a child ran.
struct Finished {
    ExitStatus status;
    std::string out;
    std::string err;
    bool stdin_ok = true;
};

// Feeds and drains the child concurrently, as the tool run does, so that neither side blocks.
Finished finish(ChildProcess& child, std::string input) {
    Finished result;
    std::thread writer([&] {
        // A failed write is recorded, not checked here, because a child may rightly exit without
        // reading all its input. Tests that need the whole input taken look at stdin_ok.
        result.stdin_ok = child.stdin_pipe().write_all(bytes_of(input)).has_value();
        // Closing gives the child its end of file. Without it a script such as cat would never
        // finish, and both readers would wait along with it.
        child.stdin_pipe().close();
    });
    std::thread out_reader(
        [&] { EXPECT_TRUE(test::read_to_end(child.stdout_pipe(), result.out).has_value()); });
    std::thread err_reader(
        [&] { EXPECT_TRUE(test::read_to_end(child.stderr_pipe(), result.err).has_value()); });
    // The writer has to be done with the pipe first, since wait() closes stdin too and would do so
    // from this thread. The readers are joined only after the wait: a child with more output than
    // a pipe holds cannot exit unless they keep draining.
    writer.join();
    auto status = child.wait();
    out_reader.join();
    err_reader.join();
    // The streamed part is evaluated only when the check fails, so error() is not called on a
    // status that holds a value. The same pattern is used throughout.
    EXPECT_TRUE(status.has_value()) << status.error().debug();
    if (status) {
        result.status = *status;
    }
    return result;
}

Finished run_shell(const std::string& script, std::vector<std::string> extra = {},
                   std::vector<std::pair<std::string, std::string>> overrides = {},
                   std::string input = {}) {
    ChildSpec request;
    request.program = "/bin/sh";
    // After -c and the script, the shell takes the next word as $0. The placeholder "sh" fills
    // that place, so "$@" in the script is exactly what extra holds.
    request.arguments = {"-c", script, "sh"};
    request.arguments.insert(request.arguments.end(), extra.begin(), extra.end());
    request.environment_overrides = std::move(overrides);
    auto child = ChildProcess::spawn(request);
    EXPECT_TRUE(child.has_value()) << child.error().debug();
    // ASSERT macros return without a value and so cannot be used in a function that returns one.
    // EXPECT records the failure and this return keeps the missing child from being used.
    if (!child) {
        return {};
    }
    return finish(*child, std::move(input));
}

// A fresh directory below the temporary base, removed again by the test's end.
class ScratchDirectory {
public:
    ScratchDirectory() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and path_
        // may be set only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "posix-test-XXXXXX");
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
    }
    ~ScratchDirectory() {
        // chmod first: a failed remove_tree test must not leave undeletable leftovers.
        std::error_code ec;
        // The error_code forms keep exceptions out of the destructor; a failed increment turns the
        // iterator into the end iterator and stops the loop. The chmod in the body comes before
        // the increment, so a locked directory is open again by the time the iterator descends
        // into it.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // is_directory follows links, and so does chmod. Without the symlink test, a link to a
            // directory would have the permissions of its target changed, even outside the scratch
            // tree.
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                ::chmod(it->path().c_str(), 0700);
            }
        }
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// ---- processes ----

TEST(PosixChildProcess, ArgumentsArriveOneByOneWithSpacesAndEmptyOnes) {
    // The brackets make an empty argument visible as [] and keep the two inner spaces countable.
    // The "*" would turn into file names if the arguments were ever joined and expanded by a
    // shell.
    auto run = run_shell(R"(for a in "$@"; do printf '[%s]' "$a"; done)",
                         {"C:/Program Files/Git/gsd-plan-phase 19", "", "two  spaces", "*"});
    EXPECT_EQ(run.out, "[C:/Program Files/Git/gsd-plan-phase 19][][two  spaces][*]");
    EXPECT_TRUE(run.status.success());
}

TEST(PosixChildProcess, OverridesReplaceAndAddWhileTheRestIsInherited) {
    ::setenv("INTAKE_POSIX_TEST_REPLACED", "inherited", 1);
    ::setenv("INTAKE_POSIX_TEST_KEPT", "kept", 1);
    // Reading the variable shows one value only, even if the child's environment held the name
    // twice. Counting the entries with grep tells the difference: 1 when the override replaced the
    // inherited entry, 2 when it was merely added.
    auto run = run_shell(
        R"(printf '%s|%s|%s|' "$INTAKE_POSIX_TEST_REPLACED" "$INTAKE_POSIX_TEST_KEPT" "$INTAKE_POSIX_TEST_NEW"; env | grep -c '^INTAKE_POSIX_TEST_REPLACED=')",
        {}, {{"INTAKE_POSIX_TEST_REPLACED", "over ridden"}, {"INTAKE_POSIX_TEST_NEW", "added"}});
    EXPECT_EQ(run.out, "over ridden|kept|added|1\n");
    // The overrides reach the child only.
    EXPECT_STREQ(std::getenv("INTAKE_POSIX_TEST_REPLACED"), "inherited");
    EXPECT_EQ(std::getenv("INTAKE_POSIX_TEST_NEW"), nullptr);
    ::unsetenv("INTAKE_POSIX_TEST_REPLACED");
    ::unsetenv("INTAKE_POSIX_TEST_KEPT");
}

TEST(PosixChildProcess, StdinIsFedAndBothStreamsAreReadWhole) {
    // More than any pipe buffer in every direction at once.
    std::string input;
    // This comes to 2,288,890 bytes: six fixed characters in each of 200,000 lines plus 1,088,890
    // digits.
    for (int i = 0; i < 200000; ++i) {
        input += "line " + std::to_string(i) + "\n";
    }
    auto run =
        run_shell("cat; head -c 3000000 /dev/zero | tr '\\0' e >&2; printf end >&2", {}, {}, input);
    EXPECT_TRUE(run.stdin_ok);
    EXPECT_EQ(run.out, input);
    // tr turns the 3,000,000 zero bytes into the letter e and printf adds the three of "end". The
    // last four characters are therefore the final e of the bulk followed by "end", which shows
    // that nothing was cut at the seam.
    ASSERT_EQ(run.err.size(), 3000003u);
    EXPECT_EQ(run.err.substr(run.err.size() - 4), "eend");
}

// The outcome of reading is kept for each stream apart from its text, because one stream may fail
// while the other is still read to its end.
struct Exchanged {
    StreamReads reads;
    std::string out;
    std::string err;
    ExitStatus status;
};

// Ends the test program with a message unless dismissed in time: a stalled exchange would
// otherwise hang it until its time limit, with nothing to say which case stalled.
class Watchdog {
public:
    explicit Watchdog(const char* what)
        : thread_([this, what] {
              std::unique_lock lock(mutex_);
              // wait_for returns false only if done_ is still false after 120 seconds. Checking
              // the flag covers a dismissal that came before this thread began to wait, as well as
              // spurious wake-ups.
              if (!dismissed_.wait_for(lock, std::chrono::seconds(120), [this] { return done_; })) {
                  std::fprintf(stderr, "%s did not end within 120 s\n", what);
                  std::fflush(stderr);
                  exit_immediately(1);
              }
          }) {}
    ~Watchdog() {
        {
            // Setting the flag under the lock keeps the notification from falling between the
            // thread's look at done_ and its going to sleep. It would be lost there, and the join
            // below would last until the time limit.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        dismissed_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable dismissed_;
    bool done_ = false;
    // Must stay the last member: members are initialised in this order, and the thread uses the
    // mutex, the condition variable and the flag as soon as it starts.
    std::thread thread_;
};

Exchanged exchange_with_shell(const std::string& script, const std::string& input,
                              const std::function<void(ChildProcess&)>& prepare = {}) {
    ChildSpec request;
    request.program = "/bin/sh";
    request.arguments = {"-c", script};
    auto child = ChildProcess::spawn(request);
    EXPECT_TRUE(child.has_value()) << child.error().debug();
    if (!child) {
        return {};
    }
    // Runs between spawn and exchange, so a test can replace one of the child's pipes before any
    // data moves.
    if (prepare) {
        prepare(*child);
    }
    Exchanged result;
    {
        // Lives only as long as this block, so it guards the exchange but not the wait after it.
        // Its destructor dismisses and joins the thread.
        Watchdog watchdog("an exchange with a child");
        text::ByteBuffer out;
        text::ByteBuffer err;
        result.reads = child->exchange(bytes_of(input), out, err);
        // Both texts are copied into strings here, before the buffers they are viewed in go out of
        // scope.
        result.out = out.view();
        result.err = err.view();
    }
    auto status = child->wait();
    EXPECT_TRUE(status.has_value()) << status.error().debug();
    if (status) {
        result.status = *status;
    }
    return result;
}

TEST(PosixChildProcess, ExchangeServesAChildInWhateverOrderItReadsAndWrites) {
    // 4 MiB, far more than a pipe takes by default. Writing all the input before reading anything
    // would block against cat, which stops reading once its own output pipe is full.
    const std::string input = lines_of_text(std::size_t{4} << 20);
    struct Case {
        const char* script;
        std::string out;
        std::size_t err_size;
    };
    // The 67108864 bytes asked of head are the 64 << 20 expected as err_size. In the third case
    // the shell closes its input, then sleeps for 0.2 s, so that feeding is refused well before
    // "after" is printed.
    const Case cases[] = {
        {"cat", input, 0},
        // All of standard error, far more than its pipe holds, before a byte of input is read.
        {"head -c 67108864 /dev/zero >&2; cat", input, std::size_t{64} << 20},
        // Its input is gone while it still writes: the refused feeding ends, the reading not.
        {"exec 0<&-; sleep 0.2; printf after", "after", 0},
        {"exit 0", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto run = exchange_with_shell(c.script, input);
        EXPECT_TRUE(run.reads.out.has_value() && run.reads.err.has_value());
        // Compared with == inside EXPECT_TRUE so that a mismatch reports a size and does not print
        // two texts of 4 MiB each.
        EXPECT_TRUE(run.out == c.out) << run.out.size() << " bytes on standard output";
        EXPECT_EQ(run.err.size(), c.err_size);
        EXPECT_TRUE(run.status.success());
    }
    // Without input, standard input is closed at once, or cat would never end.
    const auto empty = exchange_with_shell("cat; printf end >&2", "");
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "end");
}

TEST(PosixChildProcess, ExchangeGoesOnWhenItsWaitIsInterrupted) {
    struct sigaction action {};
    // A handler that does nothing is still needed. An ignored signal interrupts no system call,
    // and the default action of SIGUSR1 would end the process.
    action.sa_handler = [](int) {};
    // No SA_RESTART, and poll is never restarted anyway: every signal interrupts it.
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &saved), 0);
    // The signal is aimed at this very thread. Sent to the process as a whole, it could be
    // delivered to the interrupter and leave the exchange undisturbed.
    const pthread_t exchanging = ::pthread_self();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        while (!done) {
            ::pthread_kill(exchanging, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // A signal about every 2 ms during a sleep of 0.3 s makes well over a hundred interruptions
    // possible before the first byte comes back. The helper's spawn and wait run under the same
    // signals.
    const auto run = exchange_with_shell("sleep 0.3; cat; printf end >&2", "input");
    // The interrupter has to be stopped and joined before the old handler returns below. A late
    // SIGUSR1 meeting the default action would kill the test program.
    done = true;
    interrupter.join();
    ::sigaction(SIGUSR1, &saved, nullptr);
    EXPECT_TRUE(run.reads.out.has_value() && run.reads.err.has_value());
    EXPECT_EQ(run.out, "input");
    EXPECT_EQ(run.err, "end");
}

// The script sends its input to standard error only, so nothing is lost by swapping the stdout
// reader for one on a directory. read() fails there with EISDIR, expected as IsADirectory, while
// the text on the other stream proves that feeding and reading went on after that failure.
TEST(PosixChildProcess, ExchangeReportsAFailedStreamAndReadsTheOther) {
    // A directory is always ready to read and every read of it fails.
    const auto run = exchange_with_shell("cat >&2", "to standard error", [](ChildProcess& child) {
        const int directory = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(directory, 0);
        child.stdout_pipe() = PipeReader(directory);
    });
    ASSERT_FALSE(run.reads.out.has_value());
    EXPECT_EQ(run.reads.out.error().kind, ErrorKind::IsADirectory);
    EXPECT_TRUE(run.reads.err.has_value());
    EXPECT_EQ(run.err, "to standard error");
}

TEST(PosixChildProcess, ExitCodesAndSignalsAreTold) {
    auto exited = run_shell("exit 3");
    EXPECT_EQ(exited.status.code, 3u);
    EXPECT_FALSE(exited.status.signal);
    EXPECT_FALSE(exited.status.success());

    // $$ is the shell itself, so the spawned process dies by the signal. Killing a child of the
    // shell instead would give an ordinary exit code chosen by the shell.
    auto killed = run_shell("kill -KILL $$");
    ASSERT_TRUE(killed.status.signal);
    EXPECT_EQ(*killed.status.signal, SIGKILL);
    EXPECT_EQ(signal_name(*killed.status.signal), "SIGKILL");
    // A death by signal must not look like success to a caller that reads only the code, hence a
    // code other than 0 is required here as well.
    EXPECT_NE(killed.status.code, 0u);
    EXPECT_FALSE(killed.status.success());

    EXPECT_EQ(signal_name(SIGSEGV), "SIGSEGV");
    // A number without a known name comes back as its digits.
    EXPECT_EQ(signal_name(12345), "12345");
}

TEST(PosixChildProcess, StartFailuresAreErrorsNotExitCodes) {
    ScratchDirectory scratch;
    const auto not_executable = scratch.path() / "plain-file";
    // The content is a valid script, so the lack of an execute bit is the only reason left for the
    // start to fail. That holds for root too, who also needs at least one such bit.
    ASSERT_TRUE(write_file(not_executable, bytes_of("#!/bin/sh\nexit 0\n")).has_value());
    struct Case {
        std::filesystem::path program;
        ErrorKind kind;
    };
    const Case cases[] = {
        {scratch.path() / "no-such-program", ErrorKind::NotFound},
        {"intake-no-such-program-on-path", ErrorKind::NotFound},
        {not_executable, ErrorKind::PermissionDenied},
    };
    // A search meeting a directory it may not enter reports that instead, as execvp does.
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/usr/bin:/bin", 1);
    for (const auto& c : cases) {
        ChildSpec request;
        request.program = c.program;
        // Set for all three cases, but a name with a slash is not looked up on PATH. The two
        // scratch paths thus test a direct start, and only the bare name tests the search.
        request.search_path = true;
        auto child = ChildProcess::spawn(request);
        ASSERT_FALSE(child.has_value()) << c.program;
        EXPECT_EQ(child.error().kind, c.kind) << child.error().debug();
        // The error names the program as it was requested, not one of the candidates tried along
        // PATH.
        EXPECT_EQ(child.error().path, c.program);
    }
    ::setenv("PATH", saved_path.c_str(), 1);
}

TEST(PosixChildProcess, ProgramWithoutSlashIsSearchedOnPathOnlyWhenAsked) {
    ChildSpec request;
    request.program = "sh";
    request.arguments = {"-c", "printf found"};
    // Taken as a file of the current directory, where there is none by that name.
    auto local = ChildProcess::spawn(request);
    ASSERT_FALSE(local.has_value());
    EXPECT_EQ(local.error().kind, ErrorKind::NotFound);
    // Only this flag differs from the failed attempt above, so the result of the second spawn
    // depends on the search alone.
    request.search_path = true;
    auto child = ChildProcess::spawn(request);
    ASSERT_TRUE(child.has_value()) << child.error().debug();
    EXPECT_EQ(finish(*child, "").out, "found");
}

// /proc/self is the ls process. Descriptors that reach the shell without close-on-exec pass on to
// ls, so a leak from the test program shows up as an additional number in the set.
std::set<std::string> fds_seen_by_child() {
    auto run = run_shell("ls /proc/self/fd");
    std::set<std::string> fds;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        fds.insert(line);
    }
    return fds;
}

TEST(PosixChildProcess, ChildHoldsOnlyItsThreeStreams) {
    // One descriptor of ours and one a careless library opened without close-on-exec.
    int other_pipe[2];
    ASSERT_EQ(::pipe2(other_pipe, O_CLOEXEC), 0);
    // Lacking O_CLOEXEC, this descriptor would survive into the child on its own. Spawning has to
    // keep it out, whereas the pipe above carries the flag already.
    const int careless = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(careless, 0);
    // 3 is the directory ls itself opens to list.
    const std::set<std::string> expected = {"0", "1", "2", "3"};
    EXPECT_EQ(fds_seen_by_child(), expected);
    ::close(careless);
    ::close(other_pipe[0]);
    ::close(other_pipe[1]);

    // Spawns from three threads at once: no child may catch a sibling's pipe end.
    std::vector<std::thread> threads;
    std::atomic<int> leaks{0};
    for (int t = 0; t < 3; ++t) {
        // 45 spawns in all. Each creates pipes while the other threads may be starting children of
        // their own, which is when a descriptor could slip into the wrong child. One left-over
        // write end would also keep a sibling's reader from seeing end of file.
        threads.emplace_back([&] {
            for (int i = 0; i < 15; ++i) {
                if (fds_seen_by_child() != expected) {
                    ++leaks;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(leaks.load(), 0);
}

TEST(PosixChildProcess, ChildGetsDefaultSigpipeAndWritesToAGoneReaderFail) {
    // SigIgn is a hex mask; bit 12 is SIGPIPE (13).
    auto run = run_shell("grep SigIgn /proc/self/status");
    const auto tab = run.out.find('\t');
    ASSERT_NE(tab, std::string::npos) << run.out;
    // The line is "SigIgn:", a tab and the mask in hexadecimal, with signal n at bit n - 1, so
    // SIGPIPE is tested with 0x1000. An ignored signal stays ignored across exec, so a parent that
    // ignores SIGPIPE would pass this on unless the spawn resets it.
    const unsigned long long ignored = std::stoull(run.out.substr(tab + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << run.out;

    ChildSpec request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "exec 0<&-"};
    auto child = ChildProcess::spawn(request);
    ASSERT_TRUE(child.has_value());
    std::string out;
    // Serves as the wait for the shell to be gone, without calling wait(), which would close the
    // stdin pipe needed next.
    ASSERT_TRUE(test::read_to_end(child->stdout_pipe(), out).has_value());
    // End of file on stdout: the child and its reading end are gone.
    const std::string big(1 << 20, 'x');
    // The test program must survive this write: the missing reader has to come back as an error,
    // not as a SIGPIPE that ends the process.
    auto written = child->stdin_pipe().write_all(bytes_of(big));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, ErrorKind::BrokenPipe);
    EXPECT_TRUE(child->wait().has_value());
}

// Looks through /proc for processes in state Z whose parent is this process, which is how an
// exited child shows until it is reaped.
std::vector<pid_t> zombie_children() {
    std::vector<pid_t> zombies;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return zombies;
    }
    while (const dirent* entry = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        // Entries that are not processes, and processes that vanished after readdir named them,
        // give no line and are passed over.
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (comm) state ppid ...; comm may hold spaces, so parse after the last ')'.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (state == 'Z' && parent == ::getpid()) {
            zombies.push_back(std::atoi(entry->d_name));
        }
    }
    ::closedir(proc);
    return zombies;
}

TEST(PosixChildProcess, ChildDroppedWithoutWaitIsReaped) {
    // After 100 ms the first child has ended and the second is still asleep, so both are dropped
    // without a wait: one when it can be reaped at once, the other before its exit.
    for (const char* script : {"exit 0", "sleep 0.3"}) {
        ChildSpec request;
        request.program = "/bin/sh";
        request.arguments = {"-c", script};
        auto child = ChildProcess::spawn(request);
        ASSERT_TRUE(child.has_value());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The 10 seconds are only an upper limit; the loop ends as soon as no zombie is found.
    while (!zombie_children().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(zombie_children().empty());
}

TEST(PosixChildProcess, WaitTwiceGivesTheSameStatus) {
    ChildSpec request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "read line; exit 7"};
    auto child = ChildProcess::spawn(request);
    ASSERT_TRUE(child.has_value());
    // wait() closes stdin, so the read ends rather than hanging.
    auto first = child->wait();
    // The system hands out the status of a child only once, and asking again fails with ECHILD.
    // The second answer therefore has to come from a remembered status.
    auto second = child->wait();
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_EQ(first->code, 7u);
    EXPECT_EQ(second->code, 7u);
}

TEST(PosixConsole, WriteToAGoneReaderIsBrokenPipe) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    // Keeps the real standard error open under another number while descriptor 2 points to the
    // pipe. The checks come after it is restored, so their messages do not go into the broken
    // pipe.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    auto written = write_std(StdStream::Error, "nobody reads this");
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[1]);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, ErrorKind::BrokenPipe);
}

// ---- filesystem ----

TEST(PosixFilesystem, ExclusiveDirectoryIsOwnerOnlyAndCollides) {
    ScratchDirectory scratch;
    const auto dir = scratch.path() / ".tmpABCdef";
    // Under this mask a directory made with the usual mode 0777 would come out as 0755. Finding
    // 0700 shows that the mode was asked for and is not owed to a strict umask of the person
    // running the test.
    const mode_t old_mask = ::umask(022);
    auto created = create_directory_exclusive(dir);
    ::umask(old_mask);
    ASSERT_TRUE(created.has_value()) << created.error().debug();
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    auto again = create_directory_exclusive(dir);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, ErrorKind::AlreadyExists);
    EXPECT_EQ(again.error().code, EEXIST);
    EXPECT_EQ(again.error().path, dir);

    // A missing parent is an error here, where create_directories would make it.
    auto orphan = create_directory_exclusive(scratch.path() / "missing" / "child");
    ASSERT_FALSE(orphan.has_value());
    EXPECT_EQ(orphan.error().kind, ErrorKind::NotFound);
}

TEST(PosixFilesystem, DirectoriesAreMadeOwnerOnlyWithTheirParents) {
    ScratchDirectory scratch;
    const auto deep = scratch.path() / "a" / "b" / "c";
    const mode_t old_mask = ::umask(022);
    auto created = intake::platform::create_directories(deep);
    // Finding everything already in place counts as success, unlike the exclusive call.
    auto again = intake::platform::create_directories(deep);
    ::umask(old_mask);
    ASSERT_TRUE(created.has_value()) << created.error().debug();
    EXPECT_TRUE(again.has_value());
    // All three levels are checked, since parents made along the way could get a wider mode than
    // the last one.
    for (const auto& dir : {scratch.path() / "a", scratch.path() / "a" / "b", deep}) {
        struct stat info {};
        ASSERT_EQ(::stat(dir.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << dir;
    }
    ASSERT_TRUE(write_file(scratch.path() / "file", bytes_of("x")).has_value());
    auto through_file = intake::platform::create_directories(scratch.path() / "file" / "below");
    ASSERT_FALSE(through_file.has_value());
    // The part that is no directory is what is reported, not the missing one below it.
    EXPECT_EQ(through_file.error().kind, ErrorKind::AlreadyExists);
}

TEST(PosixFilesystem, WriteFileCreatesAndTruncates) {
    ScratchDirectory scratch;
    const auto file = scratch.path() / "a" / "b.json";
    ASSERT_TRUE(platform::create_directories(file.parent_path()).has_value());
    ASSERT_TRUE(platform::create_directories(file.parent_path()).has_value());
    ASSERT_TRUE(write_file(file, bytes_of("a longer first content")).has_value());
    // The first content has 22 bytes and this one 10. Without truncation the old tail "irst
    // content" would still follow.
    ASSERT_TRUE(write_file(file, bytes_of("{\"ids\":[]}")).has_value());
    std::ifstream in(file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "{\"ids\":[]}");

    auto into_missing = write_file(scratch.path() / "none" / "x", bytes_of("x"));
    ASSERT_FALSE(into_missing.has_value());
    EXPECT_EQ(into_missing.error().kind, ErrorKind::NotFound);
}

TEST(PosixFilesystem, RemoveTreeUnlinksLinksAndClearsReadOnlyDirectories) {
    ScratchDirectory scratch;
    // Lies beside the home, not in it, and is reached from there only through the link made below.
    // A removal that followed the link would destroy "precious".
    const auto outside = scratch.path() / "outside";
    const auto home = scratch.path() / "home";
    ASSERT_TRUE(platform::create_directories(outside / "kept").has_value());
    ASSERT_TRUE(write_file(outside / "kept" / "file", bytes_of("precious")).has_value());
    ASSERT_TRUE(platform::create_directories(home / "deep" / "er").has_value());
    ASSERT_TRUE(write_file(home / "deep" / "er" / "file", bytes_of("x")).has_value());
    std::filesystem::create_directory_symlink(outside, home / "link-to-outside");
    std::filesystem::create_symlink(home / "nowhere", home / "dangling");
    ASSERT_TRUE(platform::create_directories(home / "locked" / "inner").has_value());
    ASSERT_TRUE(write_file(home / "locked" / "inner" / "file", bytes_of("x")).has_value());
    // The inner directory has to be changed first: once "locked" has mode 0, an ordinary user can
    // no longer reach anything below it. 0500 allows listing but no removal of entries, and 0 not
    // even listing.
    ASSERT_EQ(::chmod((home / "locked" / "inner").c_str(), 0500), 0);
    ASSERT_EQ(::chmod((home / "locked").c_str(), 0), 0);

    auto removed = remove_tree(home);
    EXPECT_TRUE(removed.has_value()) << removed.error().debug();
    // symlink_status looks at the name itself. A plain exists() follows links and would report a
    // dangling one as absent.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(home)));
    std::ifstream kept(outside / "kept" / "file");
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "precious");

    // A link given as the tree itself is removed, its target left alone.
    std::filesystem::create_directory_symlink(outside, scratch.path() / "top-link");
    EXPECT_TRUE(remove_tree(scratch.path() / "top-link").has_value());
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(scratch.path() / "top-link")));
    EXPECT_TRUE(std::filesystem::exists(outside / "kept" / "file"));

    // A trailing separator names the same tree.
    ASSERT_TRUE(platform::create_directories(scratch.path() / "slashed" / "in").has_value());
    // Appending an empty path adds only the separator, giving "slashed/".
    EXPECT_TRUE(remove_tree(scratch.path() / "slashed" / "").has_value());
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "slashed"));

    // A tree that is not there is reported and not taken as already removed, so a caller that does
    // not mind has to accept NotFound itself.
    auto missing = remove_tree(scratch.path() / "never-was");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

// Runs `body` in a child process with a mount namespace of its own, whose mounts go with it.
// The child's report: the failed checks, one a line; nothing when no namespace could be made.
std::optional<std::string> in_mount_namespace(const std::function<std::string()>& body) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return "no pipe";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        // unshare separates only the child, leaving the test program's mounts alone. Mounts copied
        // from a shared parent would still pass changes on to it, so everything from the root down
        // is made private before the body mounts anything. Exit code 77 tells the parent that this
        // setup was not possible.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(77);
        }
        std::string report;
        // An exception leaving this function would run on into the child's copy of the test
        // framework, and two processes would then go on with the tests.
        try {
            report = body();
        } catch (const std::exception& failure) {
            report = std::string("failed: ") + failure.what() + "\n";
        }
        // write() may take less than was offered, so the loop continues from what has been
        // accepted.
        for (std::size_t at = 0; at < report.size();) {
            const ssize_t n = ::write(ends[1], report.data() + at, report.size() - at);
            if (n <= 0) {
                break;
            }
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string report;
    char buffer[4096];
    // read() returns 0 only when no write end is open, which is why the parent closed its own
    // above. Reading comes before waitpid because a report larger than the pipe would otherwise
    // leave the child blocked and the parent waiting for it.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        return std::nullopt;
    }
    // A crash may leave the report empty, which would read as a pass. The added line makes sure
    // that it does not.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report += "the child ended with status " + std::to_string(status) + "\n";
    }
    return report;
}

// A mount inside the tree, a bind mount of the same file system included, is neither
// entered nor removed with the tree, by every means the removal may have to tell one; what
// it shows stays whole, and the rest of the tree goes.
TEST(PosixFilesystem, RemoveTreeLeavesEveryMountInItInPlace) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root";
    }
    namespace fs = std::filesystem;
    using testing::MountCheck;
    // One way of placing a mount in the tree. The mount function returns false with errno still
    // set by the failed call, which the loop below puts into its report.
    struct Layout {
        std::string what;
        // Where in the home the mount goes ("" for the home itself).
        std::string at;
        // Mounts there, given the home and a folder outside it.
        std::function<bool(const fs::path& home, const fs::path& outside)> mount;
        // Whether the device number alone tells it: only another file system.
        bool told_by_device;
    };
    auto bind = [](const fs::path& from, const fs::path& to) {
        return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
    };
    // The bound file comes from the same file system, so its device number is no different. It is
    // still marked true, as unlink refuses a mount point with EBUSY whichever check is in use.
    const std::vector<Layout> layouts = {
        {"a bind mount deep in the tree", "a/b/over",
         [&](const fs::path& home, const fs::path& outside) {
             fs::create_directories(home / "a/b/over");
             return bind(outside, home / "a/b/over");
         },
         false},
        {"another file system", "other",
         [](const fs::path& home, const fs::path&) {
             fs::create_directory(home / "other");
             if (::mount("none", (home / "other").c_str(), "tmpfs", 0, "size=1m") != 0) {
                 return false;
             }
             std::ofstream(home / "other" / "kept.txt") << "on the other mount\n";
             return true;
         },
         true},
        {"a file bound over a file", "over.txt",
         [&](const fs::path& home, const fs::path& outside) {
             std::ofstream(home / "over.txt") << "hidden\n";
             return bind(outside / "keep.txt", home / "over.txt");
         },
         true},
        {"the home itself", "",
         [&](const fs::path& home, const fs::path& outside) { return bind(outside, home); }, false},
    };
    // Each check is forced in turn, so that the ones a given kernel would not normally fall back
    // to are tried as well.
    const std::vector<std::pair<std::string, MountCheck>> checks = {
        {"openat2", MountCheck::no_crossing},
        {"statx", MountCheck::statx_mount_id},
        {"file handle", MountCheck::handle_mount_id},
        {"device", MountCheck::device},
    };
    ScratchDirectory scratch;
    const fs::path place = scratch.path();
    const auto report = in_mount_namespace([&] {
        // One file system of known kind for the whole scene, one that hands out file handles.
        if (::mount("none", place.c_str(), "tmpfs", 0, "size=4m") != 0) {
            return std::string("no tmpfs: ") + std::strerror(errno) + "\n";
        }
        // Failures are gathered as text because a check recorded by the test framework in the
        // forked child would never reach the parent process.
        std::ostringstream failures;
        int round = 0;
        for (const auto& [check_name, check] : checks) {
            for (const Layout& layout : layouts) {
                // A bind mount within one file system has the same device number as its
                // surroundings, so this check cannot see it.
                if (check == MountCheck::device && !layout.told_by_device) {
                    continue;
                }
                const std::string row = check_name + ", " + layout.what + ": ";
                // The mounts of earlier rounds stay in place until the namespace goes, so each
                // round needs fresh names. The number is raised on the next line, after both names
                // have used it: outside0 goes with home0.
                const fs::path outside = place / ("outside" + std::to_string(round));
                const fs::path home = place / ("home" + std::to_string(round++));
                fs::create_directories(outside / "sub");
                std::ofstream(outside / "keep.txt") << "precious\n";
                std::ofstream(outside / "sub" / "deeper.txt") << "precious too\n";
                fs::create_directories(home / "plain");
                std::ofstream(home / "plain" / "file") << "x";
                fs::create_directories(home / "a" / "b");
                std::ofstream(home / "a" / "sibling") << "x";
                if (!layout.mount(home, outside)) {
                    failures << row << "no mount: " << std::strerror(errno) << "\n";
                    continue;
                }
                const auto removed = testing::remove_tree_with_mount_check(home, check);
                // Leaving something behind must be reported. Success would tell the caller that
                // the whole tree is gone.
                if (removed.has_value()) {
                    failures << row << "no error for what was left\n";
                }
                if (!fs::exists(home / layout.at)) {
                    failures << row << "the mount point went\n";
                }
                std::string content;
                // If the file is missing, content stays empty and the comparison below fails as it
                // should.
                std::getline(std::ifstream(outside / "keep.txt"), content);
                if (content != "precious" || !fs::exists(outside / "sub" / "deeper.txt")) {
                    failures << row << "what lies outside was reached\n";
                }
                for (const char* gone : {"plain", "a/sibling"}) {
                    // With a mount on the home itself, these names would be looked up in the
                    // mounted folder, which has neither, so the check would say nothing about the
                    // removal.
                    if (!layout.at.empty() && fs::exists(home / gone)) {
                        failures << row << gone << " is still there\n";
                    }
                }
                if (layout.at == "other" && !fs::exists(home / "other" / "kept.txt")) {
                    failures << row << "the other file system was emptied\n";
                }
            }
        }
        return failures.str();
    });
    // No value means that the scene could not be set up, which is a skip. An empty report means
    // that all checks passed.
    if (!report) {
        GTEST_SKIP() << "no mount namespace could be made";
    }
    EXPECT_EQ(*report, "");
}

TEST(PosixFilesystem, TempBaseFollowsTmpdir) {
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string saved_value = saved ? saved : "";
    ::setenv("TMPDIR", "/var/some where", 1);
    EXPECT_EQ(temp_base_directory().value(), "/var/some where");
    ::setenv("TMPDIR", "", 1);
    // An empty TMPDIR counts as unset. Used as it is, it would make temporary paths relative to
    // the current directory.
    EXPECT_EQ(temp_base_directory().value(), "/tmp");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(temp_base_directory().value(), "/tmp");
    if (saved) {
        ::setenv("TMPDIR", saved_value.c_str(), 1);
    }
}

TEST(PosixFilesystem, ExecutableDirectoryAndRandomBytes) {
    auto exe = current_executable();
    ASSERT_TRUE(exe.has_value());
    EXPECT_TRUE(exe->is_absolute());
    // Tied to the file name of the test binary, so renaming the build target means changing this
    // line.
    EXPECT_EQ(exe->filename(), "unit_platform_posix_test");
    EXPECT_EQ(current_directory().value(), std::filesystem::current_path());

    std::vector<std::byte> a(64), b(64);
    ASSERT_TRUE(os_random_bytes(a).has_value());
    ASSERT_TRUE(os_random_bytes(b).has_value());
    // Two equal draws of 64 random bytes have a chance of 1 in 2 to the power of 512, so equality
    // means that the buffers were not filled.
    EXPECT_NE(a, b);
}

// ---- environment ----

TEST(PosixEnvironment, ValueThatIsNotUtf8IsPresentButHasNoText) {
    ::setenv("INTAKE_POSIX_TEST_BYTES", "bin/\xff\xfejex", 1);
    ::setenv("INTAKE_POSIX_TEST_TEXT", "caf\xc3\xa9", 1);
    ::setenv("INTAKE_POSIX_TEST_\xc0\xafNAME", "x", 1);

    auto bytes = env_lookup("INTAKE_POSIX_TEST_BYTES");
    ASSERT_TRUE(bytes);
    // The raw bytes are kept exactly, while the text is absent because 0xff and 0xfe never occur
    // in UTF-8. A caller can thus tell an unreadable value from a missing one.
    EXPECT_EQ(bytes->native.native(), "bin/\xff\xfejex");
    EXPECT_FALSE(bytes->text);
    EXPECT_FALSE(env_text("INTAKE_POSIX_TEST_BYTES"));

    EXPECT_EQ(env_text("INTAKE_POSIX_TEST_TEXT"), "caf\xc3\xa9");
    EXPECT_FALSE(env_lookup("INTAKE_POSIX_TEST_UNSET"));
    // The entry reads "INTAKE_POSIX_TEST_TEXT=caf\xc3\xa9", so a lookup that merely compared
    // prefixes could take part of the value for the name.
    EXPECT_FALSE(env_lookup("INTAKE_POSIX_TEST_TEXT=caf"));

    // Names in the environment's own order; a name that is not UTF-8 is left out.
    std::vector<std::string> expected;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("INTAKE_POSIX_TEST_", 0) == 0) {
            expected.push_back(text.substr(0, text.find('=')));
        }
    }
    std::vector<std::string> listed;
    for (const auto& name : env_names()) {
        if (name.rfind("INTAKE_POSIX_TEST_", 0) == 0) {
            listed.push_back(name);
        }
    }
    // Counts the three variables set above before the unreadable name is taken out. A variable
    // with this prefix left over from another test would show here.
    ASSERT_EQ(expected.size(), 3u);
    expected.erase(std::remove(expected.begin(), expected.end(), "INTAKE_POSIX_TEST_\xc0\xafNAME"),
                   expected.end());
    EXPECT_EQ(listed, expected);

    ::unsetenv("INTAKE_POSIX_TEST_BYTES");
    ::unsetenv("INTAKE_POSIX_TEST_TEXT");
    ::unsetenv("INTAKE_POSIX_TEST_\xc0\xafNAME");
}

// ---- threads ----

TEST(PosixThread, JoinTellsWhetherAFailureEscaped) {
    // The exception must be held back inside the thread, since one that escapes a thread function
    // ends the whole process. join() then returns true for this thread and false for one that
    // ended normally.
    auto failing = Thread::spawn("failing", 0, [] { throw std::runtime_error("boom"); });
    auto fine = Thread::spawn("fine", 0, [] {});
    ASSERT_TRUE(failing.has_value() && fine.has_value());
    EXPECT_TRUE(failing->join());
    EXPECT_FALSE(fine->join());
    EXPECT_FALSE(failing->joinable());
}

TEST(PosixThread, NameIsCutToFifteenBytesOnACharacterBoundary) {
    struct Case {
        std::string given;
        std::string shown;
    };
    // Linux keeps 16 bytes for a thread name, the closing zero included. Cutting the last case at
    // 15 would leave the lone byte 0xc3, which is not valid UTF-8.
    const Case cases[] = {
        {"stdin_body_accepted", "stdin_body_acce"},
        {"short", "short"},
        // "é" occupies bytes 15 and 16: it goes whole.
        {"fourteen_bytes\xc3\xa9tail", "fourteen_bytes"},
    };
    for (const auto& c : cases) {
        std::string seen;
        auto thread = Thread::spawn(c.given, 0, [&] {
            char name[64] = {};
            ::pthread_getname_np(::pthread_self(), name, sizeof name);
            seen = name;
        });
        ASSERT_TRUE(thread.has_value());
        // Must come before seen is read: the thread writes it through a reference, and the join
        // makes that write complete and visible.
        thread->join();
        EXPECT_EQ(seen, c.shown);
    }
}

void touch_stack(std::size_t bytes) {
    std::vector<char> marks;
    // The block lies in this function's own frame, so it uses the stack of the calling thread.
    // volatile keeps the writes, which the compiler could otherwise drop as unused.
    volatile char* block = static_cast<char*>(alloca(bytes));
    // One write in every 4096 bytes is enough to touch each page of that size: 6144 writes for 24
    // MiB.
    for (std::size_t i = 0; i < bytes; i += 4096) {
        block[i] = 1;
    }
}

TEST(PosixThread, StackSizeIsHonoured) {
    // 24 MiB of stack is beyond the usual 8 MiB default: only the requested size makes it fit.
    auto big = Thread::spawn("big-stack", 32u << 20, [] { touch_stack(24u << 20); });
    ASSERT_TRUE(big.has_value());
    // Getting here is the real proof, as a stack that is too small would crash the whole program.
    // The false only adds that no exception escaped.
    EXPECT_FALSE(big->join());
    // A size below the minimum is raised to it.
    auto tiny = Thread::spawn("tiny-stack", 1, [] { touch_stack(1024); });
    ASSERT_TRUE(tiny.has_value());
    EXPECT_FALSE(tiny->join());
}

TEST(PosixThread, DroppedThreadRunsOnDetached) {
    // Shared by value with the thread, which may still be running after this test has returned. A
    // reference to a local flag could then point to a dead stack frame.
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
        auto thread = Thread::spawn("detached", 0, [done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done->store(true);
        });
        ASSERT_TRUE(thread.has_value());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done->load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(done->load());
}

TEST(PosixThread, IdsAndProcessorCount) {
    // On Linux the first thread of a process has the process id as its thread id, so this holds
    // only while the tests run on the main thread.
    EXPECT_EQ(current_thread_id(), static_cast<std::uint64_t>(::getpid()));
    std::uint64_t other = 0;
    auto thread = Thread::spawn("id", 0, [&] { other = current_thread_id(); });
    ASSERT_TRUE(thread.has_value());
    thread->join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, current_thread_id());
    EXPECT_GE(processor_count(), 1u);
}

// ---- process information ----

}  // namespace

// A function of the program's own, named by its symbol table.
[[gnu::noinline]] std::string posix_test_backtrace_probe() {
    std::string trace = capture_backtrace();
    // Together with the named result, this empty statement keeps the capture from being the last
    // act of the function. As a tail call it could replace this frame, and the name would be
    // missing from the trace.
    asm volatile("");
    return trace;
}

namespace {

// Local to this file: no dynamic symbol table could name it.
[[gnu::noinline]] std::string local_backtrace_probe() {
    std::string trace = capture_backtrace();
    asm volatile("");
    return trace;
}

TEST(PosixProcessInfo, BacktraceNamesTheCallingFunctions) {
    const std::string trace = posix_test_backtrace_probe();
    // rfind with position 0 matches only at the start, so the trace must begin with frame 0 in
    // exactly this layout.
    EXPECT_EQ(trace.rfind("   0: ", 0), 0u) << trace;
    EXPECT_NE(trace.find("intake::platform::posix_test_backtrace_probe"), std::string::npos)
        << trace;
    const std::string local = local_backtrace_probe();
    // Only the end of the name is searched for, as the full one also has the unnamed namespace in
    // it.
    EXPECT_NE(local.find("local_backtrace_probe()"), std::string::npos) << local;
}

TEST(PosixProcessInfo, ArgumentsAndTypeNames) {
    // The bytes ed a0 80 encode a surrogate, which UTF-8 forbids, and ff is never valid. Both
    // arguments are bad, and the index 2 expected below is that of the first.
    std::string args[] = {"intake_suite", "--exact", "bad\xed\xa0\x80", "also\xff"};
    // Laid out as main() receives it, with a null pointer at the end. The pointers lead into args,
    // which must stay alive and unchanged while argv is used.
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    auto parsed = process_arguments(4, argv);
    ASSERT_EQ(parsed.arguments.size(), 4u);
    EXPECT_EQ(parsed.arguments[1], "--exact");
    EXPECT_EQ(parsed.invalid_index, 2u);
    // With a count of 2 the invalid arguments lie beyond the end and must not be looked at.
    EXPECT_FALSE(process_arguments(2, argv).invalid_index);

    // No exception is being handled at this point, so there is no type to name.
    EXPECT_EQ(current_exception_type_name(), "unknown");
    try {
        throw std::out_of_range("x");
    } catch (...) {
        EXPECT_EQ(current_exception_type_name(), "std::out_of_range");
    }
    EXPECT_EQ(demangle(typeid(ExitStatus)), "intake::platform::ExitStatus");
}

}  // namespace
}  // namespace intake::platform
