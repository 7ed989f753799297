/*
 * Runs tables of byte strings through decode_lossy and quote_text and compares each result
 * exactly; a failing row prints its input in readable form.
 */
#include "quoting/quote_text.hpp"

#include <gtest/gtest.h>

#include "text/utf8.hpp"

namespace intake::runner {
namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string fffd = "\xEF\xBF\xBD";

struct DecodeCase {
    std::string input;
    std::string expected;
};

TEST(DecodeLossy, ReplacesEachMaximalIllFormedSubpartOnce) {
    // One replacement covers the longest run that could still have begun a valid character: F0 9F
    // 98 is such a start and gives one, while 80 can never follow E0, so E0 80 80 gives three.
    // Strings with a NUL inside pass their length, as the constructor would otherwise stop at it.
    const DecodeCase cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a\x80z", "a" + fffd + "z"},
        {"\xC0\xAF", fffd + fffd},             // overlong lead is never valid
        {"\xE0\x80\x80", fffd + fffd + fffd},  // E0 needs A0..BF next
        {"\xED\xA0\x80", fffd + fffd + fffd},  // surrogate
        {"\xF0\x9F\x98", fffd},                // truncated four-byte sequence
        {"\xF0\x9F\x98z", fffd + "z"},
        {"\xE2\x82", fffd},
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xF5", fffd},
        {"\xE2\x82\xAC\xE2", "\xE2\x82\xAC" + fffd},
        {"NEW-ALARM\xFF-SCHEDULED", "NEW-ALARM" + fffd + "-SCHEDULED"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::decode_lossy(c.input), c.expected) << testing::PrintToString(c.input);
    }
}

TEST(QuoteText, EscapesLikeTheReportExpects) {
    const DecodeCase cases[] = {
        {"abc", "\"abc\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"it's", "\"it's\""},
        {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {std::string("nul\0", 4), "\"nul\\0\""},
        {"\x1b[31m", "\"\\u{1b}[31m\""},
        {"\x7f", "\"\\u{7f}\""},
        {"e\xCC\x81", "\"e\\u{301}\""},  // combining acute accent
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"\xE2\x80\x8B", "\"\\u{200b}\""},  // zero-width space
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quote_text(c.input), c.expected) << testing::PrintToString(c.input);
    }
}

}  // namespace
}  // namespace intake::runner
