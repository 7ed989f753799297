#pragma once

#include <string>
#include <string_view>

#include "jex/command_line.hpp"

namespace intake::jex {

// The ID names the alarm's file, so it may not reach outside the alarms directory: letters,
// digits, '.', '_' and '-', at most 128 of them, not starting with '.'.
bool is_valid_alarm_id(std::string_view id);

// The body source as the record names it ("message-file", "arguments", "stdin").
std::string_view body_source_name(BodySource source);

// The alarm file's content: one JSON object and a line feed.
std::string alarm_record_text(std::string_view id, std::string_view when, std::string_view body,
                              BodySource source);

}  // namespace intake::jex
