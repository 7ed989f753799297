/*
 * Escapes text for the inside of a JSON string literal in one pass over its bytes, without adding
 * the surrounding quotes. Well-formed UTF-8 is copied unchanged.
 */
#include "jex/json_escape.hpp"

#include "utf8.hpp"

namespace intake::jex {

std::string json_escape(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // A lower bound: no input byte produces less than one output byte.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x80) {
            const std::size_t length = utf8_sequence_length(text, pos);
            if (length == 0) {
                // The UTF-8 bytes of U+FFFD. Only one input byte is skipped, so decoding resumes
                // at the very next one.
                out += "\xEF\xBF\xBD";
                ++pos;
            } else {
                out.append(text.substr(pos, length));
                pos += length;
            }
            continue;
        }
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u00";
                    out.push_back(hex[byte >> 4]);
                    out.push_back(hex[byte & 0xF]);
                } else {
                    out.push_back(static_cast<char>(byte));
                }
        }
        ++pos;
    }
    return out;
}

}  // namespace intake::jex
