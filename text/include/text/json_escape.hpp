#pragma once

#include <string>
#include <string_view>

namespace intake::text {

// The texts written as JSON were fixed one by one, and their escapes differ in three places;
// each difference is a choice here so that no text changes. Escapes use lower-case hex.
struct JsonEscapeStyle {
    // Which control characters take a two-character escape; every other one below 0x20 is
    // written as \u00XX.
    enum class ShortEscapes {
        all,         // \b \f \n \r \t
        whitespace,  // \n \r \t
        none,
    };
    ShortEscapes short_escapes = ShortEscapes::all;
    // DEL (0x7F) as \u007f; otherwise it stands for itself.
    bool escape_delete = true;
    // Each byte that starts no well-formed UTF-8 sequence becomes U+FFFD, so that the text stays
    // a valid document; otherwise every byte beyond ASCII stands for itself.
    bool replace_ill_formed = false;
};

// Appends the text as the inside of a JSON string: quote and backslash escaped, control bytes
// as the style says.
void append_json_escaped(std::string& out, std::string_view text, JsonEscapeStyle style = {});

std::string json_escaped(std::string_view text, JsonEscapeStyle style = {});

}  // namespace intake::text
