#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace intake::platform {

// A program start written out as a line a person types at a shell's prompt: in a directory,
// with variables set for the program, its standard input read from a file. Every text is
// UTF-8.
struct ShellCommand {
    std::string directory;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string program;
    std::vector<std::string> arguments;
    std::string stdin_file;
};

// One word for a POSIX sh: bare when it holds only characters sh takes as they are, otherwise
// in single quotes (a single quote itself as '\'').
std::string quote_posix_shell_word(std::string_view word);

// "(cd DIR && NAME=VALUE ... PROGRAM ARG ... <FILE)": the subshell leaves the person's own
// shell where it was.
std::string posix_shell_line(const ShellCommand& command);

// One argument of a line for cmd.exe, already quoted for the program that reads it (the
// Windows quoting), so that what cmd would act on (& | < > ( ) ^ outside quotes; % and !
// anywhere) reaches the program as text. A word in one pair of quotes and free of % and !
// stays as it is. cmd knows no backslash escape: a word whose quotes cmd would pair
// otherwise than the program does, or that holds % or ! inside quotes, has every such
// character, the quotes included, escaped with ^, which cmd honours at its prompt.
std::string escape_cmd_word(std::string_view quoted_word);

// "cd /d DIR && set "NAME=VALUE" && ... && PROGRAM ARG ... < FILE", for cmd's prompt; the
// program gets the command line the Windows quoting gives. The variables stay set in that
// cmd afterwards. Paths go in plain quotes, which no path needs escaped (it cannot hold a
// double quote); cmd still expands a %NAME% of a set variable in one.
std::string cmd_line(const ShellCommand& command);

// This system's own shell: its name ("sh", "cmd") and the line for it.
std::string_view native_shell_name();
std::string native_shell_line(const ShellCommand& command);

}  // namespace intake::platform
