#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.hpp"

namespace intake::jex {

struct JsonValue;
struct JsonMember;

using JsonArray = std::vector<JsonValue>;
// Members in document order; a name may repeat, lookups take the first.
using JsonObject = std::vector<JsonMember>;

struct JsonNull {
    bool operator==(const JsonNull&) const = default;
};

// One parsed JSON value. Numbers keep their source text: the settings files only need to be
// well-formed, and keeping the text loses nothing.
struct JsonValue {
    struct Number {
        std::string text;
        bool operator==(const Number&) const = default;
    };
    std::variant<JsonNull, bool, Number, std::string, JsonArray, JsonObject> data;

    // Defined below, where the object alternative is complete.
    bool is_null() const;
    const bool* as_bool() const;
    const Number* as_number() const;
    const std::string* as_string() const;
    const JsonArray* as_array() const;
    const JsonObject* as_object() const;

    // The first member of that name when this is an object.
    const JsonValue* member(std::string_view name) const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

inline bool JsonValue::is_null() const {
    return data.index() == 0;
}
inline const bool* JsonValue::as_bool() const {
    return std::get_if<bool>(&data);
}
inline const JsonValue::Number* JsonValue::as_number() const {
    return std::get_if<Number>(&data);
}
inline const std::string* JsonValue::as_string() const {
    return std::get_if<std::string>(&data);
}
inline const JsonArray* JsonValue::as_array() const {
    return std::get_if<JsonArray>(&data);
}
inline const JsonObject* JsonValue::as_object() const {
    return std::get_if<JsonObject>(&data);
}

struct JsonError {
    std::size_t offset = 0;  // byte offset of the offending input
    std::string message;
};

// Deeper documents are refused rather than risking the stack on hostile input.
inline constexpr std::size_t max_json_depth = 256;

// Parses one complete document (surrounding whitespace allowed) strictly: no comments, no
// trailing commas, no leading zeros, strings of valid UTF-8 without raw control characters,
// paired surrogates in \u escapes.
Result<JsonValue, JsonError> parse_json(std::string_view text);

}  // namespace intake::jex
