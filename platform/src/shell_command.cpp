#include "platform/shell_command.hpp"

#include "platform/windows_quoting.hpp"

namespace intake::platform {
namespace {

bool plain_for_posix_shell(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// cmd's own characters outside quotes; inside a pair of quotes it takes them as text.
constexpr std::string_view cmd_operators = "&|<>()^";
// cmd expands %NAME% (and !NAME! under delayed expansion) inside quotes too; at its prompt a
// caret outside quotes keeps them as text.
constexpr std::string_view cmd_expanding = "%!";

bool enclosed_in_quotes(std::string_view word) {
    return word.size() >= 2 && word.front() == '"' && word.back() == '"' &&
           word.substr(1, word.size() - 2).find('"') == std::string_view::npos;
}

// A path cannot hold a double quote: in quotes when it holds anything cmd or the program
// would split or act on (cmd reads a / in an unquoted command name as a switch).
std::string cmd_path_word(std::string_view path) {
    if (!path.empty() && path.find_first_of(" \t&|<>()^,;=%!'/") == std::string_view::npos) {
        return std::string(path);
    }
    return "\"" + std::string(path) + "\"";
}

std::string caret_before(std::string_view word, std::string_view specials) {
    std::string out;
    for (char c : word) {
        if (specials.find(c) != std::string_view::npos)
            out += '^';
        out += c;
    }
    return out;
}

}  // namespace

std::string quote_posix_shell_word(std::string_view word) {
    bool plain = !word.empty();
    for (char c : word)
        plain = plain && plain_for_posix_shell(c);
    if (plain)
        return std::string(word);
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string posix_shell_line(const ShellCommand& command) {
    std::string line = "(";
    if (!command.directory.empty())
        line += "cd " + quote_posix_shell_word(command.directory) + " && ";
    for (const auto& [name, value] : command.environment)
        line += name + "=" + quote_posix_shell_word(value) + " ";
    // After the assignments, a first word holding "=" would be read as one more of them.
    std::string program = quote_posix_shell_word(command.program);
    if (program == command.program && program.find('=') != std::string::npos)
        program = "'" + program + "'";
    line += program;
    for (const std::string& argument : command.arguments)
        line += " " + quote_posix_shell_word(argument);
    line += " < " + quote_posix_shell_word(command.stdin_file) + ")";
    return line;
}

std::string escape_cmd_word(std::string_view quoted_word) {
    const bool expands = quoted_word.find_first_of(cmd_expanding) != std::string_view::npos;
    if (!expands && enclosed_in_quotes(quoted_word))
        return std::string(quoted_word);
    if (quoted_word.find('"') == std::string_view::npos)
        return caret_before(quoted_word, std::string(cmd_operators) + std::string(cmd_expanding));
    // cmd then sees no quote at all, and every character it would act on is escaped.
    return caret_before(quoted_word,
                        std::string(cmd_operators) + "\"" + std::string(cmd_expanding));
}

std::string cmd_line(const ShellCommand& command) {
    std::string line;
    if (!command.directory.empty())
        line += "cd /d " + cmd_path_word(command.directory) + " && ";
    // `set` takes the quotes around NAME=VALUE off itself, and nothing after them.
    for (const auto& [name, value] : command.environment)
        line += "set " + escape_cmd_word("\"" + name + "=" + value + "\"") + " && ";
    line += cmd_path_word(command.program);
    for (const std::string& argument : command.arguments)
        line += " " + escape_cmd_word(quote_windows_argument(argument));
    line += " < " + cmd_path_word(command.stdin_file);
    return line;
}

}  // namespace intake::platform
