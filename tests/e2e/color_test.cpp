// Colour through the built suite: terminal descriptions, the built-in mintty description, no
// colour without a terminal, and a real pseudo-terminal for the automatic choice.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using intake::test::EnvList;
using intake::test::run_program;
using intake::test::RunResult;
using ::testing::HasSubstr;
using ::testing::Not;

// Every run starts without any of the settings that choose the colour terminal.
const std::vector<std::string> terminal_settings = {"TERM", "TERMINFO", "TERMINFO_DIRS", "MSYSCON"};

RunResult run_suite(const std::vector<std::string>& args, const EnvList& env = {}) {
    // The names in terminal_settings are dropped from the inherited environment, so the terminal
    // of whoever runs the tests cannot change the result. A TERM given in env still has to reach
    // the suite; the xterm cases depend on it.
    return run_program(intake::test::suite_exe(), args, env, {}, terminal_settings);
}

// Foreground colour 2 as xterm's description spells it.
const std::string xterm_green = "\x1b[32m";
// xterm's reset has two parts: back to the ASCII character set, then all attributes off. The
// built-in mintty description resets with "\x1b[0m" instead, so the bytes after "ok" tell which
// description was used.
const std::string xterm_reset = "\x1b(B\x1b[m";

bool installed(const fs::path& file) {
    std::error_code ec;
    // The error code overload answers false for an unreadable path instead of throwing.
    return fs::is_regular_file(file, ec);
}

// Where the system database holds a description, if it does.
std::optional<fs::path> description_file(const std::string& name) {
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        // Descriptions are filed under their first letter: xterm is looked for as
        // /etc/terminfo/x/xterm, then under the other two roots.
        const fs::path file = fs::path(dir) / name.substr(0, 1) / name;
        if (installed(file)) {
            return file;
        }
    }
    return std::nullopt;
}

TEST(Colour, AlwaysWithoutTermWritesNoColourBytesIntoAFile) {
    for (const char* format : {"pretty", "terse"}) {
        RunResult run = run_suite({"--color", "always", "--format", format});
        EXPECT_EQ(run.exit_code(), 0u) << run.both();
        EXPECT_THAT(run.out, HasSubstr("test result: ok."));
        // One escape byte anywhere in the output fails the check, whatever sequence it would
        // start.
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << format;
    }
}

TEST(Colour, AlwaysWithAnInstalledDescriptionWritesItsSequences) {
    if (!description_file("xterm")) {
        GTEST_SKIP() << "xterm's description is not installed";
    }
    RunResult pretty = run_suite({"--color", "always"}, {{"TERM", "xterm"}});
    EXPECT_EQ(pretty.exit_code(), 0u) << pretty.both();
    // Only the word "ok" is wrapped: the separator before it and the line break after it stay
    // outside the colour.
    EXPECT_THAT(pretty.out, HasSubstr(" ... " + xterm_green + "ok" + xterm_reset + "\n"));
    EXPECT_THAT(pretty.out,
                HasSubstr("test result: " + xterm_green + "ok" + xterm_reset + ". 3 passed"));

    RunResult terse = run_suite({"--color", "always", "-q"}, {{"TERM", "xterm"}});
    // In terse output each passed case is a dot with its own colour and reset, so three cases give
    // three full sequences in a row, not one coloured run of dots.
    const std::string dot = xterm_green + "." + xterm_reset;
    EXPECT_THAT(terse.out, HasSubstr("\nrunning 3 tests\n" + dot + dot + dot + "\n"));
}

TEST(Colour, TerminfoDirectoryAndHexadecimalSubdirectoryAreSearched) {
    const auto source = description_file("xterm-256color");
    if (!source) {
        GTEST_SKIP() << "xterm-256color's description is not installed";
    }
    intake::test::TempDir dir;
    // 78 is the hexadecimal code of "x", the first letter of xtest-local. There is no plain "x"
    // directory here, so the description can only be found through the hexadecimal name.
    fs::create_directories(dir / "78");
    // The copy gets a name that no system database should hold, so a hit proves that TERMINFO was
    // searched. The 256-colour description still writes the first eight colours in the short form,
    // which is why xterm_green fits.
    fs::copy_file(*source, dir / "78" / "xtest-local");
    RunResult run = run_suite({"--color", "always"},
                              {{"TERM", "xtest-local"}, {"TERMINFO", dir.path().string()}});
    EXPECT_THAT(run.out, HasSubstr(xterm_green + "ok" + xterm_reset));

    // The same name without the directory is found nowhere: no colour, no complaint.
    RunResult elsewhere = run_suite({"--color", "always"}, {{"TERM", "xtest-local"}});
    EXPECT_EQ(elsewhere.exit_code(), 0u);
    EXPECT_EQ(elsewhere.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(elsewhere.err, "");
}

TEST(Colour, UnreadableDescriptionFallsBackSilently) {
    intake::test::TempDir dir;
    fs::create_directories(dir / "b");
    // Four bytes are too few for a description, so the lookup finds the file under "b" but loading
    // it fails. That is a different path from a name that is not found at all.
    intake::test::write_file(dir / "b" / "broken", std::string("\x1a\x01\xff\x7f", 4));
    RunResult run = run_suite({"--color", "always"},
                              {{"TERM", "broken"}, {"TERMINFO_DIRS", dir.path().string()}});
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.err, "");

    // With the mintty console, the built-in description takes over.
    RunResult mintty = run_suite(
        {"--color", "always"},
        {{"TERM", "broken"}, {"TERMINFO_DIRS", dir.path().string()}, {"MSYSCON", "mintty.exe"}});
    // The same broken file is still in place; the short reset "\x1b[0m" shows that the colours
    // come from the built-in description.
    EXPECT_THAT(mintty.out, HasSubstr("\x1b[32mok\x1b[0m"));
}

