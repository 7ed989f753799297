/*
 * Checks Windows quoting as pure text, so it runs on every system. The reference splitter is first
 * tried on worked examples and then serves as the inverse of the joining function: a joined line
 * must split back into the same list. The last test fixes the exact quoted text, which a round
 * trip cannot do, since needless quotes would split back just as well.
 */
#include "platform/windows_quoting.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/windows_argv_reference.hpp"
#include "tests/unit/windows_argument_table.hpp"

namespace intake::platform {
namespace {

using test::reference_split;

TEST(WindowsQuotingReference, SplitsTheDocumentedExamples) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(reference_split(R"(p "abc" d e)"), (Args{"p", "abc", "d", "e"}));
    EXPECT_EQ(reference_split(R"(p a\\\b d"e f"g h)"), (Args{"p", R"(a\\\b)", "de fg", "h"}));
    // Three backslashes before a quote give one backslash and a literal quote.
    EXPECT_EQ(reference_split(R"(p a\\\"b c d)"), (Args{"p", R"(a\"b)", "c", "d"}));
    // Four give two backslashes, and the quote opens a quoted part, which keeps the space.
    EXPECT_EQ(reference_split(R"(p a\\\\"b c" d e)"), (Args{"p", R"(a\\b c)", "d", "e"}));
    EXPECT_EQ(reference_split(R"("C:\Program Files\x.exe" a)"),
              (Args{R"(C:\Program Files\x.exe)", "a"}));
    EXPECT_EQ(reference_split("p \"\" \t x"), (Args{"p", "", "x"}));
}

TEST(WindowsQuoting, EveryAwkwardArgumentSurvivesTheRoundTrip) {
    const auto& table = awkward_arguments();
    ASSERT_GE(table.size(), 20u);
    const std::string program = R"(C:\Program Files\tool\jex.exe)";
    std::vector<std::string> expected{program};
    expected.insert(expected.end(), table.begin(), table.end());
    EXPECT_EQ(reference_split(join_windows_command_line(program, table)), expected);
    for (const std::string& argument : table) {
        const std::vector<std::string> one{argument};
        const std::string line = join_windows_command_line("p", one);
        EXPECT_EQ(reference_split(line), (std::vector<std::string>{"p", argument}))
            << "line: " << line;
    }
}

TEST(WindowsQuoting, PlainArgumentsStayBareAndOthersGetMinimalQuotes) {
    struct Case {
        std::string argument;
        std::string quoted;
    };
    // Backslashes are doubled only before a quote. In a\"b the one becomes two, and a third
    // escapes the quote. A trailing one is doubled only when a closing quote follows it.
    const Case cases[] = {
        {"plain", "plain"},
        {R"(C:\dir\file.txt)", R"(C:\dir\file.txt)"},
        {R"(trailing\)", R"(trailing\)"},
        {"", R"("")"},
        {"a b", R"("a b")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(dir with space\)", R"("dir with space\\")"},
        {"line\nfeed", "\"line\nfeed\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
    }
    const std::vector<std::string> arguments{"a", "b c"};
    // The program is quoted even without a space in it.
    EXPECT_EQ(join_windows_command_line(R"(C:\x\p.exe)", arguments), R"("C:\x\p.exe" a "b c")");
}

}  // namespace
}  // namespace intake::platform
