/*
 * Decodes, checks and writes UTF-8. Decoding rests on one step function, which takes the length
 * and the second byte's range from the lead byte and reports either a scalar value or how many
 * bytes to skip. The prefix scan repeats that step behind a fast path for ASCII, and the lossy
 * readers alternate between the scan and a single step over the ill-formed part where it stopped.
 */
#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace intake::text {
namespace {

// The admissible range of a sequence's second byte rules out overlong forms, surrogates and
// values past U+10FFFF in one check; every later byte is a plain continuation byte.
struct Lead {
    std::size_t length;
    unsigned char second_low;
    unsigned char second_high;
};

Lead lead_of(unsigned char lead) {
    if (lead < 0x80)
        return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    // A lower second byte would encode a value below 0x800, which two bytes can hold.
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    // ED A0 would begin the surrogates at U+D800.
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    // E0 and ED must be tested before this range, which includes them.
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3, 0x80, 0xBF};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    // F4 90 would begin at 0x110000, past the last code point.
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

}  // namespace

std::size_t utf8_lead_length(unsigned char lead) {
    return lead_of(lead).length;
}

// The position must lie inside the bytes, as the first one is read unchecked.
Utf8Step decode_utf8_at(std::string_view bytes, std::size_t pos) {
    const auto first = static_cast<unsigned char>(bytes[pos]);
    const Lead lead = lead_of(first);
    if (lead.length == 1)
        return {first, 1};
    if (lead.length == 0)
        return {std::nullopt, 1};
    // Keeps the payload bits of the lead: for length 3 the mask is 0x7F >> 3 = 0x0F. E2 82 AC then
    // builds 0x2, 0x82 and 0x20AC.
    char32_t value = first & (0x7F >> lead.length);
    for (std::size_t k = 1; k < lead.length; ++k) {
        if (pos + k >= bytes.size())
            return {std::nullopt, k};
        const auto next = static_cast<unsigned char>(bytes[pos + k]);
        const unsigned char low = k == 1 ? lead.second_low : 0x80;
        const unsigned char high = k == 1 ? lead.second_high : 0xBF;
        // The length leaves out the byte that did not fit, so it is decoded afresh: in E2 41 only
        // E2 is skipped and the "A" survives.
        if (next < low || next > high)
            return {std::nullopt, k};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, lead.length};
}

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t pos) {
    if (pos >= bytes.size())
        return 0;
    const Utf8Step step = decode_utf8_at(bytes, pos);
    // Tests whether a value is present, not what it is, so U+0000 has length 1.
    return step.scalar ? step.length : 0;
}

std::size_t valid_utf8_prefix(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // A tool's output is mostly ASCII: eight bytes are checked at once while they are.
        if (bytes.size() - i >= 8) {
            std::uint64_t word;
            // The copy allows a read at any alignment. Byte order is no concern, because the mask
            // tests the top bit of all eight bytes alike.
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = decode_utf8_at(bytes, i);
        if (!step.scalar)
            return i;
        i += step.length;
    }
    return i;
}

bool is_valid_utf8(std::string_view bytes) {
    return valid_utf8_prefix(bytes) == bytes.size();
}

void decode_lossy_in_pieces(std::string_view bytes,
                            const std::function<void(std::string_view)>& take) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t valid = valid_utf8_prefix(bytes.substr(i));
        if (valid != 0)
            take(bytes.substr(i, valid));
        i += valid;
        if (i < bytes.size()) {
            // The scan stopped at an ill-formed part, so this step has no scalar and moves at
            // least one byte on.
            i += decode_utf8_at(bytes, i).length;
            take(replacement_character);
        }
    }
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    // Enough for valid input; a replacement takes three bytes and may stand for one, so other
    // input can outgrow it.
    out.reserve(bytes.size());
    decode_lossy_in_pieces(bytes, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

void append_utf8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

}  // namespace intake::text
