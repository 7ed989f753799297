// The Windows console checks: text attributes read and set, and the terminal test for a
// console and for the pipes of POSIX-emulation shells.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "platform/src/win32/console_attributes.hpp"
#include "platform/terminal_pipe_name.hpp"
#include "platform/testing/system_info.hpp"

namespace intake::platform {
namespace {

// Set, read back, restore; run with standard output on a console.
bool attributes_round_trip() {
    const auto original = console_text_attributes();
    EXPECT_TRUE(original);
    if (!original) {
        return false;
    }
    EXPECT_TRUE(stdout_is_terminal());
    // Yellow on blue: foreground red|green|intensity, background blue.
    const std::uint16_t chosen = 0x1E;
    EXPECT_TRUE(set_console_text_attributes(chosen));
    EXPECT_EQ(console_text_attributes(), chosen);
    EXPECT_TRUE(set_console_text_attributes(*original));
    EXPECT_EQ(console_text_attributes(), original);
    return true;
}

TEST(Win32Console, TextAttributesAreSetAndReadBack) {
    if (!running_on_windows()) {
        GTEST_SKIP() << "console text attributes exist only on Windows";
    }
    if (console_text_attributes()) {
        EXPECT_TRUE(attributes_round_trip());
        return;
    }
    EXPECT_FALSE(set_console_text_attributes(0x07)) << "no console, yet setting succeeded";
    const auto ran = with_stdout_on_console(&attributes_round_trip);
    // The build runs this test a second time on a pseudo-terminal, where it must not skip.
    if (!ran && env_lookup("INTAKE_EXPECT_CONSOLE")) {
        FAIL() << "INTAKE_EXPECT_CONSOLE is set, but there is no console";
    }
    if (!ran) {
        GTEST_SKIP() << "standard output is redirected and this process has no console "
                        "(CONOUT$ cannot be opened); run the test on a console to check it";
    }
    EXPECT_TRUE(*ran);
}

TEST(Win32Console, MappingBetweenTerminalColoursAndConsoleBits) {
    // Terminal order has red at 1, the console has blue at bit 0 and red at bit 2.
    const std::uint16_t foreground_on_black[16] = {0x00, 0x04, 0x02, 0x06, 0x01, 0x05, 0x03, 0x07,
                                                   0x08, 0x0c, 0x0a, 0x0e, 0x09, 0x0d, 0x0b, 0x0f};
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(win32::console_attributes({c, 0}), foreground_on_black[c]) << c;
        EXPECT_EQ(win32::console_attributes({7, c}), (foreground_on_black[c] << 4) | 0x07) << c;
        EXPECT_EQ(win32::colors_of_attributes(foreground_on_black[c]), (ConsoleColorPair{c, 0}));
        EXPECT_EQ(
            win32::colors_of_attributes(static_cast<std::uint16_t>(foreground_on_black[c] << 4)),
            (ConsoleColorPair{0, c}));
    }
    // Bits beyond the colours (the grid lines of double-byte consoles) do not change them.
    EXPECT_EQ(win32::colors_of_attributes(0x841e), (ConsoleColorPair{11, 4}));
}

// The colours the runner sets arrive as the attribute word the layout gives.
bool colors_round_trip() {
    const auto original = console_colors();
    EXPECT_TRUE(original);
    if (!original) {
        return false;
    }
    EXPECT_TRUE(set_console_colors({11, 4}));
    EXPECT_EQ(console_text_attributes(), 0x1e);
    EXPECT_EQ(console_colors(), (ConsoleColorPair{11, 4}));
    EXPECT_TRUE(set_console_colors(*original));
    EXPECT_EQ(console_colors(), original);
    return true;
}

TEST(Win32Console, ColoursAreSetAsAttributes) {
    if (!running_on_windows()) {
        EXPECT_EQ(console_colors(), std::nullopt);
        EXPECT_FALSE(set_console_colors({7, 0}));
        return;
    }
    const auto ran = console_colors() ? std::optional<bool>(colors_round_trip())
                                      : with_stdout_on_console(&colors_round_trip);
    if (!ran && env_lookup("INTAKE_EXPECT_CONSOLE")) {
        FAIL() << "INTAKE_EXPECT_CONSOLE is set, but there is no console";
    }
    if (!ran) {
        GTEST_SKIP() << "standard output is redirected and this process has no console";
    }
    EXPECT_TRUE(*ran);
}

TEST(Win32Console, EmulationShellPipeCountsAsTerminal) {
    if (!running_on_windows()) {
        GTEST_SKIP() << "named pipes with these names exist only on Windows";
    }
    struct Case {
        const char* name;
        bool terminal;
    };
    const Case cases[] = {
        {"msys-1888ae32e00d56aa-pty0-to-master", true},
        {"cygwin-e022582115c10879-pty3-from-master", true},
        {"msys-1888ae32e00d56aa-npipe-1", false},
        {"intake-test-pty0", false},
    };
    for (const auto& c : cases) {
        const auto terminal = with_stdout_on_named_pipe(c.name, &stdout_is_terminal);
        ASSERT_TRUE(terminal) << "could not make the pipe " << c.name;
        EXPECT_EQ(*terminal, c.terminal) << c.name;
    }
}

TEST(TerminalPipeName, LastComponentDecides) {
    struct Case {
        const char* name;
        bool terminal;
    };
    const Case cases[] = {
        {"\\msys-1888ae32e00d56aa-pty0-to-master", true},
        {"\\Device\\NamedPipe\\cygwin-e022582115c10879-pty3-from-master", true},
        {"msys-x-pty", true},
        {"/cygwin--pty", true},
        {"\\msys-1888ae32e00d56aa-npipe-1", false},
        {"\\my-msys-1-pty0", false},
        {"\\msys-pty0\\other", false},
        {"\\MSYS-1-pty0-to-master", false},
        {"\\cygwin-", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_terminal_pipe_name(c.name), c.terminal) << c.name;
    }
}

}  // namespace
}  // namespace intake::platform
