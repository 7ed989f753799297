#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace intake::test {

// The documented way the Windows C runtime and CommandLineToArgvW split a command line:
// the program name runs to the next space or tab, or from a double quote to the next one,
// with backslashes taken literally. Each later argument ends at unquoted white space;
// 2n backslashes before a double quote give n backslashes and the quote opens or closes a
// quoted part, 2n+1 give n backslashes and a literal quote, and backslashes before
// anything else are literal. Header-only, so that the fuzz build can use it without the
// test support library.
inline std::vector<std::string> reference_split(std::string_view line) {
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

}  // namespace intake::test
