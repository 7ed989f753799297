#include "tests/support/shell_run.hpp"

#include <stdexcept>

#include "platform/program_search.hpp"
#include "platform/testing/system_info.hpp"

namespace intake::test {

RunResult run_shell_line(const std::string& line, const EnvList& env_overrides) {
    if (!platform::running_on_windows())
        return run_program("/bin/sh", {"-c", line}, env_overrides);
    const auto cmd = platform::find_program("cmd");
    if (!cmd)
        throw std::runtime_error("cmd.exe is not found");
    // Without echo, so that standard output holds the program's own output and cmd's
    // greeting only; %errorlevel% is read once the line has run.
    return run_program(*cmd, {"/d", "/q"}, env_overrides, line + "\r\nexit %errorlevel%\r\n");
}

}  // namespace intake::test
