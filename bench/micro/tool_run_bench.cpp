// One tool run through the suite's tool-run code against a bare spawn with three pipes and
// a wait; a child's flood of standard error through the same code against a bare read loop
// that keeps what it reads in the same kind of growing buffer as the tool run does, and one
// that drops it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/micro/paired.hpp"
#include "suite/tool_invocation.hpp"
#include "text/byte_buffer.hpp"

extern char** environ;

namespace {

// The tool run reads in chunks of this size; the bare loops use the same.
constexpr std::size_t read_chunk = 64 * 1024;
constexpr std::size_t flood_bytes = 256u << 20;

const char* tool_path() {
    return INTAKE_BENCH_STATIC_TOOL;
}

// Reads to end of file; what is read is kept in `kept` when one is given, as a tool run
// must, or else dropped, which shows what the pipe itself can do.
void read_to_end(int fd, std::vector<char>& buffer, intake::text::ByteBuffer* kept,
                 std::size_t& total) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            total += static_cast<std::size_t>(n);
            if (kept)
                kept->append(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

// Three pipes, a spawn with the pipe ends as standard streams, end of input, both outputs
// read to their ends (standard error first: that is the one a flood comes on), and a wait.
std::size_t bare_run(const std::vector<std::string>& arguments, std::vector<char>& buffer,
                     bool keep) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        std::abort();
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool_path()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, tool_path(), &actions, nullptr, argv.data(), environ) != 0) {
        std::abort();
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[1]);
    std::size_t total = 0;
    intake::text::ByteBuffer out_bytes, err_bytes;
    read_to_end(err[0], buffer, keep ? &err_bytes : nullptr, total);
    read_to_end(out[0], buffer, keep ? &out_bytes : nullptr, total);
    ::close(err[0]);
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    return total;
}

std::size_t tool_run(const std::vector<std::string>& arguments) {
    intake::suite::ToolInvocation invocation(tool_path(), arguments);
    auto run = invocation.run();
    if (!run || !run->success())
        std::abort();
    return run->stdout_bytes.size() + run->stderr_bytes.size();
}

void BM_ToolRun_Trivial_VsBareSpawn(benchmark::State& state) {
    std::vector<char> buffer(read_chunk);
    intake::bench::run_paired(
        state, [] { benchmark::DoNotOptimize(tool_run({})); },
        [&] { benchmark::DoNotOptimize(bare_run({}, buffer, true)); });
}
BENCHMARK(BM_ToolRun_Trivial_VsBareSpawn)->UseRealTime();

void stderr_flood(benchmark::State& state, bool keep) {
    const std::vector<std::string> arguments{std::to_string(flood_bytes)};
    std::vector<char> buffer(read_chunk);
    intake::bench::run_paired(
        state,
        [&] {
            if (tool_run(arguments) != flood_bytes)
                std::abort();
        },
        [&] {
            if (bare_run(arguments, buffer, keep) != flood_bytes)
                std::abort();
        });
}

void BM_Stderr256MiB_VsKeepingLoop(benchmark::State& state) {
    stderr_flood(state, true);
}
BENCHMARK(BM_Stderr256MiB_VsKeepingLoop)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

void BM_Stderr256MiB_VsDroppingLoop(benchmark::State& state) {
    stderr_flood(state, false);
}
BENCHMARK(BM_Stderr256MiB_VsDroppingLoop)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace
