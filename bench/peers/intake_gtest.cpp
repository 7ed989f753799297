// The three intake cases as a GoogleTest user writes them: a fixture that makes the home with
// mkdtemp and removes it, a small spawn helper (three pipes, poll, wait), the markers looked
// for in standard error.
//
//   PEER_JEX=/path/to/jex bench_peer_gtest

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace {

struct ToolResult {
    int status = -1;  // the exit code, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Runs `argv` with `input` on its standard input and the caller's environment with
// `overrides` put in; collects both outputs.
ToolResult spawn(const std::vector<std::string>& argv, const std::string& input,
                 const std::vector<std::string>& overrides) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        // The name keeps its "=", so "HOME=" cannot match an override of a longer name such as
        // "HOMEPATH=". An entry without "=" gives an empty name (npos + 1 is 0), which matches
        // whatever override there is, so it is left out.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        bool replaced = false;
        for (const std::string& o : overrides)
            replaced = replaced || o.compare(0, name.size(), name) == 0;
        if (!replaced)
            variables.push_back(variable);
    }
    variables.insert(variables.end(), overrides.begin(), overrides.end());
    std::vector<char*> env, args;
    // The pointers refer to the strings' own storage, so the list must be complete by now: adding
    // to it later could move the strings.
    for (std::string& v : variables)
        env.push_back(v.data());
    env.push_back(nullptr);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int in[2], out[2], err[2];
    // Close-on-exec keeps the child from inheriting the parent's ends. If it held in[1], its
    // standard input would not end when the parent closes that end. The dup2 copies on 0, 1 and 2
    // do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        // ASSERT macros need a function returning void, so the failure is recorded and the default
        // result, with status -1, returned by hand.
        ADD_FAILURE() << "pipe2: " << errno;
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    // Returns the error number itself instead of setting errno, and takes args[0] as a path
    // without searching PATH.
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ToolResult run;
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn " << argv[0] << ": " << spawned;
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);

    char buffer[65536];
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    for (int open = 2; open > 0;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up also sets revents, so the closing of a stream leads to the read below,
            // which then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll passes over a negative descriptor and reports no events for it, so a
                // finished stream is neither read nor closed twice.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Waiting comes after the reading: a child blocked on a full pipe would never exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// GoogleTest makes a new fixture object for each test, so each has a home of its own. When an
// ASSERT in SetUp fails, the test body is skipped but TearDown still runs, hence its check for an
// empty home_.
class Intake : public ::testing::Test {
protected:
    void SetUp() override {
        const char* jex = std::getenv("PEER_JEX");
        ASSERT_NE(jex, nullptr) << "PEER_JEX names the tool";
        jex_ = jex;
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/.tmpXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // mkdtemp has replaced the X's in place, so the pattern is now the real path. It is stored
        // only after success, so TearDown removes nothing that was not made here.
        home_ = pattern;
        std::filesystem::create_directory(home_ / ".claude");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the tool starts.
        std::ofstream(home_ / ".claude" / "settings.json", std::ios::binary)
            << R"({"env":{"JEX":")" << jex_ << R"(","LIVE":")" << jex_ << R"( live"},"hooks":{}})";
        std::ofstream(home_ / ".claude" / "LIVE_AGENT_IDS.json", std::ios::binary)
            << R"({"ids":[],"last_used":""})";
        std::filesystem::create_directory(home_ / "spt");
    }

    void TearDown() override {
        if (!home_.empty())
            std::filesystem::remove_all(home_);
    }

    ToolResult run_jex(std::vector<std::string> extra, const std::string& input = "") {
        // With "--message-file" and a path as extra, the tool gets "new-alarm test-id +1h
        // --message-file PATH". An empty input means that its standard input ends at once.
        std::vector<std::string> argv = {jex_, "new-alarm", "test-id", "+1h"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return spawn(argv, input,
                     {"HOME=" + home_.string(), "USERPROFILE=" + home_.string(),
                      "SPT_HOME=" + (home_ / "spt").string()});
    }

    std::string jex_;
    std::filesystem::path home_;
};

TEST_F(Intake, stdin_body_accepted) {
    const ToolResult run = run_jex({}, "stdin reminder body");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("NEW-ALARM-SCHEDULED"), std::string::npos) << run.err;
}

TEST_F(Intake, message_file_body_accepted) {
    const std::filesystem::path message = home_ / "msg.txt";
    std::ofstream(message, std::ios::binary) << "reminder from file\n";
    const ToolResult run = run_jex({"--message-file", message.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("NEW-ALARM-SCHEDULED"), std::string::npos) << run.err;
}

TEST_F(Intake, positional_mangled_body_rejected) {
    const ToolResult run = run_jex({"--", "C:/Program Files/Git/gsd-plan-phase 19"});
    // A status of -1, from a crash or a failed spawn, passes this check too; the marker check
    // below is what shows a deliberate rejection.
    EXPECT_NE(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.find("MSYS-mangled") != std::string::npos ||
                run.err.find("NEW-ALARM-INVALID") != std::string::npos)
        << run.err;
}

}  // namespace
