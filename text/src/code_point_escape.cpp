/*
 * Hex digits are collected lowest first, then appended in reverse.
 */
#include "text/code_point_escape.hpp"

namespace intake::text {

void append_code_point_escape(std::string& out, char32_t code_point) {
    static constexpr char digits[] = "0123456789abcdef";
    // Eight digits cover all 32 bits.
    char buffer[8];
    int n = 0;
    // The body runs once even for zero.
    do {
        buffer[n++] = digits[code_point & 0xF];
        code_point >>= 4;
    } while (code_point != 0);
    out += "\\u{";
    while (n > 0) {
        out += buffer[--n];
    }
    out += '}';
}

}  // namespace intake::text
