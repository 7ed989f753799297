/*
 * Parses JSON text into a tree of JsonValue by recursive descent and looks up object members. One
 * Parser serves one text: its methods share a read position, and each grammar rule starts at its
 * first character and leaves the position just after its last. A false result means the error is
 * already recorded and is passed straight up, so the first failure is the one reported. The
 * finished tree owns copies of its strings and numbers and does not refer to the input.
 */
#include "jex/json.hpp"

#include <cstdint>

#include "text/utf8.hpp"

namespace intake::jex {

// A linear search that returns a pointer into this value, valid only while the value lives
// unchanged. For {"a":1,"a":2} it finds 1. Null means either no such member or not an object.
const JsonValue* JsonValue::member(std::string_view name) const {
    const JsonObject* object = as_object();
    if (object == nullptr) {
        return nullptr;
    }
    for (const JsonMember& entry : *object) {
        if (entry.name == name) {
            return &entry.value;
        }
    }
    return nullptr;
}

namespace {

// Every step returns false after recording the first error; nothing is thrown.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    bool document(JsonValue& out) {
        skip_whitespace();
        if (!parse_value(out, 0)) {
            return false;
        }
        skip_whitespace();
        // A value may end early without failing: "truex" parses as true and the leftover "x" is
        // caught here, at offset 4.
        if (!at_end()) {
            return fail("unexpected text after the document");
        }
        return true;
    }

    JsonError error() const { return error_; }

private:
    bool fail(std::string message) {
        // The offset is wherever reading stood, so callers must fail before moving past the
        // offending character.
        error_ = {pos_, std::move(message)};
        return false;
    }

    bool at_end() const { return pos_ >= text_.size(); }
    // NUL never starts a valid token, so it doubles as the end marker.
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    bool next_is(char c) const { return !at_end() && text_[pos_] == c; }

    void skip_whitespace() {
        while (next_is(' ') || next_is('\t') || next_is('\n') || next_is('\r')) {
            ++pos_;
        }
    }

    // The value is built by the caller and moved to out only when the whole word matches. substr
    // shortens itself near the end of input, so a cut-off "tru" simply compares unequal.
    bool literal(std::string_view word, JsonValue value, JsonValue& out) {
        if (text_.substr(pos_, word.size()) != word) {
            return fail("invalid literal");
        }
        pos_ += word.size();
        out = std::move(value);
        return true;
    }

    // Picks the rule from the first character alone. depth counts the containers already open
    // around this value; only '{' and '[' raise it.
    bool parse_value(JsonValue& out, std::size_t depth) {
        if (at_end()) {
            return fail("unexpected end of input");
        }
        const char c = peek();
        if (c == '{') {
            return parse_object(out, depth + 1);
        }
        if (c == '[') {
            return parse_array(out, depth + 1);
        }
        if (c == '"') {
            std::string text;
            if (!parse_string(text)) {
                return false;
            }
            out = JsonValue{std::move(text)};
            return true;
        }
        if (c == 't') {
            return literal("true", JsonValue{true}, out);
        }
        if (c == 'f') {
            return literal("false", JsonValue{false}, out);
        }
        if (c == 'n') {
            return literal("null", JsonValue{JsonNull{}}, out);
        }
        if (c == '-' || is_digit(c)) {
            return parse_number(out);
        }
        return fail("unexpected character");
    }

    bool parse_object(JsonValue& out, std::size_t depth) {
        // The document starts at depth 0 and its outermost container is 1, so 256 nested
        // containers pass and the 257th fails before recursing further. Arrays share the same
        // count.
        if (depth > max_json_depth) {
            return fail("nesting too deep");
        }
        ++pos_;
        JsonObject members;
        skip_whitespace();
        if (next_is('}')) {
            ++pos_;
            out = JsonValue{std::move(members)};
            return true;
        }
        while (true) {
            // After a comma the loop comes back here and insists on a name, which is how {"a":1,}
            // is rejected.
            skip_whitespace();
            if (!next_is('"')) {
                return fail("expected a member name");
            }
            std::string name;
            if (!parse_string(name)) {
                return false;
            }
            skip_whitespace();
            if (!next_is(':')) {
                return fail("expected ':'");
            }
            ++pos_;
            skip_whitespace();
            JsonValue value;
            if (!parse_value(value, depth)) {
                return false;
            }
            // Repeated names are all kept, in order.
            members.push_back({std::move(name), std::move(value)});
            skip_whitespace();
            if (next_is(',')) {
                ++pos_;
                continue;
            }
            if (!next_is('}')) {
                return fail("expected ',' or '}'");
            }
            ++pos_;
            out = JsonValue{std::move(members)};
            return true;
        }
    }

