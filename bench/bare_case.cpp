// The floor of one case, for the suite's own cost to be measured against: on a thread of its
// own it makes a home of the case's shape in the temporary directory, runs the tool there with
// three pipes (the case's standard input written, both outputs read through poll), waits for
// it and removes the home; main joins the thread. Nothing else: no runner, no report.
//
//   bare_case                  starts and ends, for the program's own cost
//   bare_case TOOL ARGS...     one case's worth of work around TOOL ARGS...
//
// BARE_CASES=N does that work on N threads at once, each with a home of its own;
// BARE_THREADS=P does those N cases on P threads, each taking the next case when its last has
// ended, as a runner's threads do. BARE_MESSAGE_FILE=1 also writes the home's message file and
// hands the tool `--message-file` with its path, the scale benchmark's case.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::perror(what);
        std::exit(2);
    }
}

void put(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    check(fd != -1, path.c_str());
    check(::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()), "write");
    check(::close(fd) == 0, "close");
}

// What every case does, read from the environment once.
struct Work {
    char** tool;
    std::string base;
    bool message_file;
};

void run_case(const Work& work) {
    std::string pattern = work.base + "/.tmpXXXXXX";
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    const std::string home = pattern;
    check(::mkdir((home + "/.claude").c_str(), 0700) == 0, "mkdir .claude");
    const std::string jex = work.tool[0];
    put(home + "/.claude/settings.json",
        R"({"env":{"JEX":")" + jex + R"(","LIVE":")" + jex + R"( live"},"hooks":{}})");
    put(home + "/.claude/LIVE_AGENT_IDS.json", R"({"ids":[],"last_used":""})");
    check(::mkdir((home + "/spt").c_str(), 0700) == 0, "mkdir spt");
    std::vector<char*> tool;
    for (char** word = work.tool; *word != nullptr; ++word)
        tool.push_back(*word);
    std::string message_option = "--message-file";
    std::string message_path = home + "/msg.txt";
    if (work.message_file) {
        put(message_path, "reminder from file\n");
        tool.push_back(message_option.data());
        tool.push_back(message_path.data());
    }
    tool.push_back(nullptr);

    std::string variables[] = {"HOME=" + home, "USERPROFILE=" + home, "SPT_HOME=" + home + "/spt",
                               "PATH=/usr/bin:/bin"};
    char* environment[] = {variables[0].data(), variables[1].data(), variables[2].data(),
                           variables[3].data(), nullptr};
    int in[2], out[2], err[2];
    check(
        ::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0,
        "pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    check(::posix_spawn(&pid, tool[0], &actions, nullptr, tool.data(), environment) == 0,
          "posix_spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The message-file case gives the tool no input: its standard input ends at once.
    if (!work.message_file) {
        const char body[] = "stdin reminder body";
        (void)!::write(in[1], body, sizeof body - 1);
    }
    ::close(in[1]);

    char buffer[65536];
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    for (int open = 2; open > 0;) {
        check(::poll(fds, 2, -1) >= 0, "poll");
        for (pollfd& fd : fds) {
            if (fd.fd >= 0 && fd.revents != 0 && ::read(fd.fd, buffer, sizeof buffer) <= 0) {
                ::close(fd.fd);
                fd.fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    check(::waitpid(pid, &status, 0) == pid, "waitpid");

    // What the tool leaves for a new alarm, then the home itself.
    ::unlink((home + "/spt/alarms/test-id.json").c_str());
    ::rmdir((home + "/spt/alarms").c_str());
    check(::rmdir((home + "/spt").c_str()) == 0, "rmdir spt");
    ::unlink((home + "/.claude/settings.json").c_str());
    ::unlink((home + "/.claude/LIVE_AGENT_IDS.json").c_str());
    check(::rmdir((home + "/.claude").c_str()) == 0, "rmdir .claude");
    if (work.message_file)
        check(::unlink(message_path.c_str()) == 0, "unlink msg.txt");
    check(::rmdir(home.c_str()) == 0, "rmdir home");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 0;
    }
    // A tool that ends before reading its input must not end this program with it.
    std::signal(SIGPIPE, SIG_IGN);
    const char* count_text = std::getenv("BARE_CASES");
    const int count = count_text && *count_text ? std::atoi(count_text) : 1;
    const char* threads_text = std::getenv("BARE_THREADS");
    const int threads = threads_text && *threads_text ? std::atoi(threads_text) : count;
    const char* base = std::getenv("TMPDIR");
    const char* message_file = std::getenv("BARE_MESSAGE_FILE");
    const Work work{argv + 1, base && *base ? base : "/tmp",
                    message_file && std::strcmp(message_file, "1") == 0};
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < std::min(threads, count); ++i) {
        workers.emplace_back([&work, count, &next] {
            while (next.fetch_add(1) < count)
                run_case(work);
        });
    }
    for (std::thread& done : workers)
        done.join();
    return 0;
}
