/*
 * Turns the argument list, without the program name, into a request for a new alarm, a request for
 * help or a usage error, and supplies the usage and help texts. The first argument picks the
 * subcommand, whose parser then scans the rest from left to right and stops at the first error or
 * help option. Nothing here touches files or the environment, so an accepted request may still
 * hold an unusable id, time or path.
 */
#include "jex/command_line.hpp"

#include <cstddef>
#include <string_view>

namespace intake::jex {

// The message file wins even when "--" was given too; standard input is the fallback when neither
// is present.
BodySource choose_body_source(bool has_message_file, bool has_end_of_options) {
    if (has_message_file) {
        return BodySource::MessageFile;
    }
    if (has_end_of_options) {
        return BodySource::Arguments;
    }
    return BodySource::StandardInput;
}

// Puts exactly one space between words, including empty ones: "a", "", "b" becomes "a", two
// spaces, "b". An empty list gives an empty body.
std::string join_body_words(const std::vector<std::string>& words) {
    std::string body;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i != 0) {
            body.push_back(' ');
        }
        body += words[i];
    }
    return body;
}

namespace {

constexpr std::string_view message_file_option = "--message-file";

bool is_help(std::string_view argument) {
    return argument == "--help" || argument == "-h";
}

Command parse_new_alarm(const std::vector<std::string>& arguments) {
    NewAlarmRequest request;
    std::vector<std::string> positional;
    // Starts at 1 because arguments[0] is the subcommand itself.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            // Everything after "--" is body, even words that look like options. A trailing "--"
            // still sets body_words, to an empty list, which differs from leaving it unset.
            request.body_words.emplace(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                       arguments.end());
            break;
        }
        if (is_help(argument)) {
            return HelpRequest{};
        }
        std::optional<std::string> file;
        if (argument == message_file_option) {
            if (i + 1 >= arguments.size()) {
                return Unexpected(UsageError{"--message-file needs a PATH"});
            }
            // Takes the next argument whatever it looks like, so "--" or "-h" here becomes the
            // path, and the increment keeps the loop from seeing it again.
            file = arguments[++i];
        } else if (argument.starts_with(std::string(message_file_option) + "=")) {
            // The option name has 14 characters, so "--message-file=a.txt" is cut at 15, leaving
            // "a.txt". With nothing after '=' the path is empty and is refused below.
            file = argument.substr(message_file_option.size() + 1);
        } else if (argument.size() > 1 && argument.front() == '-') {
            // The size test lets a lone "-" and an empty argument through as positionals, and
            // guards front() against the empty one.
            return Unexpected(UsageError{"unknown option '" + argument + "'"});
        } else {
            positional.push_back(argument);
            continue;
        }
        if (request.message_file) {
            return Unexpected(UsageError{"--message-file given more than once"});
        }
        if (file->empty()) {
            return Unexpected(UsageError{"--message-file needs a PATH"});
        }
        request.message_file = std::move(file);
    }
    // Positionals are counted only after the whole scan, so a bad option or a help request is
    // answered before a missing or extra argument.
    if (positional.empty()) {
        return Unexpected(UsageError{"new-alarm needs an ID and a WHEN"});
    }
    if (positional.size() == 1) {
        return Unexpected(UsageError{"new-alarm needs a WHEN after the ID"});
    }
    if (positional.size() > 2) {
        return Unexpected(UsageError{"unexpected argument '" + positional[2] +
                                     "' (put the body after \"--\" or quote it)"});
    }
    request.id = positional[0];
    request.when = positional[1];
    return request;
}

}  // namespace

Command parse_command_line(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return Unexpected(UsageError{"no subcommand given"});
    }
    const std::string& subcommand = arguments.front();
    if (is_help(subcommand)) {
        return HelpRequest{};
    }
    if (subcommand == "new-alarm") {
        return parse_new_alarm(arguments);
    }
    if (subcommand.starts_with("-")) {
        return Unexpected(UsageError{"unknown option '" + subcommand + "'"});
    }
    return Unexpected(UsageError{"unknown subcommand '" + subcommand + "'"});
}

std::string usage_line() {
    return "usage: jex new-alarm ID WHEN [--message-file PATH | -- BODY...]\n";
}

std::string help_text() {
    return usage_line() +
           "\n"
           "Schedules an alarm with the given ID at WHEN (for example +1h) and records it\n"
           "under $SPT_HOME/alarms. The body comes from the file after --message-file, else\n"
           "from the words after \"--\" joined with spaces, else from standard input.\n"
           "\n"
           "The host settings $HOME/.claude/settings.json and $HOME/.claude/LIVE_AGENT_IDS.json\n"
           "must exist and hold JSON objects.\n"
           "\n"
           "A blank body, and a body that is a drive path under the Git installation directory\n"
           "(an argument a POSIX-emulation shell rewrote, \"MSYS-mangled\"), are refused with\n"
           "NEW-ALARM-INVALID on standard error. A scheduled alarm is announced with\n"
           "NEW-ALARM-SCHEDULED on standard error.\n"
           "\n"
           "Exit status: 0 scheduled, 1 environment or I/O error, 2 alarm refused, 64 usage "
           "error.\n";
}

}  // namespace intake::jex
