#include "jex/host_settings.hpp"

#include <variant>

#include "jex/json.hpp"

namespace intake::jex {

namespace {

// Parses an object document; sets `problem` otherwise.
std::optional<JsonValue> parse_object(std::string_view text, std::optional<std::string>& problem) {
    auto parsed = parse_json(text);
    if (const auto* error = std::get_if<JsonError>(&parsed)) {
        problem = "not valid JSON: " + error->message + " at byte " + std::to_string(error->offset);
        return std::nullopt;
    }
    JsonValue value = std::get<JsonValue>(std::move(parsed));
    if (value.as_object() == nullptr) {
        problem = "not a JSON object";
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::string> check_settings_text(std::string_view text) {
    std::optional<std::string> problem;
    const auto document = parse_object(text, problem);
    if (!document) {
        return problem;
    }
    const JsonValue* env = document->member("env");
    if (env == nullptr || env->as_object() == nullptr) {
        return std::string("has no \"env\" object");
    }
    const JsonValue* tool = env->member("JEX");
    if (tool == nullptr || tool->as_string() == nullptr) {
        return std::string("has no string \"JEX\" in its \"env\" object");
    }
    return std::nullopt;
}

std::optional<std::string> check_live_agent_ids_text(std::string_view text) {
    std::optional<std::string> problem;
    const auto document = parse_object(text, problem);
    if (!document) {
        return problem;
    }
    const JsonValue* ids = document->member("ids");
    if (ids == nullptr || ids->as_array() == nullptr) {
        return std::string("has no \"ids\" array");
    }
    return std::nullopt;
}

}  // namespace intake::jex
