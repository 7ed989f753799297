#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace intake::text {

// The length of the sequence a byte leads (1 for ASCII), or 0 for a byte that leads none: a
// continuation byte, C0, C1 or F5 to FF.
std::size_t utf8_lead_length(unsigned char lead);

// The length of the well-formed sequence that starts at `pos`, or 0 when the bytes there do
// not form one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t pos);

// One step of decoding at `pos`: the scalar value and length of a well-formed sequence, or no
// value and the length of the maximal ill-formed subpart (at least 1), which a lossy reader
// replaces with one U+FFFD.
struct Utf8Step {
    std::optional<char32_t> scalar;
    std::size_t length;
};
Utf8Step decode_utf8_at(std::string_view bytes, std::size_t pos);

// Strict UTF-8: overlong forms, surrogates and values above U+10FFFF are ill-formed.
bool is_valid_utf8(std::string_view bytes);
// The length of the longest start of the bytes that is valid UTF-8: where the first
// ill-formed part begins, or the size when there is none.
std::size_t valid_utf8_prefix(std::string_view bytes);

// Every maximal ill-formed subsequence becomes one U+FFFD; valid input comes back unchanged.
std::string decode_lossy(std::string_view bytes);

// The same text handed to `take` in pieces, one after another, for a text too large to
// decode into a copy of its own: each run of valid bytes as a view into `bytes`, each
// replacement as U+FFFD. A run is never split, so whatever a valid text holds lies in one
// piece.
void decode_lossy_in_pieces(std::string_view bytes,
                            const std::function<void(std::string_view)>& take);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t scalar);

inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace intake::text
