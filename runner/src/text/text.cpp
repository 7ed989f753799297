/*
 * Makes arbitrary bytes presentable as UTF-8 text, either plain or quoted with escapes. Decoding
 * replaces malformed parts with U+FFFD, and quoting runs it first, so its scalar reader can rely
 * on well-formed input. Both steps take sequence lengths from the same classification of lead
 * bytes.
 */
#include "runner/text/text.hpp"

#include <array>
#include <cstdint>

namespace intake::runner {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of a well-formed sequence led by `lead`, with the range its second byte must
// fall in; 0 for a byte that cannot lead one.
struct LeadInfo {
    int length;
    unsigned char second_low;
    unsigned char second_high;
};

// Narrowing the second byte is enough to reject malformed ranges early, since later bytes may be
// anything from 0x80 to 0xBF. Continuation bytes and leads above 0xF4 fall through to length 0.
LeadInfo lead_info(unsigned char lead) {
    if (lead < 0x80)
        return {1, 0, 0};
    // 0xC0 and 0xC1 are left out: they could only encode values below 0x80, which take one byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    // A second byte below 0xA0 would encode a value under 0x800, which fits in two bytes. 0xF0
    // below has the same kind of lower bound.
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return {3, 0x80, 0xBF};
    // A second byte from 0xA0 up would encode a surrogate, U+D800 to U+DFFF.
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    // A second byte from 0x90 up would pass U+10FFFF, the last code point.
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Decodes one scalar value from valid UTF-8 at `i`, advancing `i`.
char32_t next_scalar(std::string_view text, std::size_t& i) {
    auto b = static_cast<unsigned char>(text[i]);
    int length = lead_info(b).length;
    // The mask drops the length bits of the lead. For E2 82 AC it leaves 2, and the loop then
    // gives 0x82 and 0x20AC. An invalid lead has length 0 and would not advance i, hence the need
    // for valid text.
    char32_t value = length == 1 ? b : (b & (0x7F >> length));
    for (int k = 1; k < length; ++k) {
        value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return value;
}

// Both ends belong to the range.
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

// Matches the last two code points of each plane, such as U+FFFE and U+1FFFF. The block from
// U+FDD0 is in the table instead.
bool is_noncharacter(char32_t c) {
    return (c & 0xFFFE) == 0xFFFE;
}

void append_hex_escape(std::string& out, char32_t c) {
    static constexpr char digits[] = "0123456789abcdef";
    char buffer[8];
    int n = 0;
    do {
        buffer[n++] = digits[c & 0xF];
        c >>= 4;
    } while (c != 0);
    out += "\\u{";
    while (n > 0)
        out += buffer[--n];
    out += '}';
}

}  // namespace

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            // Runs of ASCII are the common case: copy them in one go.
            std::size_t j = i + 1;
            while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80)
                ++j;
            out.append(bytes.substr(i, j - i));
            i = j;
            continue;
        }
        LeadInfo info = lead_info(lead);
        if (info.length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // Counts the bytes that fit the sequence so far, the lead included. It stops short at the
        // end of the input or at the first byte out of range.
        int valid = 1;
        for (; valid < info.length; ++valid) {
            if (i + static_cast<std::size_t>(valid) >= bytes.size())
                break;
            auto b = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(valid)]);
            unsigned char low = valid == 1 ? info.second_low : 0x80;
            unsigned char high = valid == 1 ? info.second_high : 0xBF;
            if (b < low || b > high)
                break;
        }
        if (valid == info.length) {
            out.append(bytes.substr(i, static_cast<std::size_t>(valid)));
        } else {
            // One replacement stands for the whole well-formed beginning: E2 82 41 gives one
            // U+FFFD and then "A". ED A0 80 gives three, because A0 is already refused and each
            // remaining byte fails as a lead.
            out += replacement;
        }
        // The byte that broke the sequence is not consumed, since it may start a valid one.
        i += static_cast<std::size_t>(valid);
    }
    return out;
}

std::string quote_text(std::string_view raw) {
    std::string text = decode_lossy(raw);
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        char32_t c = next_scalar(text, i);
        // The short escapes come first because the control characters among them are also in the
        // non-printable table. Each continue goes on with the outer loop, past that check.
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
            append_hex_escape(out, c);
        } else {
            // Copies the character's original bytes, so nothing has to be encoded again. U+FFFD
            // from the decoding passes through here unescaped.
            out.append(text, start, i - start);
        }
    }
    out += '"';
    return out;
}

}  // namespace intake::runner
