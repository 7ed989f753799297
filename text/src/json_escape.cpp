/*
 * Escapes text for JSON through a lookup table built at compile time for each combination of style
 * choices. The append walks the text byte by byte while a run of unchanged bytes stays open, and
 * copies that run in one piece when a byte needs an escape or a replacement. UTF-8 checking comes
 * in only for bytes beyond ASCII, when the style asks for replacement.
 */
#include "text/json_escape.hpp"

#include <array>
#include <cstddef>

#include "text/utf8.hpp"

namespace intake::text {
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

using Table = std::array<Escape, 256>;

constexpr Table make_table(JsonEscapeStyle::ShortEscapes short_escapes, bool escape_delete) {
    Table table{};
    for (unsigned b = 0; b < 0x20; ++b) {
        table[b] = unicode_escape(b);
    }
    if (short_escapes != JsonEscapeStyle::ShortEscapes::none) {
        table[0x09] = short_escape('t');
        table[0x0A] = short_escape('n');
        table[0x0D] = short_escape('r');
    }
    if (short_escapes == JsonEscapeStyle::ShortEscapes::all) {
        table[0x08] = short_escape('b');
        table[0x0C] = short_escape('f');
    }
    table['"'] = short_escape('"');
    table['\\'] = short_escape('\\');
    if (escape_delete) {
        table[0x7F] = unicode_escape(0x7F);
    }
    return table;
}

// One table per pair of short escapes and DEL, indexed as table_index computes.
constexpr std::array<Table, 6> make_tables() {
    using S = JsonEscapeStyle::ShortEscapes;
    // Must follow the order of the enumerators, DEL unescaped before escaped: whitespace with DEL
    // is 1 * 2 + 1, the fourth table.
    return {make_table(S::all, false),        make_table(S::all, true),
            make_table(S::whitespace, false), make_table(S::whitespace, true),
            make_table(S::none, false),       make_table(S::none, true)};
}

constexpr std::array<Table, 6> tables = make_tables();

const Table& table_for(const JsonEscapeStyle& style) {
    return tables[static_cast<std::size_t>(style.short_escapes) * 2 +
                  (style.escape_delete ? 1 : 0)];
}

}  // namespace

void append_json_escaped(std::string& out, std::string_view text, JsonEscapeStyle style) {
    const Table& table = table_for(style);
    std::size_t run_start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 && style.replace_ill_formed) {
            const std::size_t length = utf8_sequence_length(text, i);
            if (length != 0) {
                // Only the position moves; the sequence joins the open run.
                i += length;
                continue;
            }
            out.append(text, run_start, i - run_start);
            out += replacement_character;
            // One byte is passed, not the whole ill-formed part: a cut-off E2 82 becomes two
            // U+FFFD here, where decode_lossy writes one.
            run_start = ++i;
            continue;
        }
        const Escape& e = table[byte];
        if (e.size == 0) {
            ++i;
            continue;
        }
        out.append(text, run_start, i - run_start);
        out.append(e.view());
        run_start = ++i;
    }
    // Copies what follows the last escape, or the whole text when nothing was escaped.
    out.append(text, run_start, text.size() - run_start);
}

std::string json_escaped(std::string_view text, JsonEscapeStyle style) {
    std::string out;
    // A lower bound, since no escape or replacement is shorter than the byte it stands for.
    out.reserve(text.size());
    append_json_escaped(out, text, style);
    return out;
}

}  // namespace intake::text
