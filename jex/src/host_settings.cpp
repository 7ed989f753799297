/*
 * Checks that the texts of the two host settings files have the required JSON shape. Both checks
 * parse the text to an object, then look up members and test their types only. Failure texts are
 * worded to follow a file name, as in "settings.json has no "env" object".
 */
#include "jex/host_settings.hpp"

#include "jex/json.hpp"

namespace intake::jex {

namespace {

// The document, when it is an object; else what is wrong with it.
Result<JsonValue, std::string> parse_object(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) {
        const JsonError& error = parsed.error();
        return Unexpected("not valid JSON: " + error.message + " at byte " +
                          std::to_string(error.offset));
    }
    // An array or a plain value at the top level is well-formed JSON but has no members to look
    // up.
    if (parsed->as_object() == nullptr) {
        return Unexpected(std::string("not a JSON object"));
    }
    return std::move(parsed).value();
}

}  // namespace

SettingsCheck check_settings_text(std::string_view text) {
    const auto document = parse_object(text);
    if (!document) {
        return Unexpected(document.error());
    }
    // The looked-up pointers point into document, so it has to outlive them.
    const JsonValue* env = document->member("env");
    if (env == nullptr || env->as_object() == nullptr) {
        return Unexpected(std::string("has no \"env\" object"));
    }
    const JsonValue* tool = env->member("JEX");
    // An empty string passes, since only the type is tested.
    if (tool == nullptr || tool->as_string() == nullptr) {
        return Unexpected(std::string("has no string \"JEX\" in its \"env\" object"));
    }
    return {};
}

SettingsCheck check_live_agent_ids_text(std::string_view text) {
    const auto document = parse_object(text);
    if (!document) {
        return Unexpected(document.error());
    }
    const JsonValue* ids = document->member("ids");
    // The elements are not looked at, so an empty array passes too.
    if (ids == nullptr || ids->as_array() == nullptr) {
        return Unexpected(std::string("has no \"ids\" array"));
    }
    return {};
}

}  // namespace intake::jex
