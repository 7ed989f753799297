#include "tests/support/shell_run.hpp"

#include <stdexcept>

#include "platform/program_search.hpp"
#include "platform/testing/system_info.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace intake::test {

RunResult run_shell_line(const std::string& line, const EnvList& env_overrides) {
    if (!platform::running_on_windows())
        return run_program("/bin/sh", {"-c", line}, env_overrides);
    const auto cmd = platform::find_program("cmd");
    if (!cmd)
        throw std::runtime_error("cmd.exe is not found");
    // cmd takes its prompt's input from a file: from a pipe, wine's cmd loses what follows
    // the first line. An outer cmd starts it with that redirection, which its own command
    // line, once the outer quotes are off, holds as it is.
    const TempDir dir;
    const std::filesystem::path input = dir / "line.txt";
    const std::string input_text = path_to_utf8(input);
    if (input_text.find_first_of(" \"") != std::string::npos)
        throw std::runtime_error("the temporary directory's path holds a space: " + input_text);
    write_file(input, line + "\r\nexit %errorlevel%\r\n");
    return run_program(*cmd, {"/d", "/c", "cmd /d /q < " + input_text}, env_overrides);
}

}  // namespace intake::test
