/*
 * Turns raw bytes into a double-quoted text. The input is decoded first, then walked one code
 * point at a time: a few characters get short escapes, those found by the range tables or the
 * noncharacter test get a code point escape, and the rest are copied unchanged.
 */
#include "quoting/quote_text.hpp"

#include <array>

#include "text/code_point_escape.hpp"
#include "text/utf8.hpp"

namespace intake::runner {
namespace {

// Both ends are included, so a single character has equal ends, as 0x00AD does.
struct Range {
    char32_t low;
    char32_t high;
};

// Combining marks, shown escaped so that they cannot merge with the quote before them.
constexpr std::array<Range, 24> combining_marks{{
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05C7},   {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},   {0x06E7, 0x06ED},
    {0x0900, 0x0903}, {0x093A, 0x094F}, {0x0951, 0x0957}, {0x0E31, 0x0E3A},   {0x0E47, 0x0E4E},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200C, 0x200D}, {0x20D0, 0x20FF},   {0x302A, 0x302F},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF},
}};

// Characters that do not print: controls, format characters, separators other than the
// space, private use and noncharacters.
constexpr std::array<Range, 18> non_printable{{
    {0x0000, 0x001F},
    {0x007F, 0x00A0},
    {0x00AD, 0x00AD},
    {0x0600, 0x0605},
    {0x061C, 0x061C},
    {0x06DD, 0x06DD},
    {0x070F, 0x070F},
    {0x180E, 0x180E},
    {0x2000, 0x200F},
    {0x2028, 0x202F},
    {0x205F, 0x206F},
    {0x3000, 0x3000},
    {0xE000, 0xF8FF},
    {0xFDD0, 0xFDEF},
    {0xFEFF, 0xFEFF},
    {0xFFF0, 0xFFFB},
    {0xE0000, 0xE007F},
    {0xF0000, 0x10FFFF},
}};

template <std::size_t N>
bool in_ranges(const std::array<Range, N>& ranges, char32_t c) {
    for (const auto& r : ranges) {
        if (c >= r.low && c <= r.high)
            return true;
    }
    return false;
}

// Matches the last two code points of every plane: 0x1FFFE and 0x1FFFF both mask to 0xFFFE, while
// 0xFFFD gives 0xFFFC.
bool is_noncharacter(char32_t c) {
    return (c & 0xFFFE) == 0xFFFE;
}

}  // namespace

std::string quote_text(std::string_view raw) {
    const std::string decoded = text::decode_lossy(raw);
    std::string out = "\"";
    std::size_t i = 0;
    while (i < decoded.size()) {
        const std::size_t start = i;
        const text::Utf8Step step = text::decode_utf8_at(decoded, i);
        // Relies on the lossy decoding above having left only valid UTF-8, so that each step holds
        // a scalar.
        const char32_t c = *step.scalar;
        i += step.length;
        // Comes before the range tests because line feed, carriage return, tab and NUL also lie in
        // the first non-printable range; `continue` skips those tests.
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        if (in_ranges(non_printable, c) || in_ranges(combining_marks, c) || is_noncharacter(c)) {
            text::append_code_point_escape(out, c);
        } else {
            // Copies the character's own bytes, from `start` up to the advanced `i`, so nothing is
            // encoded again.
            out.append(decoded, start, i - start);
        }
    }
    out += '"';
    return out;
}

}  // namespace intake::runner
