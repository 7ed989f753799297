#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace intake::jex {

// Each returns nothing when the text is acceptable, else why it is not.

// settings.json: a JSON object with an "env" object that holds a string "JEX".
std::optional<std::string> check_settings_text(std::string_view text);

// LIVE_AGENT_IDS.json: a JSON object with an "ids" array.
std::optional<std::string> check_live_agent_ids_text(std::string_view text);

}  // namespace intake::jex
