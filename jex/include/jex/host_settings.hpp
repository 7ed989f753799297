#pragma once

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace intake::jex {

// Each fails with why the text is not acceptable.
using SettingsCheck = Result<void, std::string>;

// settings.json: a JSON object with an "env" object that holds a string "JEX".
SettingsCheck check_settings_text(std::string_view text);

// LIVE_AGENT_IDS.json: a JSON object with an "ids" array.
SettingsCheck check_live_agent_ids_text(std::string_view text);

}  // namespace intake::jex
