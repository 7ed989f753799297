/*
 * Starts a child program with a filtered environment, feeds its standard input and gathers both
 * output streams and the exit status. run_program takes its request from program_request, spawns
 * the child, then lets three threads serve the three pipes while it waits. A Watchdog on a further
 * thread covers the time from the spawn to the return and ends the whole test process when the
 * limit passes. A failed start or wait is thrown, while errors on the pipes are dropped.
 */
#include "tests/support/run_program.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>

#include "intake/runner/settings.hpp"
#include "platform/environment.hpp"
#include "platform/path_text.hpp"
#include "platform/process_info.hpp"
#include "suite/setting_names.hpp"

namespace intake::test {
namespace {

// No program a test starts runs this long when all is well, even under wine on a loaded
// machine; one that does has hung, and the test program ends at once naming it, instead of
// waiting for the test's own time limit.
constexpr auto run_limit = std::chrono::seconds(60);

// Ends the test process when the run it guards outlasts the limit.
class Watchdog {
public:
    // The command text is built before the thread starts and is owned by its closure, so the
    // thread never touches the caller's arguments.
    Watchdog(const std::filesystem::path& program, const std::vector<std::string>& arguments)
        : thread_([this, command = command_text(program, arguments)] {
              std::unique_lock lock(mutex_);
              // The predicate is tested before the first sleep and after each wake-up, so a run
              // that ended before this thread got the lock is noticed at once and a spurious
              // wake-up is not taken for the end.
              if (!ended_.wait_for(lock, run_limit, [this] { return done_; })) {
                  const std::string message = "this program did not end within " +
                                              std::to_string(run_limit.count()) + " s: " + command +
                                              "\n";
                  std::fputs(message.c_str(), stderr);
                  std::fflush(stderr);
                  platform::exit_immediately(1);
              }
          }) {}
    ~Watchdog() {
        {
            // The flag changes under the mutex. Otherwise the notification could fall between the
            // thread's test of the flag and its sleep, and the join below would stall for the rest
            // of the limit.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        thread_.join();
    }

private:
    static std::string command_text(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments) {
        std::string text = platform::utf8_of(program);
        for (const std::string& argument : arguments) {
            text += " '" + argument + "'";
        }
        return text;
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    // Declared last because members are initialised in this order: the thread uses the mutex, the
    // condition and the flag as soon as it starts.
    std::thread thread_;
};

}  // namespace

platform::ChildSpec program_request(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments,
                                    const EnvList& env_overrides,
                                    const std::vector<std::string>& env_removals) {
    platform::ChildSpec request;
    request.program = program;
    request.arguments = arguments;
    request.environment_overrides = env_overrides;
    request.environment_removals = env_removals;
    for (const std::string& name : platform::env_names()) {
        const bool overridden = std::any_of(env_overrides.begin(), env_overrides.end(),
                                            [&](const auto& entry) { return entry.first == name; });
        // A setting the caller overrides stays off the removal list. The caller's own removals
        // were copied above as given, without this test.
        if (runner::is_setting_name(name, suite::suite_program_settings) && !overridden) {
            request.environment_removals.push_back(name);
        }
    }
    return request;
}

platform::Result<void> read_to_end(platform::PipeReader& pipe, std::string& out) {
    text::ByteBuffer bytes;
    auto read = pipe.read_to_end(bytes);
    // Appended before the result is looked at, so whatever bytes arrived ahead of a failed read
    // still reach the caller.
    out += bytes.view();
    return read;
}

RunResult run_program(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const EnvList& env_overrides,
                      const std::string& stdin_bytes,
                      const std::vector<std::string>& env_removals) {
    auto spawned = platform::ChildProcess::spawn(
        program_request(program, arguments, env_overrides, env_removals));
    if (!spawned) {
        throw std::runtime_error("cannot start " + platform::utf8_of(program) + ": " +
                                 spawned.error().debug());
    }
    platform::ChildProcess child = std::move(spawned).value();
    const Watchdog watchdog(program, arguments);

    RunResult result;
    // Writer and readers run at once: a child that fills one pipe while we block on
    // another would otherwise never finish.
    std::thread writer([&] {
        // A child may end without reading its input, so a failed write is not an error. The close
        // below happens even with no bytes to send, which gives a child that reads its input an
        // end of file.
        if (!stdin_bytes.empty()) {
            (void)child.stdin_pipe().write_all(
                std::as_bytes(std::span(stdin_bytes.data(), stdin_bytes.size())));
        }
        child.stdin_pipe().close();
    });
    std::thread out_reader([&] { (void)read_to_end(child.stdout_pipe(), result.out); });
    std::thread err_reader([&] { (void)read_to_end(child.stderr_pipe(), result.err); });
    writer.join();
    auto status = child.wait();
    // Both joins come before the status check: throwing past a joinable std::thread would
    // terminate the process, and the strings in result are complete only once the readers are
    // done.
    out_reader.join();
    err_reader.join();
    if (!status) {
        throw std::runtime_error("cannot wait for " + platform::utf8_of(program) + ": " +
                                 status.error().debug());
    }
    result.status = status.value();
    return result;
}

}  // namespace intake::test
