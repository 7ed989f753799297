/*
 * Checks alarm ids and builds the one-line JSON record that stores an alarm. The id rule and the
 * record text are independent here, so a caller has to check the id before naming a file after it.
 */
#include "jex/alarm_record.hpp"

#include "jex/json_escape.hpp"

namespace intake::jex {

bool is_valid_alarm_id(std::string_view id) {
    // Testing empty() first keeps front() valid. Refusing a leading '.' rules out "." and "..",
    // and the character set below has no path separator.
    if (id.empty() || id.size() > 128 || id.front() == '.') {
        return false;
    }
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string_view body_source_name(BodySource source) {
    switch (source) {
        case BodySource::MessageFile:
            return "message-file";
        case BodySource::Arguments:
            return "arguments";
        // Leaves the switch for the final return, so the function yields a name for whatever value
        // it gets.
        case BodySource::StandardInput:
            break;
    }
    return "stdin";
}

std::string alarm_record_text(std::string_view id, std::string_view when, std::string_view body,
                              BodySource source) {
    // The source name goes in unescaped because it is one of three fixed words; the other values
    // are free text and need escaping.
    std::string text = "{\"id\":\"" + json_escape(id) + "\",\"when\":\"" + json_escape(when) +
                       "\",\"body\":\"" + json_escape(body) + "\",\"body_source\":\"" +
                       std::string(body_source_name(source)) + "\"}\n";
    return text;
}

}  // namespace intake::jex
