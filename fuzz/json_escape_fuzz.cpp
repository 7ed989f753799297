// JSON string escaping: a strict reader of JSON strings gets the same bytes back, and the
// escaped text holds no raw control byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "text/json_escape.hpp"
#include "text/utf8.hpp"

using intake::fuzz::require;

namespace {

// Reads exactly four hex digits of either case, starting at `at`: "00e9" gives 0xE9. Fewer than
// four remaining characters, or one that is no hex digit, give nullopt.
std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value |= static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value |= static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value |= static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// Reads one JSON string literal that must fill `document`, as the grammar has it: raw
// characters from 0x20 up other than quote and backslash, and the escapes. Bytes beyond
// ASCII are taken as they stand.
std::optional<std::string> read_json_string(std::string_view document) {
    // A lone quote cannot both open and close the literal, hence the minimum of two characters.
    if (document.size() < 2 || document.front() != '"') {
        return std::nullopt;
    }
    std::string out;
    std::size_t i = 1;
    while (i < document.size()) {
        const char c = document[i++];
        if (c == '"') {
            // The first unescaped quote has to be the last character. A quote that the escaper
            // left bare therefore ends the literal early and is refused here.
            return i == document.size() ? std::optional<std::string>(out) : std::nullopt;
        }
        // The cast matters where char is signed: bytes from 0x80 up would be negative and be taken
        // for control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            return std::nullopt;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i == document.size()) {
            return std::nullopt;
        }
        const char e = document[i++];
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto unit = hex4(document, i);
                if (!unit) {
                    return std::nullopt;
                }
                // i already stands past the 'u', so this skips the four digits. hex4 has checked
                // that they exist, so i is at most document.size() and the substr below cannot
                // throw.
                i += 4;
                unsigned code_point = *unit;
                if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                    if (document.substr(i, 2) != "\\u") {
                        return std::nullopt;
                    }
                    auto low = hex4(document, i + 2);
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                        return std::nullopt;
                    }
                    // Six characters: the backslash, the 'u' and four digits of the second half.
                    i += 6;
                    code_point = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
                } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
                    // A low surrogate with no high one before it stands for no character.
                    return std::nullopt;
                }
                intake::text::append_utf8(out, static_cast<char32_t>(code_point));
                break;
            }
            default:
                return std::nullopt;
        }
    }
    // The text ran out before a closing quote.
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string escaped = intake::text::json_escaped(text);
    for (char c : escaped) {
        const auto b = static_cast<unsigned char>(c);
        // 0x7F is refused here on its own account, since read_json_string would accept it raw.
        require(b >= 0x20 && b != 0x7F, "a raw control byte in the escaped text");
    }
    // Starting from a non-empty string shows that appending keeps what is already there.
    std::string appended = "prefix";
    intake::text::append_json_escaped(appended, text);
    require(appended == "prefix" + escaped, "appending differs from the whole escape");

    const auto read_back = read_json_string("\"" + escaped + "\"");
    // This has to come before the dereference below: require aborts on failure, so read_back holds
    // a value from here on.
    require(read_back.has_value(), "the escaped text is no JSON string");
    require(*read_back == text, "the JSON string reads back different bytes");
    // The input may be any bytes, and the reader passes those beyond ASCII through, so well-formed
    // output is demanded only for well-formed input.
    if (intake::fuzz::is_well_formed_utf8(text)) {
        require(intake::fuzz::is_well_formed_utf8(escaped),
                "well-formed text escaped to bad UTF-8");
    }
    return 0;
}
