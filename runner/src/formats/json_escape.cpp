/*
 * Escapes text for the inside of a JSON string by looking each byte up in a table built at compile
 * time. Bytes with an empty entry are copied in runs, so text that needs no escaping goes out in
 * one append. The surrounding quotes are left to the caller, and bytes from 0x80 up pass through
 * unchanged, so the result is valid UTF-8 only if the input is.
 */
#include "runner/formats/json_escape.hpp"

#include <array>
#include <cstddef>

namespace intake::runner::formats {
namespace {

// What one byte becomes; an empty entry means the byte stands for itself.
struct Escape {
    char text[7] = {};
    std::size_t size = 0;

    std::string_view view() const { return {text, size}; }
};

constexpr Escape short_escape(char letter) {
    Escape e;
    e.text[0] = '\\';
    e.text[1] = letter;
    e.size = 2;
    return e;
}

constexpr Escape unicode_escape(unsigned byte) {
    constexpr char digits[] = "0123456789abcdef";
    Escape e;
    const char text[6] = {'\\', 'u', '0', '0', digits[byte >> 4], digits[byte & 0xF]};
    for (std::size_t i = 0; i < 6; ++i) {
        e.text[i] = text[i];
    }
    e.size = 6;
    return e;
}

constexpr std::array<Escape, 256> make_table() {
    std::array<Escape, 256> table{};
    for (unsigned b = 0; b < 0x20; ++b) {
        table[b] = unicode_escape(b);
    }
    table[0x08] = short_escape('b');
    table[0x09] = short_escape('t');
    table[0x0A] = short_escape('n');
    table[0x0C] = short_escape('f');
    table[0x0D] = short_escape('r');
    table['"'] = short_escape('"');
    table['\\'] = short_escape('\\');
    table[0x7F] = unicode_escape(0x7F);
    return table;
}

constexpr std::array<Escape, 256> escape_table = make_table();

}  // namespace

void append_json_escaped(std::string& out, std::string_view text) {
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, a byte from 0x80 up would be a negative index without the cast.
        const Escape& e = escape_table[static_cast<unsigned char>(text[i])];
        if (e.size == 0) {
            continue;
        }
        // For a"b the quote at i = 1 appends a, then \", and run_start becomes 2; the append after
        // the loop adds b.
        out.append(text, run_start, i - run_start);
        out.append(e.view());
        run_start = i + 1;
    }
    out.append(text, run_start, text.size() - run_start);
}

std::string json_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_json_escaped(out, text);
    return out;
}

}  // namespace intake::runner::formats