TEST(Colour, MinttyWithAnUnknownTermUsesTheBuiltInDescription) {
    RunResult run =
        run_suite({"--color", "always"}, {{"TERM", "nonexistent-term"}, {"MSYSCON", "mintty.exe"}});
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    EXPECT_THAT(run.out, HasSubstr(" ... \x1b[32mok\x1b[0m\n"));
    // Only exactly "mintty.exe" counts.
    RunResult other =
        run_suite({"--color", "always"}, {{"TERM", "nonexistent-term"}, {"MSYSCON", "mintty"}});
    EXPECT_EQ(other.out.find('\x1b'), std::string::npos);
}

TEST(Colour, NeverAndListingsHaveNoColour) {
    const EnvList xterm = {{"TERM", "xterm"}};
    EXPECT_EQ(run_suite({"--color", "never"}, xterm).out.find('\x1b'), std::string::npos);
    // --color always is given together with a TERM that can colour, so a plain listing is due to
    // --list and not to the colour choice.
    RunResult list = run_suite({"--color", "always", "--list"}, xterm);
    EXPECT_EQ(list.exit_code(), 0u) << list.both();
    EXPECT_THAT(list.out, HasSubstr("stdin_body_accepted: test\n"));
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos);
}

// A pseudo-terminal from the system's `script`, which runs a shell command on one; only
// when this process can run it (a Windows build under a compatibility layer cannot).
std::optional<fs::path> pty_runner() {
    // The first candidate that exists and also runs a trivial command is taken.
    for (const char* candidate : {"/usr/bin/script", "/bin/script"}) {
        if (!installed(candidate)) {
            continue;
        }
        try {
            // -q drops script's own messages, -e passes on the exit status of the command given
            // with -c, and /dev/null receives the typescript. A script without these options does
            // not succeed here and is passed over.
            if (run_program(candidate, {"-qec", "true", "/dev/null"}).status.success()) {
                return fs::path(candidate);
            }
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

RunResult run_on_terminal(const std::string& args, const EnvList& env = {}) {
    // script hands this line to a shell: the quotes keep a path with spaces in one piece, while
    // args is left bare so that the shell splits it into words.
    const std::string command = "'" + intake::test::suite_exe().string() + "' " + args;
    EnvList terminal = {{"TERM", "xterm"}};
    terminal.insert(terminal.end(), env.begin(), env.end());
    // The caller must have checked pty_runner() first, since its result is dereferenced unchecked.
    // A terminal usually turns "\n" into "\r\n", so checks on this output look for pieces without
    // a line end.
    return run_program(*pty_runner(), {"-qec", command, "/dev/null"}, terminal, {},
                       {"TERMINFO", "TERMINFO_DIRS", "MSYSCON"});
}

TEST(Colour, AutoColoursATerminalOnlyWhileOutputIsCaptured) {
    if (!description_file("xterm") || !pty_runner()) {
        GTEST_SKIP() << "no pseudo-terminal runner or no xterm description";
    }
    RunResult captured = run_on_terminal("--color auto");
    EXPECT_THAT(captured.out, HasSubstr(xterm_green + "ok" + xterm_reset));

    // Without capture the output stays plain even on a terminal, though the run itself is the
    // same.
    RunResult no_capture = run_on_terminal("--color auto --no-capture");
    EXPECT_THAT(no_capture.out, HasSubstr("test result: ok."));
    EXPECT_EQ(no_capture.out.find('\x1b'), std::string::npos);

    // A pipe is no terminal.
    RunResult piped = run_suite({"--color", "auto"}, {{"TERM", "xterm"}});
    EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);
}

TEST(Colour, ANonEmptyNoColorTurnsAutomaticColourOff) {
    if (!description_file("xterm") || !pty_runner()) {
        GTEST_SKIP() << "no pseudo-terminal runner or no xterm description";
    }
    struct Row {
        std::string args;
        EnvList env;
        bool coloured;
    };
    // A row without --color stands for the default, which has to behave like auto. The last two
    // rows expect colour, so a suite that never coloured would not pass.
    const std::vector<Row> rows = {
        {"--color auto", {{"NO_COLOR", "1"}}, false},
        {"", {{"NO_COLOR", "anything"}}, false},
        {"-q", {{"NO_COLOR", "1"}}, false},
        // Only a value counts; an empty one declines nothing.
        {"--color auto", {{"NO_COLOR", ""}}, true},
        // An explicit choice outranks the environment's wish.
        {"--color always", {{"NO_COLOR", "1"}}, true},
    };
    for (const Row& row : rows) {
        RunResult run = run_on_terminal(row.args, row.env);
        EXPECT_EQ(run.exit_code(), 0u) << row.args << "\n" << run.both();
        // The text stops before the result word, because in coloured rows an escape sequence
        // stands between them.
        EXPECT_THAT(run.out, HasSubstr("test result: ")) << row.args;
        // Colour must be present exactly when the row says so. The message reads env.front(), so
        // each row needs at least one variable.
        EXPECT_EQ(run.out.find(xterm_green) != std::string::npos, row.coloured)
            << "NO_COLOR=" << row.env.front().second << " " << row.args << "\n"
            << run.out;
    }
}

}  // namespace
