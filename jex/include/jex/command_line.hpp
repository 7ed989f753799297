#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/result.hpp"

namespace intake::jex {

// Where the body of a new alarm comes from. An explicit file wins over words after "--",
// and standard input is read only when neither is given.
enum class BodySource { MessageFile, Arguments, StandardInput };

BodySource choose_body_source(bool has_message_file, bool has_end_of_options);

// The words after "--" form the body, one space between each.
std::string join_body_words(const std::vector<std::string>& words);

struct NewAlarmRequest {
    std::string id;
    std::string when;
    std::optional<std::string> message_file;
    // Present when "--" was given, even with no words after it.
    std::optional<std::vector<std::string>> body_words;

    BodySource body_source() const {
        return choose_body_source(message_file.has_value(), body_words.has_value());
    }
};

struct HelpRequest {};

struct UsageError {
    std::string message;
};

// What the command line asks for, or why it cannot be followed.
using Command = Result<std::variant<HelpRequest, NewAlarmRequest>, UsageError>;

// Parses the arguments after the program name.
Command parse_command_line(const std::vector<std::string>& arguments);

// The text of `jex --help`.
std::string help_text();

// The one-line synopsis shown after a usage error.
std::string usage_line();

}  // namespace intake::jex
