/*
 * Checks whether bytes are well-formed UTF-8, and encodes single code points. The check goes
 * sequence by sequence: the lead byte sets the length and the range of the second byte, and later
 * bytes need only be continuation bytes. The encoder does not check its argument, so callers must
 * pass a valid one: the surrogate U+D800 would come out as ED A0 80, which the check refuses.
 */
#include "platform/utf8.hpp"

#include <cstddef>

namespace intake::platform {

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The admissible range of the second byte excludes overlongs, surrogates and
        // values beyond U+10FFFF in one check.
        unsigned char second_low = 0x80;
        unsigned char second_high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // E0 A0 80 is U+0800, the first code point that needs three bytes; ED 9F BF is U+D7FF,
            // the last before the surrogates.
            if (lead == 0xE0) {
                second_low = 0xA0;
            } else if (lead == 0xED) {
                second_high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte
            // range.
            if (lead == 0xF0) {
                second_low = 0x90;
            } else if (lead == 0xF4) {
                second_high = 0x8F;
            }
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, which also keeps the reads
        // below in bounds.
        if (n - i < length) {
            return false;
        }
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < second_low || second > second_high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < 0x80 || next > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: the top 4 bits, then 6, then 6.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace intake::platform
