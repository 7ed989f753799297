#include "platform/windows_quoting.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/windows_argument_table.hpp"

namespace intake::platform {
namespace {

// The documented way the Windows C runtime and CommandLineToArgvW split a command line:
// the program name runs to the next space or tab, or from a double quote to the next one,
// with backslashes taken literally. Each later argument ends at unquoted white space;
// 2n backslashes before a double quote give n backslashes and the quote opens or closes a
// quoted part, 2n+1 give n backslashes and a literal quote, and backslashes before
// anything else are literal.
std::vector<std::string> reference_split(std::string_view line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    std::string program;
    if (i < line.size() && line[i] == '"') {
        const auto close = line.find('"', 1);
        program = std::string(line.substr(1, close == std::string_view::npos ? close : close - 1));
        i = close == std::string_view::npos ? line.size() : close + 1;
    }
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        program += line[i++];
    }
    arguments.push_back(program);
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i == line.size()) {
            return arguments;
        }
        std::string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
                    argument += line[i++];
                }
            }
        }
        arguments.push_back(argument);
    }
}

TEST(WindowsQuotingReference, SplitsTheDocumentedExamples) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(reference_split(R"(p "abc" d e)"), (Args{"p", "abc", "d", "e"}));
    EXPECT_EQ(reference_split(R"(p a\\\b d"e f"g h)"), (Args{"p", R"(a\\\b)", "de fg", "h"}));
    EXPECT_EQ(reference_split(R"(p a\\\"b c d)"), (Args{"p", R"(a\"b)", "c", "d"}));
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
    EXPECT_EQ(join_windows_command_line(R"(C:\x\p.exe)", arguments), R"("C:\x\p.exe" a "b c")");
}

}  // namespace
}  // namespace intake::platform
