// Lossy UTF-8 decoding against Python's bytes.decode("utf-8", "replace"), which replaces
// each maximal subpart of an ill-formed sequence with one U+FFFD as the runner must. The
// cases and Python's answers are in tests/fixtures/utf8_lossy_cases.txt, made by
// tests/fixtures/make_utf8_cases.py.

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>

#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "text/lossy_text.hpp"
#include "text/utf8.hpp"

namespace intake::text {
namespace {

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string to_hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += digits[b >> 4];
        hex += digits[b & 0xF];
    }
    return hex;
}

TEST(Utf8Differential, EveryCaseDecodesAsPythonDecodesIt) {
    const std::string text =
        test::read_file(test::source_dir() / "tests" / "fixtures" / "utf8_lossy_cases.txt");
    std::istringstream lines(text);
    std::string line;
    std::size_t cases = 0;
    std::size_t mismatches = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        const std::string input = from_hex(line.substr(0, space));
        const std::string expected = from_hex(line.substr(space + 1));
        ++cases;
        const std::string decoded = decode_lossy(input);
        if (decoded != expected && ++mismatches <= 20) {
            ADD_FAILURE() << "input " << to_hex(input) << "\n  decoded  " << to_hex(decoded)
                          << "\n  expected " << to_hex(expected);
        }
        // The decoding in the bytes' own block gives the same text, and behind a run of
        // ASCII long enough for the word-wise scan as well; valid bytes keep their block.
        const std::string padded = "0123456789abc" + input;
        ByteBuffer block(padded);
        const char* const before = block.data();
        const ByteBuffer in_place = decode_lossy(std::move(block));
        const bool valid = input == expected;
        if ((in_place.view() != "0123456789abc" + expected ||
             (valid && in_place.data() != before)) &&
            ++mismatches <= 20) {
            ADD_FAILURE() << "decoded in place: input " << to_hex(input) << "\n  decoded  "
                          << to_hex(std::string(in_place.view())) << "\n  expected "
                          << to_hex(expected);
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // The whole file was read: a truncated or empty file must not pass.
    EXPECT_GE(cases, 7000u);
}

}  // namespace
}  // namespace intake::text
