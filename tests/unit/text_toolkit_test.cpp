/*
 * Exercises the text helpers for UTF-8, JSON escaping, decimal numbers and code point escapes,
 * mostly through tables of input and expected result. The UTF-8 functions are checked against each
 * other as well: a text is valid exactly when its valid prefix is the whole text, and a step
 * without a scalar must match a sequence length of zero. Appending helpers write to a string that
 * already has content, which must survive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "text/code_point_escape.hpp"
#include "text/decimal.hpp"
#include "text/json_escape.hpp"
#include "text/utf8.hpp"

namespace intake::text {
namespace {

TEST(TextUtf8, StrictValidation) {
    struct Case {
        // Read as a C string, so a row ends at its first zero byte and cannot test one.
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", true},  // U+FFFF and U+10FFFF
        {"\xc0\xaf", false},                     // overlong '/'
        {"\xc1\xbf", false},
        {"\xe0\x80\xaf", false},      // overlong three-byte
        {"\xf0\x80\x80\xaf", false},  // overlong four-byte
        {"\xed\xa0\x80", false},      // surrogate U+D800
        {"\xed\xbf\xbf", false},      // surrogate U+DFFF
        {"\xf4\x90\x80\x80", false},  // U+110000
        {"\xf5\x80\x80\x80", false},
        {"\xff", false},
        {"\x80", false},       // lone continuation
        {"\xe2\x82", false},   // truncated at the end
        {"\xe2\x82x", false},  // truncated in the middle
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

TEST(TextUtf8, ValidPrefixEndsAtTheFirstIllFormedPart) {
    struct Case {
        // Some literals below are split after a hex escape because such an escape takes in every
        // hex digit that follows: "\xff89" would be one oversized character, not a byte and two
        // digits.
        std::string bytes;
        // Counts bytes, not characters, and stops before the whole broken sequence. Eight digits,
        // a two-byte letter and eight letters give 18, although the sequence cut short after them
        // has two plausible bytes.
        std::size_t prefix;
    };
    // Runs of eight ASCII bytes are checked at once: ill-formed bytes at every place in and
    // after such a run must still be found.
    const Case cases[] = {
        {"", 0},
        {"0123456789abcdef", 16},
        {"0123456789abcdef\xff", 16},
        {"0123456\xff"
         "89abcdef",
         7},
        {"01234567\xc3\xa9"
         "abcdefgh\xe2\x82",
         18},
        {"0123456\xc3\xa9"
         "abcdefgh\xc3",
         17},
        {"\xf0\x9f\x98\x80"
         "0123456789"
         "\xed\xa0\x80",
         14},
        {"abc\x80", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_utf8_prefix(c.bytes), c.prefix) << testing::PrintToString(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.prefix == c.bytes.size());
    }
}

TEST(TextUtf8, StepsReportTheMaximalIllFormedSubpart) {
    struct Case {
        std::string bytes;
        std::optional<char32_t> scalar;
        // How far a caller moves on after this step. For "\xe2\x82x" it is 2, so the "x" is
        // decoded next and not swallowed. For "\xe0\x80\x80" it is 1, because 0x80 can never
        // follow 0xE0, and the other bytes are then judged on their own.
        std::size_t length;
    };
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xc3\xa9", U'\u00e9', 2},
        {"\xf0\x9f\x98\x80", U'\U0001F600', 4},
        {"\xe2\x82", std::nullopt, 2},      // cut short at the end
        {"\xe2\x82x", std::nullopt, 2},     // cut short before ASCII
        {"\xe0\x80\x80", std::nullopt, 1},  // overlong: the second byte is already wrong
        {"\xed\xa0\x80", std::nullopt, 1},  // surrogate
        {"\x80", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        const Utf8Step step = decode_utf8_at(c.bytes, 0);
        EXPECT_EQ(step.scalar, c.scalar) << testing::PrintToString(c.bytes);
        EXPECT_EQ(step.length, c.length) << testing::PrintToString(c.bytes);
        // The sequence length does not report the bad part: it is 0 for ill-formed input, where
        // the step still gives 1 or 2.
        EXPECT_EQ(utf8_sequence_length(c.bytes, 0), c.scalar ? c.length : 0);
    }
}

TEST(TextUtf8, EncodesEveryLength) {
    std::string out;
    // The values take 1, 2, 3, 4 and 4 bytes, ending with the highest code point there is.
    for (char32_t c : {U'\x24', U'\u00a2', U'\u20ac', U'\U00010348', U'\U0010FFFF'}) {
        append_utf8(out, c);
    }
    EXPECT_EQ(out, "\x24\xc2\xa2\xe2\x82\xac\xf0\x90\x8d\x88\xf4\x8f\xbf\xbf");
}

// The three styles the written documents need, on one text holding every difference.
TEST(TextJsonEscape, EachStyleKeepsItsOwnEscapes) {
    using S = JsonEscapeStyle::ShortEscapes;
    // The length is given because the text ends in a zero byte, which a plain C string would lose.
    // It counts bytes: the accented letter is two of the 18.
    const std::string raw = std::string("q\" \\ \b\f\n\r\t\x01\x7f \xc3\xa9 \xff\0", 18);
    struct Case {
        const char* name;
        JsonEscapeStyle style;
        std::string escaped;
    };
    // The default style uses all five short escapes, the second only those for line feed, carriage
    // return and tab, the third none. Delete is escaped in the first two. Only the second replaces
    // the byte 0xff; the others copy it, so their output is valid UTF-8 only if the input was.
    const Case cases[] = {
        {"reports", {}, "q\\\" \\\\ \\b\\f\\n\\r\\t\\u0001\\u007f \xc3\xa9 \xff\\u0000"},
        {"records",
         {.short_escapes = S::whitespace, .escape_delete = true, .replace_ill_formed = true},
         "q\\\" \\\\ \\u0008\\u000c\\n\\r\\t\\u0001\\u007f \xc3\xa9 \xef\xbf\xbd\\u0000"},
        {"settings",
         {.short_escapes = S::none, .escape_delete = false, .replace_ill_formed = false},
         "q\\\" \\\\ \\u0008\\u000c\\u000a\\u000d\\u0009\\u0001\x7f \xc3\xa9 \xff\\u0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json_escaped(raw, c.style), c.escaped);
        // Text already in the string must stay in front of the escaped part.
        std::string appended = "[";
        append_json_escaped(appended, raw, c.style);
        EXPECT_EQ(appended, "[" + c.escaped);
    }
    // Each bad byte is replaced on its own, a cut-short sequence included.
    EXPECT_EQ(json_escaped("a\xe2\x82z", {.replace_ill_formed = true}),
              "a\xef\xbf\xbd\xef\xbf\xbdz");
}

TEST(TextDecimal, OptionalPlusThenDigits) {
    struct Case {
        const char* text;
        // The largest accepted value, itself included: UINT64_MAX passes under a limit of
        // UINT64_MAX, and 256 fails under 255.
        std::uint64_t max;
        std::optional<std::uint64_t> value;
        // Compared only for rows without a value; in the others it is a filler.
        DecimalError error;
    };
    const Case cases[] = {
        {"0", UINT64_MAX, 0, {}},
        {"+42", UINT64_MAX, 42, {}},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX, {}},
        {"18446744073709551616", UINT64_MAX, std::nullopt, DecimalError::too_large},
        {"256", 255, std::nullopt, DecimalError::too_large},
        {"", UINT64_MAX, std::nullopt, DecimalError::empty},
        {"+", UINT64_MAX, std::nullopt, DecimalError::invalid_digit},
        {"++1", UINT64_MAX, std::nullopt, DecimalError::invalid_digit},
        {"-1", UINT64_MAX, std::nullopt, DecimalError::invalid_digit},
        {" 1", UINT64_MAX, std::nullopt, DecimalError::invalid_digit},
        // A bad character wins over the size of the digits before it.
        {"99999999999999999999x", UINT64_MAX, std::nullopt, DecimalError::invalid_digit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Decimal parsed = parse_decimal(c.text, c.max);
        EXPECT_EQ(parsed.value, c.value);
        if (!c.value) {
            EXPECT_EQ(parsed.error, c.error);
        }
    }
}

TEST(TextCodePointEscape, LowerCaseHexWithoutLeadingZeros) {
    std::string out;
    for (char32_t c : {U'\0', U'\x1b', U'\uffff', U'\U0010FFFF'}) {
        append_code_point_escape(out, c);
    }
    EXPECT_EQ(out, "\\u{0}\\u{1b}\\u{ffff}\\u{10ffff}");
}

}  // namespace
}  // namespace intake::text
