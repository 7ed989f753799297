/*
 * Checks how ConsoleColors turns colour requests into console attribute changes. The first two
 * tests give it a recording stream and a fake console that share one Journal, so the order of
 * flushes, writes and colour changes can be compared as a single list. The last test drives the
 * real console of the process and reads the attributes back. That order matters because a console
 * attribute applies to text as it arrives: buffered text has to go out before the colour changes,
 * or it would appear in the wrong one.
 */
#include "formats/terminal/console_colors.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/terminal/color_terminal.hpp"
#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "platform/testing/system_info.hpp"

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
    // Held by reference, so each test declares its journal before the console that owns this
    // stream.
    Journal& journal_;
};

// Builds the reader and setter pair that ConsoleColors uses in place of a real console. An empty
// initial stands for output without a console, and accepts is the answer the setter gives to each
// change.
ConsoleColorAccess fake_console(Journal& journal,
                                std::optional<intake::platform::ConsoleColorPair> initial,
                                bool accepts = true) {
    // Captured by value because the parameter is gone once this function returns, while the
    // journal belongs to the caller and can be captured by reference.
    return {[initial] { return initial; },
            [&journal, accepts](intake::platform::ConsoleColorPair c) {
                journal.events.push_back("colours " + std::to_string(c.foreground) + " on " +
                                         std::to_string(c.background));
                return accepts;
            }};
}

TEST(ConsoleColors, DefaultsComeFromTheConsoleAndEveryChangeFlushesFirst) {
    Journal journal;
    // Bright yellow on blue.
    ConsoleColors console(std::make_unique<JournalStream>(journal),
                          fake_console(journal, intake::platform::ConsoleColorPair{11, 4}));
    EXPECT_EQ(console.default_foreground(), 11);
    EXPECT_EQ(console.default_background(), 4);
    ASSERT_TRUE(put_coloured(console, true, "ok", Green).has_value());
    // Green changes only the foreground, so the background stays 4 in both colour events. The
    // defaults read at construction, 11 on 4, come back after the text, and one more flush follows
    // them.
    const std::vector<std::string> expected = {"flush", "colours 2 on 4",  "write ok",
                                               "flush", "colours 11 on 4", "flush"};
    EXPECT_EQ(journal.events, expected);
}

TEST(ConsoleColors, WithoutAConsoleWhiteOnBlackAndRefusalsAreIgnored) {
    Journal journal;
    ConsoleColors console(std::make_unique<JournalStream>(journal),
                          fake_console(journal, std::nullopt, false));
    EXPECT_EQ(console.default_foreground(), 7);
    EXPECT_EQ(console.default_background(), 0);
    // The fake setter answers false here, yet both calls must still report success.
    ASSERT_TRUE(console.set_foreground(9).has_value());
    ASSERT_TRUE(console.restore_default_colors().has_value());
    const std::vector<std::string> expected = {"flush", "colours 9 on 0", "flush",
                                               "colours 7 on 0"};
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
    // With no access argument, the colours go to the console of the process itself.
    ConsoleColors console(std::make_unique<StdoutStream>());
    ASSERT_TRUE(console.set_foreground(Red).has_value());
    const auto red = intake::platform::console_text_attributes();
    ASSERT_TRUE(red.has_value());
    // The low four bits hold the foreground and the next four the background. Windows keeps red in
    // bit 2, so red reads back as 0x04, whereas 4 in the colour pair above means blue.
    EXPECT_EQ(*red & 0x0f, 0x04);
    EXPECT_EQ(*red & 0xf0, *before & 0xf0);
    ASSERT_TRUE(console.restore_default_colors().has_value());
    // Compares the whole attribute value, not just the colour bits, so any other bit that was
    // changed and not put back fails too.
    EXPECT_EQ(intake::platform::console_text_attributes(), before);
}

}  // namespace
