#include "platform/windows_quoting.hpp"

namespace intake::platform {

std::string quote_windows_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // 2n backslashes and \" give n backslashes and a literal quote.
            quoted.append(2 * backslashes + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote, n backslashes must be written as 2n to stay literal.
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::string join_windows_command_line(std::string_view program,
                                      std::span<const std::string> arguments) {
    std::string line = "\"";
    line += program;
    line += '"';
    for (const std::string& argument : arguments) {
        line += ' ';
        line += quote_windows_argument(argument);
    }
    return line;
}

}  // namespace intake::platform
