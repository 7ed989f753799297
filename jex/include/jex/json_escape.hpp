#pragma once

#include <string>
#include <string_view>

#include "text/json_escape.hpp"

namespace intake::jex {

// The text as the inside of a JSON string literal, as jex writes its records and messages:
// the short escapes of the whitespace only, and bytes that are not valid UTF-8 as U+FFFD so
// that the file written stays a valid document.
inline std::string json_escape(std::string_view text) {
    return text::json_escaped(text,
                              {.short_escapes = text::JsonEscapeStyle::ShortEscapes::whitespace,
                               .escape_delete = true,
                               .replace_ill_formed = true});
}

}  // namespace intake::jex
