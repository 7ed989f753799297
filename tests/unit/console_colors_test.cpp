#include "runner/formats/terminal/console_colors.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "runner/formats/terminal/color_terminal.hpp"

namespace {

using namespace intake::runner::formats;

// Records the writes, flushes and attribute changes in the order they happen.
struct Journal {
    std::vector<std::string> events;
};

class JournalStream final : public OutputStream {
public:
    explicit JournalStream(Journal& j) : journal_(j) {}
    IoResult write(std::string_view text) override {
        journal_.events.push_back("write " + std::string(text));
        return {};
    }
    IoResult flush() override {
        journal_.events.push_back("flush");
        return {};
    }

private:
    Journal& journal_;
};

std::string hex(std::uint16_t v) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04x", v);
    return buffer;
}

ConsoleAttributeAccess fake_console(Journal& journal, std::optional<std::uint16_t> initial,
                                    bool accepts = true) {
    return {[initial] { return initial; },
            [&journal, accepts](std::uint16_t a) {
                journal.events.push_back("attributes " + hex(a));
                return accepts;
            }};
}

TEST(ConsoleColors, MappingBetweenTerminalColoursAndConsoleBits) {
    // Terminal order has red at 1, the console has blue at bit 0 and red at bit 2.
    const std::uint16_t foreground_on_black[16] = {0x00, 0x04, 0x02, 0x06, 0x01, 0x05, 0x03, 0x07,
                                                   0x08, 0x0c, 0x0a, 0x0e, 0x09, 0x0d, 0x0b, 0x0f};
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(console_attributes(c, 0), foreground_on_black[c]) << c;
        EXPECT_EQ(console_attributes(7, c), (foreground_on_black[c] << 4) | 0x07) << c;
    }
}

TEST(ConsoleColors, DefaultsComeFromTheConsoleAndEveryChangeFlushesFirst) {
    Journal journal;
    // Bright yellow (red + green + intensity) on blue.
    ConsoleColors console(std::make_unique<JournalStream>(journal), fake_console(journal, 0x1e));
    EXPECT_EQ(console.default_foreground(), 11);
    EXPECT_EQ(console.default_background(), 4);
    ASSERT_TRUE(put_coloured(console, true, "ok", Green).ok());
    const std::vector<std::string> expected = {"flush", "attributes 0012", "write ok",
                                               "flush", "attributes 001e", "flush"};
    EXPECT_EQ(journal.events, expected);
}

TEST(ConsoleColors, WithoutAConsoleWhiteOnBlackAndRefusalsAreIgnored) {
    Journal journal;
    ConsoleColors console(std::make_unique<JournalStream>(journal),
                          fake_console(journal, std::nullopt, false));
    EXPECT_EQ(console.default_foreground(), 7);
    EXPECT_EQ(console.default_background(), 0);
    ASSERT_TRUE(console.set_foreground(9).ok());
    ASSERT_TRUE(console.restore_default_colors().ok());
    const std::vector<std::string> expected = {"flush", "attributes 000c", "flush",
                                               "attributes 0007"};
    EXPECT_EQ(journal.events, expected);
}

TEST(ConsoleColors, TheProcessConsoleTakesTheChangeAndGetsItsColoursBack) {
    const auto before = intake::platform::console_text_attributes();
    if (!before) {
        // The Windows build runs this test a second time where it must have a console.
        if (intake::platform::env_lookup("INTAKE_EXPECT_CONSOLE")) {
            FAIL() << "INTAKE_EXPECT_CONSOLE is set, but standard output is not a console";
        }
        GTEST_SKIP() << "standard output is not a console";
    }
    ConsoleColors console(std::make_unique<StdoutStream>());
    ASSERT_TRUE(console.set_foreground(Red).ok());
    const auto red = intake::platform::console_text_attributes();
    ASSERT_TRUE(red.has_value());
    EXPECT_EQ(*red & 0x0f, 0x04);
    EXPECT_EQ(*red & 0xf0, *before & 0xf0);
    ASSERT_TRUE(console.restore_default_colors().ok());
    EXPECT_EQ(intake::platform::console_text_attributes(), before);
}

}  // namespace
