#include "tests/support/run_program.hpp"

#include <span>
#include <stdexcept>
#include <thread>

namespace intake::test {

RunResult run_program(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const EnvList& env_overrides,
                      const std::string& stdin_bytes,
                      const std::vector<std::string>& env_removals) {
    platform::ChildSpec request;
    request.program = program;
    request.arguments = arguments;
    request.environment_overrides = env_overrides;
    request.environment_removals = env_removals;
    auto spawned = platform::ChildProcess::spawn(request);
    if (!spawned) {
        throw std::runtime_error("cannot start " + program.string() + ": " +
                                 spawned.error().debug());
    }
    platform::ChildProcess child = std::move(spawned).value();

    RunResult result;
    // Writer and readers run at once: a child that fills one pipe while we block on
    // another would otherwise never finish.
    std::thread writer([&] {
        if (!stdin_bytes.empty()) {
            (void)child.stdin_pipe().write_all(
                std::as_bytes(std::span(stdin_bytes.data(), stdin_bytes.size())));
        }
        child.stdin_pipe().close();
    });
    std::thread out_reader([&] { (void)child.stdout_pipe().read_to_end(result.out); });
    std::thread err_reader([&] { (void)child.stderr_pipe().read_to_end(result.err); });
    writer.join();
    auto status = child.wait();
    out_reader.join();
    err_reader.join();
    if (!status) {
        throw std::runtime_error("cannot wait for " + program.string() + ": " +
                                 status.error().debug());
    }
    result.status = status.value();
    return result;
}

}  // namespace intake::test