    bool parse_array(JsonValue& out, std::size_t depth) {
        if (depth > max_json_depth) {
            return fail("nesting too deep");
        }
        ++pos_;
        JsonArray items;
        skip_whitespace();
        if (next_is(']')) {
            ++pos_;
            out = JsonValue{std::move(items)};
            return true;
        }
        while (true) {
            skip_whitespace();
            JsonValue item;
            // A value is required after each comma, so "[1,]" fails on the ']' as an unexpected
            // character.
            if (!parse_value(item, depth)) {
                return false;
            }
            items.push_back(std::move(item));
            skip_whitespace();
            if (next_is(',')) {
                ++pos_;
                continue;
            }
            if (!next_is(']')) {
                return fail("expected ',' or ']'");
            }
            ++pos_;
            out = JsonValue{std::move(items)};
            return true;
        }
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // Takes one or more digits; what completes the error message with the place in the number.
    bool digits(const char* what) {
        if (!is_digit(peek())) {
            return fail(std::string("expected a digit ") + what);
        }
        while (is_digit(peek())) {
            ++pos_;
        }
        return true;
    }

    bool parse_number(JsonValue& out) {
        const std::size_t start = pos_;
        if (next_is('-')) {
            ++pos_;
        }
        // A leading zero ends the integer part. For "01" the number is "0", and the "1" left over
        // fails in the caller as text that does not belong there.
        if (next_is('0')) {
            ++pos_;
        } else if (!digits("in the number")) {
            return false;
        }
        if (next_is('.')) {
            ++pos_;
            if (!digits("after '.'")) {
                return false;
            }
        }
        if (next_is('e') || next_is('E')) {
            ++pos_;
            if (next_is('+') || next_is('-')) {
                ++pos_;
            }
            if (!digits("in the exponent")) {
                return false;
            }
        }
        // The digits are never converted, so there is no overflow or rounding: "1e999" is accepted
        // and stored as written.
        out = JsonValue{JsonValue::Number{std::string(text_.substr(start, pos_ - start))}};
        return true;
    }

    // Reads exactly four digits, each shifting the earlier ones up by four bits, so the result is
    // at most 0xFFFF. At the end of input peek() gives NUL, which is no digit, and the call fails.
    bool hex4(std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            value <<= 4;
            if (is_digit(c)) {
                value |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return fail("expected four hexadecimal digits after \\u");
            }
            ++pos_;
        }
        return true;
    }

    bool unicode_escape(std::string& out) {
        std::uint32_t unit = 0;
        if (!hex4(unit)) {
            return false;
        }
        // A low surrogate is valid only as the second half of a pair, and that half is read
        // further down, so meeting one first is an error.
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return fail("unpaired low surrogate");
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") {
                return fail("unpaired high surrogate");
            }
            pos_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) {
                return false;
            }
            if (low < 0xDC00 || low > 0xDFFF) {
                return fail("unpaired high surrogate");
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        text::append_utf8(out, static_cast<char32_t>(unit));
        return true;
    }

    static char simple_escape(char e) {
        switch (e) {
            case '"':
                return '"';
            case '\\':
                return '\\';
            case '/':
                return '/';
            case 'b':
                return '\b';
            case 'f':
                return '\f';
            case 'n':
                return '\n';
            case 'r':
                return '\r';
            case 't':
                return '\t';
            default:
                return '\0';
        }
    }

    // Starts on the opening quote and appends to out, so callers pass an empty string.
    bool parse_string(std::string& out) {
        ++pos_;
        while (true) {
            if (at_end()) {
                return fail("unterminated string");
            }
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return fail("control character in string");
            }
            if (c == '\\') {
                ++pos_;
                if (next_is('u')) {
                    ++pos_;
                    if (!unicode_escape(out)) {
                        return false;
                    }
                    continue;
                }
                // A backslash at the very end of input also lands here: peek() gives NUL and the
                // escape is reported as invalid.
                const char replacement = simple_escape(peek());
                if (replacement == '\0') {
                    return fail("invalid escape");
                }
                out.push_back(replacement);
                ++pos_;
                continue;
            }
            // Plain characters are copied one whole UTF-8 sequence at a time; a length of 0 marks
            // an ill-formed one.
            const std::size_t length = text::utf8_sequence_length(text_, pos_);
            if (length == 0) {
                return fail("invalid UTF-8 in string");
            }
            out.append(text_.substr(pos_, length));
            pos_ += length;
        }
    }

    // Borrowed, so the caller's text must stay alive while the parser runs.
    std::string_view text_;
    std::size_t pos_ = 0;
    JsonError error_;
};

}  // namespace

Result<JsonValue, JsonError> parse_json(std::string_view text) {
    Parser parser(text);
    JsonValue value;
    if (!parser.document(value)) {
        // A partly built value is dropped here; the caller gets only the error.
        return Unexpected(parser.error());
    }
    return value;
}

}  // namespace intake::jex
