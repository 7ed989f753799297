// Lines for the system's own shell, run by that shell: awkward arguments, variable values, a
// directory and an input file all reach the started program exactly as written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "platform/shell_command.hpp"
#include "platform/testing/system_info.hpp"
#include "platform/windows_quoting.hpp"
#include "tests/support/files.hpp"
#include "tests/support/shell_run.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/windows_argument_table.hpp"

namespace intake::test {
namespace {

namespace fs = std::filesystem;

fs::path echo_args_exe() {
    return path_from_utf8(INTAKE_ECHO_ARGS_EXE);
}

bool ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What a line for cmd cannot carry: a line feed ends the command, and cmd reads the line
// from a pipe here (in the console's code page: ASCII only). Nor is %NAME% of a set
// variable kept: wine's cmd expands it whatever escapes it, where the system's cmd takes
// ^%NAME^% at its prompt as text.
bool shell_carries(const std::string& text) {
    return !platform::running_on_windows() ||
           (text.find('\n') == std::string::npos && ascii(text) &&
            text.find("%PATH%") == std::string::npos);
}

// Nor can cmd give a variable an empty value: setting one removes it.
bool shell_sets(const std::string& value) {
    return !platform::running_on_windows() || !value.empty();
}

std::vector<std::string> carried(const std::vector<std::string>& texts) {
    std::vector<std::string> kept;
    for (const std::string& text : texts) {
        if (shell_carries(text))
            kept.push_back(text);
    }
    return kept;
}

std::string nul_joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts)
        joined += text + '\0';
    return joined;
}

// The line with the program's standard output sent to a file: cmd greets on its own.
std::string output_to(const std::string& line, const fs::path& file) {
    const std::string path = path_to_utf8(file);
    return line + " > " +
           (platform::running_on_windows()
                ? platform::escape_cmd_word(platform::quote_windows_argument(path))
                : platform::quote_posix_shell_word(path));
}

class ShellLine : public ::testing::Test {
protected:
    void SetUp() override {
        // A name with what each shell reads specially and the system still allows in one.
        directory_ = temp_ / "it's a (b) & c ^ 50% off!";
        fs::create_directories(directory_);
        input_ = directory_ / "in put";
        write_file(input_, "fed from a file\n");
        command_.directory = path_to_utf8(directory_);
        command_.program = path_to_utf8(echo_args_exe());
        command_.stdin_file = path_to_utf8(input_);
    }

    // Runs the command's line, its output into a file, and returns that output.
    std::string run(const EnvList& env) {
        const fs::path out = temp_ / "out";
        const std::string line = output_to(platform::native_shell_line(command_), out);
        const RunResult result = run_shell_line(line, env);
        EXPECT_EQ(result.exit_code(), 0u) << line << "\n" << result.both();
        return read_file(out);
    }

    TempDir temp_;
    fs::path directory_;
    fs::path input_;
    platform::ShellCommand command_;
};

TEST_F(ShellLine, AwkwardArgumentsAndTheInputFileReachTheProgram) {
    command_.arguments = carried(platform::awkward_arguments());
    ASSERT_GT(command_.arguments.size(), 20u);
    EXPECT_EQ(run({{"ECHO_ARGS_MODE", "stdin"}}),
              nul_joined(command_.arguments) + "fed from a file\n");
}

TEST_F(ShellLine, TheProgramStartsInTheDirectory) {
    command_.arguments = {"x"};
    EXPECT_EQ(run({{"ECHO_ARGS_MODE", "cwd"}}), nul_joined({"x", path_to_utf8(directory_)}));
}

TEST_F(ShellLine, VariablesHoldTheirValuesExactly) {
    std::vector<std::string> values;
    for (std::string value : {"plain", "a b", "it's", "say \"hi\"", "50% & (x) ^ y! | <z>",
                              "$HOME `id` \\", "", "C:\\Program Files\\Git\\", "%PATH%"}) {
        if (shell_sets(value) && shell_carries(value))
            values.push_back(value);
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        command_.environment.emplace_back("SHELL_LINE_" + std::to_string(i), values[i]);
    const std::string listed = std::string(1, '\0') + run({{"ECHO_ARGS_MODE", "env"}});
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string entry = "SHELL_LINE_" + std::to_string(i) + "=" + values[i];
        EXPECT_NE(listed.find(std::string(1, '\0') + entry + '\0'), std::string::npos)
            << entry << "\nin:\n"
            << listed;
    }
}

}  // namespace
}  // namespace intake::test
